// Start-up end to end, headless, on copies of the kit's data: the exact
// console texts and exit codes of every failure a user's files can cause.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kStartupLines =
    "Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music\n"
    "Allocating memory, might make your machine puke,..\nAllocated 14642240 bytes of memory,..\n";

// A private copy of the kit's data with some files removed or replaced.
struct DataCopy {
  test::ScratchDir dir;
  DataCopy() { fs::copy(test::KitData(), dir.path(), fs::copy_options::recursive); }
  void Remove(const std::string& name) { fs::remove(dir.file(name)); }
  test::RunResult Start() {
    // The first frames are enough: a start-up that succeeds is ended by a
    // key at the first check.
    return test::Run({DEMO_BINARY, "--headless", "-C", dir.path(), "--keys", "1:x"});
  }
};

}  // namespace

TEST(Startup, MissingMusicIsAKitError) {
  DataCopy data;
  data.Remove("SAD.XM");
  test::RunResult run = data.Start();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, "Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music\n");
  EXPECT_EQ(run.err.rfind("MIDAS Error: ", 0), 0u) << run.err;
}

TEST(Startup, InvalidMusicIsAKitError) {
  DataCopy data;
  test::WriteFile(data.dir.file("SAD.XM"), std::string("not a module at all"));
  test::RunResult run = data.Start();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.err.rfind("MIDAS Error: ", 0), 0u) << run.err;
}

TEST(Startup, PictureErrorsTakeTheirGroupsExit) {
  struct Case {
    std::vector<std::string> removed;
    std::string message;
  } cases[] = {
      {{"data/twirl/stjerne.pcx"}, ".pcx file not found\n"},
      {{"data/s5.pcx", "data/s9.pcx", "data/totemdel/pic.flc", "data/kugle.asc"}, "Error: File not found."},
      {{"data/credz.pcx"}, ".pcx file not found .. \n"},
      {{"data/pic00013.pcx", "data/start2.pcx"}, ".pcx file not found (13)\n"},
      {{"data/pic00007.pcx"}, ".pcx file not found (7)\n"},
      {{"data/fade2.pcx"}, ".pcx file not found\n"},
  };
  for (const Case& c : cases) {
    DataCopy data;
    for (const std::string& name : c.removed) data.Remove(name);
    test::RunResult run = data.Start();
    EXPECT_EQ(run.exitCode, 0) << c.removed[0];
    EXPECT_EQ(run.out, kStartupLines + c.message) << c.removed[0];
  }
}

// The tables and the animation have no exit of their own in the show: a
// failure there ends with 1, so that a script can tell it from a finished
// show.  The mesh reader's own exits keep 0.
TEST(Startup, DamagedTablesAnimationAndMeshesEndInAnOrderlyWay) {
  struct Case {
    std::string file;
    std::string content;  // empty: removed
    std::string message;
    int exitCode;
  } cases[] = {
      {"data/light.raw", "", "data\\light.raw: file not found\n", 1},
      {"data/use.fix", std::string(100, '\0'), "data\\use.fix: shorter than 65536 bytes\n", 1},
      {"data/totemdel/pic.flc", "", "data\\totemdel\\pic.flc: ", 1},
      {"data/totemdel/pic.flc", std::string(300, 'x'), "data\\totemdel\\pic.flc: ", 1},
      {"data/kugle.asc", "", "Error opening file. 1\n", 0},
      {"data/loud.asc", "no mesh here\n", "Not a .asc file! 2\n", 0},
  };
  for (const Case& c : cases) {
    DataCopy data;
    if (c.content.empty()) {
      data.Remove(c.file);
    } else {
      test::WriteFile(data.dir.file(c.file), c.content);
    }
    test::RunResult run = data.Start();
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(run.out.substr(0, kStartupLines.size()), kStartupLines) << c.file;
    EXPECT_NE(run.out.find(c.message, kStartupLines.size()), std::string::npos) << c.file << ": " << run.out;
  }
}

TEST(Startup, FindsADataSetInCapitals) {
  DataCopy data;
  // Rename every entry under data/ to capitals, the texture with a capital A-ring.
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(data.dir.file("data"))) entries.push_back(entry.path());
  std::sort(entries.rbegin(), entries.rend());  // children before their directories
  for (const fs::path& path : entries) {
    std::string name = path.filename().string();
    std::string upper;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name.compare(i, 2, "\xC3\xA5") == 0) {
        upper += "\xC3\x85";
        ++i;
      } else {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
      }
    }
    fs::rename(path, path.parent_path() / upper);
  }
  fs::rename(data.dir.file("data"), data.dir.file("DATA"));
  test::RunResult run = data.Start();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, kStartupLines);
}
