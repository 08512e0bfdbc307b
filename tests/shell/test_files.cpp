// Stored DOS-style names found on the host's file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "support/test_support.h"

TEST(FIL_Resolve, FindsStoredNames) {
  test::ScratchDir dir;
  test::WriteFile(dir.file("data/twirl/stjerne.pcx"), "a");
  test::WriteFile(dir.file("data/bl\xC3\xA5.pcx"), "b");
  test::WriteFile(dir.file("CAPS/DIR/BL\xC3\x85.PCX"), "c");
  test::WriteFile(dir.file("CAPS/DIR/STJERNE.PCX"), "d");
  test::WriteFile(dir.file("CAPS/DIR/OLD\x86.PCX"), "e");
  const std::string missingAbsolute = dir.file("missing/x.pcx");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct Case {
    const char* stored;
    const char* content;  // null: not found
  } cases[] = {
      {"data\\twirl\\stjerne.pcx ", "a"},  // trailing blank dropped
      {"data\\bl\x86.pcx     ", "b"},      // code-page-437 a-ring
      {"caps\\dir\\bl\x86.pcx", "c"},      // capitals, A-ring as the capital of a-ring
      {"caps\\dir\\stjerne.pcx", "d"},       {"caps\\dir\\old\x86.pcx", "e"},  // a raw 0x86 byte in the host's name
      {"data\\twirl\\missing.pcx", nullptr}, {"data\\twirl", nullptr},         // a directory is not a file
      {missingAbsolute.c_str(), nullptr},                                      // an absolute name
  };
  for (const Case& c : cases) {
    std::FILE* file = FIL_Open(c.stored);
    if (!c.content) {
      EXPECT_EQ(file, nullptr) << c.stored;
    } else {
      ASSERT_NE(file, nullptr) << c.stored;
      EXPECT_EQ(std::fgetc(file), c.content[0]) << c.stored;
    }
    if (file) std::fclose(file);
  }
  ASSERT_EQ(chdir(previous), 0);
  // Absolute names keep their root.
  EXPECT_EQ(FIL_Resolve((dir.path() + "/data/twirl/stjerne.pcx").c_str()), dir.path() + "/data/twirl/stjerne.pcx");
}

// Only a regular file is opened; everything else is refused at once with a
// reason the show's own messages can give.
TEST(FIL_Open, RefusesWhatIsNotARegularFileWithItsReason) {
  test::ScratchDir dir;
  test::WriteFile(dir.file("plain"), "p");
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_symlink("/dev/zero", dir.file("device"));
  std::filesystem::create_symlink(dir.file("plain"), dir.file("link"));
  struct Case {
    const char* name;
    const char* reason;  // null: opened
  } cases[] = {
      {"plain", nullptr},
      {"link", nullptr},
      {"missing", "file not found"},
      {"pipe", "not a regular file"},
      {"device", "not a regular file"},
      {"folder", "is a directory"},
      {"plain/below", "file not found"},
  };
  for (const Case& c : cases) {
    const char* reason = "unset";
    std::FILE* file = FIL_OpenPath(dir.file(c.name), &reason);
    if (c.reason) {
      EXPECT_EQ(file, nullptr) << c.name;
      EXPECT_STREQ(reason, c.reason) << c.name;
    } else {
      ASSERT_NE(file, nullptr) << c.name << ": " << reason;
      EXPECT_EQ(reason, nullptr) << c.name;
      EXPECT_EQ(std::fgetc(file), 'p') << c.name;
      std::fclose(file);
    }
  }
}

// A file read whole is checked for its signature first and for its size
// against the cap before the rest is read; exactly the cap is accepted.
TEST(FIL_ReadWithSignature, ChecksTheSignatureAndTheCap) {
  test::ScratchDir dir;
  test::WriteFile(dir.file("exact"), std::string("SIG:1234"));
  test::WriteFile(dir.file("over"), std::string("SIG:12345"));
  test::WriteFile(dir.file("wrong"), std::string("GIS:1234"));
  test::WriteFile(dir.file("short"), std::string("SI"));
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
  struct Case {
    const char* name;
    FileRead result;
  } cases[] = {
      {"exact", FileRead::kOk},        {"over", FileRead::kWrongKind},     {"wrong", FileRead::kWrongKind},
      {"short", FileRead::kWrongKind}, {"missing", FileRead::kCannotOpen}, {"pipe", FileRead::kCannotOpen},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(FIL_ReadWithSignature(dir.file(c.name).c_str(), "SIG:", 4, 8, &bytes), c.result) << c.name;
    if (c.result == FileRead::kOk) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "SIG:1234");
    } else {
      EXPECT_TRUE(bytes.empty()) << c.name;
    }
  }
}
