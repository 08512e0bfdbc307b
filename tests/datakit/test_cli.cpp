// The data kit's command line run as a program: usage and argument errors,
// `check` on the kit's own data set and on damaged copies of it, and `view`
// on small pictures, animations and meshes whose expected output is known.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the program itself as a child process, so the tests judge just what a user sees: exit code,
// stdout and stderr. DATAKIT_BINARY goes first as the program's path, and the arguments follow
// unchanged, an empty string included.
test::RunResult Kit(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DATAKIT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::Run(argv);
}

// rfind with position 0 can match at the start of the line and nowhere else, so a prefix such as
// "error: " in the middle of a message is not counted. The lines come back in output order without
// their newline, and text without a match gives an empty list.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// Overwrites two bytes in place, low byte first, as the PCX, XM and FLIC headers here store their
// words: 322 becomes 0x42 0x01. Both at and at + 1 must lie inside the vector, and bits above the
// sixteenth are dropped.
void PutU16(std::vector<uint8_t>& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Same byte order as PutU16, but the vector grows, so this serves data built front to back and
// PutU16 serves fields at known offsets.
void AppendU16(std::vector<uint8_t>& bytes, unsigned value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Low byte first: 991 is written as 0xDF 0x03 0x00 0x00.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One PCX byte, escaped as a run of one when it looks like a run code.
void AppendPcxByte(std::vector<uint8_t>& bytes, uint8_t value) {
  // A byte with its two top bits set is a count for the byte after it, so such a pixel value
  // cannot stand alone: 200 is written as 0xC1 0xC8, while 191 is written as it is.
  if (value >= 192) bytes.push_back(0xC1);
  bytes.push_back(value);
}

// Gives the 128-byte header that the pixel data must follow directly. bytesPerLine counts one
// plane of one row, so a 16-colour row takes four times as many bytes. Fields not set here stay
// zero, among them the 16-entry palette at byte 16, which Pcx16 fills in afterwards.
std::vector<uint8_t> PcxHeader(int width, int height, int bitsPerPixel, int planes, int bytesPerLine) {
  std::vector<uint8_t> bytes(128, 0);
  // The PCX signature byte, the version and the run-length encoding flag.
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = 1;
  bytes[3] = static_cast<uint8_t>(bitsPerPixel);
  // The header holds the last column and row, not the size: with the first column and row left at
  // zero, a picture 320 wide stores 319. A reader gets the width back as last - first + 1.
  PutU16(bytes, 8, static_cast<unsigned>(width - 1));
  PutU16(bytes, 10, static_cast<unsigned>(height - 1));
  bytes[65] = static_cast<uint8_t>(planes);
  PutU16(bytes, 66, static_cast<unsigned>(bytesPerLine));
  return bytes;
}

// A 256-colour picture; palette entry i has 8-bit components (4i, 4i, 255 - 4i) mod 256.
std::vector<uint8_t> Pcx256(int width, int height, const std::function<uint8_t(int, int)>& pixel) {
  // The row length is the width itself, even when that is odd, so rows have no padding. Pixels are
  // encoded one at a time and never gathered into longer runs, which keeps the decoded size at
  // exactly width * height bytes.
  std::vector<uint8_t> bytes = PcxHeader(width, height, 8, 1, width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) AppendPcxByte(bytes, pixel(x, y));
  // The marker and the 768 palette bytes after it must end the file, because the palette is found
  // from the end: the marker stands 769 bytes before it. The damage cases that drop or add one
  // byte depend on this.
  bytes.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    // The casts wrap, so the palette repeats every 64 entries: entry 64 gives 4 * 64 = 256, stored
    // as 0, the same colour as entry 0. A picture drawn with entry i + 64 in place of i would look
    // the same.
    bytes.push_back(static_cast<uint8_t>(4 * i));
    bytes.push_back(static_cast<uint8_t>(4 * i));
    bytes.push_back(static_cast<uint8_t>(255 - 4 * i));
  }
  return bytes;
}

// A 16-colour picture in four planes, the header palette as Pcx256's first 16 entries.
std::vector<uint8_t> Pcx16(int width, int height, const std::function<uint8_t(int, int)>& pixel) {
  // Rounds up to whole bytes: 12 pixels take 2 bytes, room for 16, and 100 pixels take 13 bytes,
  // room for 104. The columns past the width are padding.
  int lineBytes = (width + 7) / 8;
  std::vector<uint8_t> bytes = PcxHeader(width, height, 1, 4, lineBytes);
  // The 16 entries of three bytes fill header bytes 16 to 63, so this format has no palette after
  // the pixels.
  for (int i = 0; i < 16; ++i) {
    bytes[16 + 3 * i] = bytes[17 + 3 * i] = static_cast<uint8_t>(4 * i);
    bytes[18 + 3 * i] = static_cast<uint8_t>(255 - 4 * i);
  }
  // The planes of one row follow each other before the next row starts, and plane 0 carries the
  // lowest bit of the pixel value. A pixel of 5 therefore sets its bit in planes 0 and 2.
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int b = 0; b < lineBytes; ++b) {
        uint8_t packed = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int x = b * 8 + bit;
          // The leftmost pixel goes to the highest bit. The width test comes first so that pixel()
          // is never asked for a padding column; those bits stay 0.
          if (x < width && ((pixel(x, y) >> plane) & 1)) packed |= static_cast<uint8_t>(0x80 >> bit);
        }
        AppendPcxByte(bytes, packed);
      }
  return bytes;
}

// The defaulted comparison is what lets ASSERT_EQ compare whole pixels.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// How the PNG writer shows a 6-bit component.
uint8_t Expand(uint8_t c6) { return static_cast<uint8_t>((c6 << 2) | (c6 >> 4)); }

// Palette of Pcx256 / Pcx16 as the show holds it (8-bit value divided by 4), then expanded.
Rgb FixtureColour(int index) {
  // The way through six bits loses the low two, so the result is not the file's own colour. Index
  // 20 has red 80 and blue 175 in the file; divided by 4 they are 20 and 43, and Expand turns
  // those into 81 and 174.
  uint8_t red = static_cast<uint8_t>(4 * index), blue = static_cast<uint8_t>(255 - 4 * index);
  return {Expand(red / 4), Expand(red / 4), Expand(blue / 4)};
}

// Pixels are held row by row from the top, and at() checks no bounds. A default Picture is 0 x 0
// and has no pixels, which is how ReadPng tells of a failure.
struct Picture {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Any failure returns a picture whose width and height are still 0, so the callers' size checks
// have to come before they touch a pixel.
Picture ReadPng(const std::string& path) {
  Picture picture;
  std::vector<uint8_t> bytes = test::ReadFile(path);
  // The 8-byte signature and the whole IHDR chunk (8 bytes of length and type, 13 of data, 4 of
  // checksum) make 33 bytes, so this also covers the read of byte 25 below.
  if (bytes.size() < 33) return picture;
  // Taken from the raw bytes because the conversion to RGB below hides whether the file had a
  // palette; type 3 means palette colour.
  picture.indexed = bytes[25] == 3;  // IHDR colour type
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
  // With this format and a row stride of 0 the rows are packed without gaps, three bytes a pixel,
  // so the loop below can walk the buffer as one run.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) picture.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return picture;
}

// Rewrites the row count of one pattern of an XM file; its packed data stays,
// and the player reads only the rows the header gives.
void ShortenXmPattern(const std::string& path, int pattern, unsigned rows) {
  std::vector<uint8_t> bytes = test::ReadFile(path);
  // Widened to size_t so that u32 can shift the upper half and the results can be added straight
  // to a file offset.
  auto u16 = [&](size_t at) { return static_cast<size_t>(bytes[at] | (bytes[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // The header's size field sits at byte 60 and counts from itself, so the first pattern starts at
  // 60 plus its value.
  size_t at = 60 + u32(60);
  // Each pattern is a header, whose length is in its first four bytes, and packed data, whose
  // length is in the word at 7. Adding both steps to the next one, so patterns are numbered from
  // 0. The number must exist in the file, for nothing here checks the offsets.
  for (int i = 0; i < pattern; ++i) at += u32(at) + u16(at + 7);
  PutU16(bytes, at + 5, rows);
  test::WriteFile(path, bytes);
}

// Each damage is done to a copy, so the kit's data set shared by the tests stays whole. The copy
// is a directory named "set" under the scratch directory, and its path is returned.
std::string CopyOfKitData(const test::ScratchDir& scratch) {
  std::string dir = scratch.file("set");
  fs::copy(test::KitData(), dir, fs::copy_options::recursive);
  return dir;
}

}  // namespace

// Help and version requests succeed and print on stdout, while a wrong command line exits with 2
// and explains itself on stderr. Exit code 1 is for well-formed commands that fail, as the other
// tests expect.
TEST(KIT_CommandLine, ExitCodesAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    bool onStdout;
    const char* fragment;
  };
  // The test makes none of the pictures named here. A missing file exits with 1 (see
  // FailsCleanly), so expecting 2 means the arguments must be judged before any file is looked
  // for. "make" appears twice because one run has to print both the usage text and the reason.
  const Case cases[] = {
      {{"--help"}, 0, true, "usage: datakit make [--force] DIR"},
      {{"-h"}, 0, true, "usage: datakit make [--force] DIR"},
      {{"--version"}, 0, true, "datakit " DEMO_VERSION},
      {{}, 2, false, "usage:"},
      {{"frobnicate"}, 2, false, "unknown command 'frobnicate'"},
      {{"make"}, 2, false, "usage:"},
      {{"check", "a", "b"}, 2, false, "datakit: unexpected argument 'b'"},
      {{"make"}, 2, false, "datakit: make needs a directory"},
      {{"view", "picture.pcx", "--frame=", "-o", "out.png"}, 2, false, "--frame needs"},
      {{"view", "picture.pcx", "--frame=1", "--frame", "1", "-o", "out.png"}, 2, false, "--frame needs"},
      {{"view", "picture.pcx"}, 2, false, "-o OUT.png"},
      {{"view", "picture.pcx", "-o"}, 2, false, "-o needs"},
      {{"view", "picture.pcx", "--frame", "-3", "-o", "out.png"}, 2, false, "--frame needs"},
      {{"view", "picture.pcx", "--frame", "2x", "-o", "out.png"}, 2, false, "--frame needs"},
      {{"view", "a.pcx", "b.pcx", "-o", "out.png"}, 2, false, "one file"},
      {{"view", "a.pcx", "--zoom", "-o", "out.png"}, 2, false, "unknown option"},
  };
  for (const Case& c : cases) {
    test::RunResult result = Kit(c.args);
    std::string context = c.args.empty() ? "(no arguments)" : c.args[0] + " ...";
    EXPECT_EQ(result.exitCode, c.exitCode) << context;
    // Looks on the one stream the case names, so a right message on the wrong stream fails.
    EXPECT_NE((c.onStdout ? result.out : result.err).find(c.fragment), std::string::npos)
        << context << "\nstdout: " << result.out << "\nstderr: " << result.err;
  }
}

// A path that goes through a plain file can never be created, whatever the user's rights, so this
// failure does not depend on who runs the test. The command line itself is in order, hence exit
// code 1 and not 2.
TEST(KIT_Make, FailsWhereTheDirectoryCannotBeMade) {
  test::ScratchDir scratch;
  test::WriteFile(scratch.file("plain"), std::string("a file, not a directory"));
  test::RunResult result = Kit({"make", scratch.file("plain") + "/set"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("cannot create"), std::string::npos) << result.err;
}

// make writes only where it is asked to: an empty name is a usage error; a
// directory that holds anything is refused unless --force, which replaces
// the set's own files and nothing else; a new or empty directory gets the
// set.  The set is made beside the target and renamed into place, so
// nothing of a temporary directory is left behind.
TEST(KIT_Make, WritesOnlyWhereItIsAsked) {
  // The cases with a user's file also have targetExists set, since the files are written inside
  // the target.
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "T" stands for the target
    bool targetExists, userFile;    // made before the run; the user's file holds "mine"
    int exitCode;
    const char* fragment;  // on stderr, or on stdout when the run succeeds
  } cases[] = {
      {"an empty name", {"make", ""}, false, false, 2, "make needs a directory, not an empty name"},
      {"a new directory", {"make", "T"}, false, false, 0, ": 55 files, "},
      {"an empty directory", {"make", "T"}, true, false, 0, ": 55 files, "},
      {"a directory holding a file", {"make", "T"}, true, true, 1, ": not empty; `datakit make --force DIR`"},
      {"the same with --force", {"make", "--force", "T"}, true, true, 0, ": 55 files, "},
      {"--force after the name", {"make", "T", "--force"}, true, true, 0, ": 55 files, "},
  };
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    const std::string target = scratch.file("set");
    if (c.targetExists) fs::create_directory(target);
    // One name belongs to the set and the other does not: SAD.XM shows whether the set's files
    // were replaced, and notes.txt must survive in both outcomes.
    if (c.userFile) {
      test::WriteFile(target + "/SAD.XM", std::string("mine"));
      test::WriteFile(target + "/notes.txt", std::string("mine"));
    }
    // Built here and not through Kit, because test::Run is also given the scratch directory, and
    // because "T" can be turned into a path only once this case's directory exists.
    std::vector<std::string> argv = {DATAKIT_BINARY};
    for (const std::string& arg : c.args) argv.push_back(arg == "T" ? target : arg);
    test::RunResult result = test::Run(argv, scratch.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.err;
    EXPECT_NE((c.exitCode == 0 ? result.out : result.err).find(c.fragment), std::string::npos)
        << c.what << "\nstdout: " << result.out << "\nstderr: " << result.err;
    // Nothing but the target is left in its parent, and nothing at all after the usage error.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(scratch.path())) beside.push_back(entry.path().filename());
    // The condition groups as (targetExists or success), so "set" is also expected after the
    // refusal, where it was there before the run. Any other entry, such as a half-made set under a
    // temporary name, breaks the comparison.
    EXPECT_EQ(beside, c.targetExists || c.exitCode == 0 ? std::vector<std::string>{"set"} : std::vector<std::string>{})
        << c.what;
    if (c.userFile) {
      EXPECT_EQ(test::ReadText(target + "/notes.txt"), "mine") << c.what;
      const bool replaced = c.exitCode == 0;
      // Compares two truths, so it checks both ways: after a refusal the user's SAD.XM must still
      // read "mine", and after --force it must not.
      EXPECT_EQ(test::ReadText(target + "/SAD.XM") == "mine", !replaced) << c.what;
      EXPECT_EQ(fs::exists(target + "/data"), replaced) << c.what;
    }
    if (c.exitCode == 0) {
      // Expects the module byte for byte as in the kit's data set, so what make writes must not
      // vary from one run to the next.
      EXPECT_EQ(test::ReadFile(target + "/SAD.XM"), test::ReadFile(test::KitData() + "/SAD.XM")) << c.what;
      // A rename keeps a directory's mode, so a set made under a private temporary name would stay
      // closed to other users in its final place unless its mode is opened.
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::others_read, fs::perms::others_read) << c.what;
    }
  }
}

// A directory the user names that is not one is said so on stderr, after
// "datakit: ", and nothing is reported as a finding.
TEST(KIT_CommandLine, NamesAPathThatIsNotADirectory) {
  // The whole of stderr is compared, not a fragment, so a second line or another wording fails.
  // Empty stdout shows that check did not start on its report.
  test::ScratchDir scratch;
  test::WriteFile(scratch.file("plain"), std::string("a file, not a directory"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"check", scratch.file("plain")}, "datakit: " + scratch.file("plain") + ": not a directory\n"},
      {{"make", scratch.file("plain")}, "datakit: " + scratch.file("plain") + ": not a directory\n"},
      {{"check", scratch.file("nothing")}, "datakit: " + scratch.file("nothing") + ": no such directory\n"},
  };
  for (const Case& c : cases) {
    test::RunResult result = Kit(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
  }
}

// The counts in the summary belong to the kit's present data set and have to change with it. The
// fragments stop at the opening brackets, which leaves the figures inside them free. Only lines
// starting with "error: " are ruled out; a warning would pass.
TEST(KIT_Check, AcceptsTheKitsOwnDataSet) {
  test::RunResult result = Kit({"check", test::KitData()});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_TRUE(LinesStartingWith(result.out, "error: ").empty()) << result.out;
  EXPECT_NE(result.out.find("data set OK: 45 pictures, 1 animation ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("6 meshes, 2 tables, music ("), std::string::npos) << result.out;
}

// The check holds a palette picture to the room the loader gives it: the
// scratch frame and the 200 rows of margin after it.
TEST(KIT_Check, GivesAPalettePictureTheLoadersScratchRoom) {
  // The room is 320 * 200 = 64000 bytes of scratch frame and 200 * 320 = 64000 of margin, 128000
  // in all. A height of 400 fills it exactly, and 401 needs 128320, one row too many. A height of
  // 300 shows that a picture may run into the margin.
  struct Case {
    int height;
    bool usable;
  } cases[] = {{300, true}, {400, true}, {401, false}};
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    std::string dir = CopyOfKitData(scratch);
    // The column number wraps after 255, so column 256 holds 0 again; only the height matters to
    // this test.
    test::WriteFile(dir + "/data/pal1.pcx", Pcx256(320, c.height, [](int x, int) { return static_cast<uint8_t>(x); }));
    test::RunResult result = Kit({"check", dir});
    EXPECT_EQ(result.exitCode, c.usable ? 0 : 1) << c.height << "\n" << result.out;
    std::vector<std::string> errors = LinesStartingWith(result.out, "error: ");
    if (c.usable) {
      EXPECT_TRUE(errors.empty()) << c.height << "\n" << result.out;
    } else {
      // Must stop the test on failure, since the next line reads errors[0].
      ASSERT_EQ(errors.size(), 1u) << result.out;
      EXPECT_NE(errors[0].find("decodes to 128320 bytes; its buffer holds 128000"), std::string::npos) << errors[0];
    }
  }
}

// Each entry spoils one thing in a fresh copy of the set and must bring up its own finding and no
// further error. Damage that the show can live with is a warning and leaves the exit code at 0.
TEST(KIT_Check, NamesEachDamage) {
  // line gives the severity and the file together, so a finding with the right words but about
  // another file, or with the wrong severity, does not count.
  struct Damage {
    const char* what;
    std::function<void(const std::string&)> apply;
    const char* line;  // the start of the one finding expected
    const char* fragment;
    int exitCode;
  };
  // Overwrites bytes without changing the file's length, so that only the patched value differs.
  // The range must lie inside the file, as std::copy checks nothing.
  auto patch = [](const std::string& path, size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> bytes = test::ReadFile(path);
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    test::WriteFile(path, bytes);
  };
  // The two files resized to 1 << 30 grow to 1073741824 bytes, past the 67108864 of 64 MiB,
  // without any data being written by the test. The light level at byte 300 is row 1, column 44,
  // as 300 = 256 + 44. The entries that add a second name in capitals need a file system that
  // tells upper from lower case.
  const Damage damages[] = {
      {"a deleted picture", [](const std::string& dir) { fs::remove(dir + "/data/pic00013.pcx"); },
       "error: data/pic00013.pcx: ", "file not found", 1},
      {"a pipe in place of a picture",
       [](const std::string& dir) {
         // The picture has to go first, since mkfifo fails on a name that exists. Opening a pipe
         // that has no writer would wait for ever, so check must look at the kind of file before
         // it opens it.
         fs::remove(dir + "/data/pic00002.pcx");
         // A failed ASSERT leaves only this lambda, which must return void for it to compile; the
         // loop below then still runs the check.
         ASSERT_EQ(mkfifo((dir + "/data/pic00002.pcx").c_str(), 0644), 0);
       },
       "error: data/pic00002.pcx: ", "not a regular file", 1},
      {"a picture of a gigabyte", [](const std::string& dir) { fs::resize_file(dir + "/data/s9.pcx", 1 << 30); },
       "error: data/s9.pcx: ", "larger than 64 MiB", 1},
      {"a module longer than the show reads", [](const std::string& dir) { fs::resize_file(dir + "/SAD.XM", 1 << 30); },
       "error: SAD.XM: ", "holds 1073741824 bytes; the show reads a module of at most 67108864 bytes", 1},
      {"a garbage picture",
       [](const std::string& dir) { test::WriteFile(dir + "/data/gul.pcx", std::string(300, 'x')); },
       "error: data/gul.pcx: ", "rejected by the picture reader", 1},
      {"a truncated picture",
       [](const std::string& dir) {
         std::string path = dir + "/data/baggrund.pcx";
         fs::resize_file(path, fs::file_size(path) / 2);
       },
       "error: data/baggrund.pcx: ", "truncated", 1},
      {"a picture missing its last byte",
       [](const std::string& dir) {
         // The marker is now 768 bytes before the end, one short of where it is looked for.
         std::string path = dir + "/data/gul.pcx";
         fs::resize_file(path, fs::file_size(path) - 1);
       },
       "error: data/gul.pcx: ", "no palette marker (12) 769 bytes before the end", 1},
      {"a picture with a byte added",
       [](const std::string& dir) {
         // The added byte puts the marker 770 bytes before the end. A palette taken from the last
         // 768 bytes would then start one component late, which mixes up red, green and blue in
         // each entry.
         std::string path = dir + "/data/fade1.pcx";
         std::vector<uint8_t> bytes = test::ReadFile(path);
         bytes.push_back(0);
         test::WriteFile(path, bytes);
       },
       "error: data/fade1.pcx: ", "every colour wrong", 1},
      {"a 16-colour picture missing its last byte",
       [](const std::string& dir) {
         // This kind has its palette in the header, so the lost byte belongs to the pixels and the
         // finding differs from the one for a 256-colour picture.
         std::string path = dir + "/data/pal5.pcx";
         fs::resize_file(path, fs::file_size(path) - 1);
       },
       "error: data/pal5.pcx: ", "the pixel data ends early", 1},
      {"a picture beside one of the same name in capitals",
       [](const std::string& dir) { fs::copy_file(dir + "/data/gul.pcx", dir + "/data/GUL.PCX"); },
       "warning: data/gul.pcx: ", "data/GUL.PCX answers to the same name", 0},
      {"the data directory beside an empty one in capitals",
       [](const std::string& dir) { fs::create_directory(dir + "/DATA"); },
       "warning: data: ", "the show reads data and never the other", 0},
      {"the module cut to a quarter",
       [](const std::string& dir) { fs::resize_file(dir + "/SAD.XM", fs::file_size(dir + "/SAD.XM") / 4); },
       "error: SAD.XM: ", "the module is cut", 1},
      {"the module missing its last byte",
       [](const std::string& dir) { fs::resize_file(dir + "/SAD.XM", fs::file_size(dir + "/SAD.XM") - 1); },
       "error: SAD.XM: ", "'s sample data ends at byte", 1},
      {"the module cut inside its patterns", [](const std::string& dir) { fs::resize_file(dir + "/SAD.XM", 400); },
       "error: SAD.XM: ", "pattern ", 1},
      {"a zoom picture too wide for its place",
       [](const std::string& dir) {
         // 170 + 200 = 370, which runs past a row of 320 pixels.
         test::WriteFile(dir + "/data/s2.pcx", Pcx256(200, 80, [](int, int) { return 5; }));
       },
       "error: data/s2.pcx: ", "from column 170", 1},
      {"a light level of 64", [&](const std::string& dir) { patch(dir + "/data/light.raw", 300, {64}); },
       "error: data/light.raw: ", "1 light level above 63 (the first, 64, at row 1, column 44)", 1},
      {"a mesh with a bad header",
       [](const std::string& dir) { test::WriteFile(dir + "/data/loud.asc", std::string("Named object: nothing\n")); },
       "error: data/loud.asc: ", "rejected by the mesh reader", 1},
      {"a module of 20 positions",
       [&](const std::string& dir) {
         // The word at byte 64 is the XM song length, low byte first, so this sets it to 20 and
         // leaves the order table and the patterns alone.
         patch(dir + "/SAD.XM", 64, {20, 0});
       },
       "error: SAD.XM: ", "has 20 order positions", 1},
      {"the last pattern cut to 40 rows", [](const std::string& dir) { ShortenXmPattern(dir + "/SAD.XM", 30, 40); },
       "error: SAD.XM: ", "sync point (30, 61) is never reached", 1},
      {"a 16-colour zoom picture 100 pixels wide",
       [](const std::string& dir) {
         // Pcx16 rounds 100 pixels up to 13 bytes a plane, which is 104 pixels a row, hence the
         // two figures in the warning.
         test::WriteFile(dir + "/data/s1.pcx", Pcx16(100, 80, [](int, int) { return 5; }));
       },
       "warning: data/s1.pcx: ", "stored 104 bytes apart but zoomed and laid 100 apart", 0},
      {"a bytes-per-line mismatch",
       [&](const std::string& dir) {
         // Byte 66 holds the bytes per line; 0x42 0x01 is 322, two more than the 320 pixels need.
         patch(dir + "/data/fade1.pcx", 66, {0x42, 0x01});
       },
       "warning: data/fade1.pcx: ", "bytes per line is 322 but 320 pixels need 320", 0},
      {"vertex labels joined to their values",
       [](const std::string& dir) {
         // The mesh is whole except that no space stands between "X:" and its number, so the only
         // thing to report is the spelling.
         test::WriteFile(dir + "/data/spray.asc",
                         std::string("Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\n"
                                     "Vertex 0: X:0.0 Y:0.0 Z:0.0\nVertex 1: X:1.0 Y:0.0 Z:0.0\n"
                                     "Vertex 2: X:0.0 Y:1.0 Z:0.0\nFace list:\n"
                                     "Face 0: A:0 B:1 C:2 AB:1 BC:1 CA:1\n"));
       },
       "warning: data/spray.asc: ", "write \"X: 1.5\"", 0},
  };
  for (const Damage& damage : damages) {
    test::ScratchDir scratch;
    std::string dir = CopyOfKitData(scratch);
    damage.apply(dir);
    test::RunResult result = Kit({"check", dir});
    EXPECT_EQ(result.exitCode, damage.exitCode) << damage.what << "\n" << result.out;
    std::vector<std::string> findings = LinesStartingWith(result.out, damage.line);
    // Exactly one matching line: none means the damage went unseen, two that it was reported
    // twice. It has to be an ASSERT because findings[0] is read next; a failure here ends the test
    // and leaves the later damages untried.
    ASSERT_EQ(findings.size(), 1u) << damage.what << "\n" << result.out;
    EXPECT_NE(findings[0].find(damage.fragment), std::string::npos) << damage.what << "\n" << findings[0];
    // Counts the errors of the whole report, so damage to one file may not raise an error about
    // another. Further warnings are not counted.
    bool isError = damage.exitCode != 0;
    EXPECT_EQ(LinesStartingWith(result.out, "error: ").size(), isError ? 1u : 0u) << damage.what << "\n" << result.out;
  }
}

// A sync point (P, R) is reached in a row R or later of a position from P
// on, so the pattern there needs more than R rows: the credits' end (30, 61)
// with the last pattern cut to 61 rows (0 .. 60) is never reached, with 62
// it is, in the pattern's last row.
TEST(KIT_Check, ReachesASyncPointOnlyInARowThePatternHas) {
  struct Case {
    unsigned rows;
    bool reached;
  } cases[] = {{61, false}, {62, true}, {64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows");
    test::ScratchDir scratch;
    std::string dir = CopyOfKitData(scratch);
    ShortenXmPattern(dir + "/SAD.XM", 30, c.rows);
    test::RunResult result = Kit({"check", dir});
    const bool unreached = result.out.find("sync point (30, 61) is never reached") != std::string::npos;
    EXPECT_EQ(unreached, !c.reached) << result.out;
    // Catches a second sync point lost together with the last one, which the search for (30, 61)
    // alone would miss.
    EXPECT_EQ(LinesStartingWith(result.out, "error: SAD.XM: sync point").size(), c.reached ? 0u : 1u) << result.out;
  }
}

// The same pixel function builds the file and gives the expected colours, so the PNG is compared
// with the source of the picture and not with a stored result.
TEST(KIT_View, WritesPicturesOfBothKinds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
    std::function<uint8_t(int, int)> pixel;
  };
  // Reaches values of 192 and above, such as 210 at (30, 0), so the escaped form of a PCX byte is
  // read as well, and it wraps past 255 in the last row.
  auto ramp = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) % 256); };
  // The step of 5 a row brings up all 16 values within the three rows, so every plane has both set
  // and clear bits.
  auto nibbles = [](int x, int y) { return static_cast<uint8_t>((x + 5 * y) % 16); };
  const Case cases[] = {
      {"256 colours", Pcx256(37, 5, ramp), 37, 5, ramp},
      {"16 colours, rows padded to 16 pixels", Pcx16(12, 3, nibbles), 12, 3, nibbles},
  };
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    test::WriteFile(scratch.file("in.pcx"), c.file);
    test::RunResult result = Kit({"view", scratch.file("in.pcx"), "-o", scratch.file("out.png")});
    ASSERT_EQ(result.exitCode, 0) << c.what << "\n" << result.err;
    Picture picture = ReadPng(scratch.file("out.png"));
    // Colours alone would not show it, since ReadPng turns every picture into RGB: the viewer has
    // to write a palette PNG.
    EXPECT_TRUE(picture.indexed) << c.what;
    // For the 16-colour case this must be 12, not the 16 pixels that the stored rows have room
    // for.
    ASSERT_EQ(picture.width, c.width) << c.what;
    ASSERT_EQ(picture.height, c.height) << c.what;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(picture.at(x, y), FixtureColour(c.pixel(x, y))) << c.what << " at " << x << ", " << y;
  }
}

// Two frames of 8 x 4: frame 0 sets the whole palette and copies a full
// picture; frame 1 is a line delta that changes two pixels of row 1.
static std::vector<uint8_t> TwoFrameFlic() {
  // Builds the animation in memory: a 128-byte header, then the two frames, each made by the frame
  // lambda out of its chunks.
  const int width = 8, height = 4;
  auto frame = [](const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> body;
    for (const auto& [type, data] : chunks) {
      // A chunk's size counts its own header of six bytes, the size and the type, besides the
      // data.
      AppendU32(body, static_cast<uint32_t>(data.size() + 6));
      AppendU16(body, type);
      body.insert(body.end(), data.begin(), data.end());
    }
    std::vector<uint8_t> bytes;
    // The frame's size likewise counts its 16-byte header; a reader adds it to the frame's start
    // to find the next frame.
    AppendU32(bytes, static_cast<uint32_t>(body.size() + 16));
    AppendU16(bytes, 0xF1FA);
    AppendU16(bytes, static_cast<unsigned>(chunks.size()));
    // Only 8 of the header's 16 bytes are written so far. The zeros fill the rest, and the chunks
    // must start right after them.
    bytes.resize(16, 0);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  std::vector<uint8_t> colours = {1, 0, 0, 0};  // one packet: skip 0, count 0 = all 256 entries
  for (int i = 0; i < 256; ++i) {
    // Components run from 0 to 63. The first two repeat every 64 entries but the third does not,
    // so all 256 colours differ and a wrong index always shows as a wrong colour.
    colours.push_back(static_cast<uint8_t>(i % 64));
    colours.push_back(static_cast<uint8_t>(63 - i % 64));
    colours.push_back(static_cast<uint8_t>(i / 4));
  }
  std::vector<uint8_t> picture;
  // Pixel i holds index i, 0 to 31, so the 200 and 201 of the delta occur nowhere in frame 0.
  for (int i = 0; i < width * height; ++i) picture.push_back(static_cast<uint8_t>(i));
  // The skip and the line count are words, the rest single bytes: one packet, skip 2 columns, copy
  // 2 bytes, 200 and 201.
  std::vector<uint8_t> delta = {1, 0, 1, 0, 1, 2, 2, 200, 201};  // skip 1 line, 1 line, 1 packet at column 2
  std::vector<uint8_t> bytes(128, 0);
  PutU16(bytes, 4, 0xAF12);
  PutU16(bytes, 6, 2);
  PutU16(bytes, 8, width);
  PutU16(bytes, 10, height);
  // Chunk type 11 is a palette of 6-bit components, 16 an uncompressed picture, and 12 below a
  // line delta.
  std::vector<uint8_t> first = frame({{11, colours}, {16, picture}});
  std::vector<uint8_t> second = frame({{12, delta}});
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  // Can be set only now that the length is known. The field is 32 bits wide, but the file has 128
  // + 832 + 31 = 991 bytes, so the upper half stays at zero.
  PutU16(bytes, 0, static_cast<unsigned>(bytes.size()));
  return bytes;
}

// The delta of frame 1 names just two pixels, so the other 30 and the whole palette can come only
// from having played frame 0 first.
TEST(KIT_View, DrawsAnAnimationFrameOnTheFramesBeforeIt) {
  test::ScratchDir scratch;
  test::WriteFile(scratch.file("anim.flc"), TwoFrameFlic());
  test::RunResult result = Kit({"view", scratch.file("anim.flc"), "--frame", "1", "-o", scratch.file("f1.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Picture picture = ReadPng(scratch.file("f1.png"));
  ASSERT_EQ(picture.width, 8);
  ASSERT_EQ(picture.height, 4);
  // Repeats the palette rule of TwoFrameFlic, and the two must change together. Index 200 has
  // components 8, 55 and 50, which Expand turns into 32, 223 and 203.
  auto colour = [](int i) {
    return Rgb{Expand(static_cast<uint8_t>(i % 64)), Expand(static_cast<uint8_t>(63 - i % 64)),
               Expand(static_cast<uint8_t>(i / 4))};
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // Frame 0's index, 10 and 11 for the two pixels that the delta replaces below.
      int index = y * 8 + x;
      if (y == 1 && x == 2) index = 200;
      if (y == 1 && x == 3) index = 201;
      ASSERT_EQ(picture.at(x, y), colour(index)) << x << ", " << y;
    }

  // --frame=N is --frame N.
  test::RunResult joined = Kit({"view", scratch.file("anim.flc"), "--frame=1", "-o", scratch.file("f1-joined.png")});
  ASSERT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(test::ReadFile(scratch.file("f1-joined.png")), test::ReadFile(scratch.file("f1.png")));

  // Frames are numbered from 0, so 2 is the first number past the end. The refusal must also leave
  // no output file, which the last line checks.
  test::RunResult outOfRange = Kit({"view", scratch.file("anim.flc"), "--frame", "2", "-o", scratch.file("f2.png")});
  EXPECT_EQ(outOfRange.exitCode, 1);
  EXPECT_NE(outOfRange.err.find("frame 2 is out of range: the animation has 2 frames"), std::string::npos)
      << outOfRange.err;
  EXPECT_FALSE(fs::exists(scratch.file("f2.png")));
}

// The place of each line is not pinned down. The test holds the viewer to two colours, a reach
// within bounds and an empty centre, so a small change of the view does not break it.
TEST(KIT_View, DrawsAMeshAsAWhiteWireframeOfTheFittedSize) {
  test::ScratchDir scratch;
  // A square of two triangles, 1000 units across, its diagonal not drawn.
  test::WriteFile(scratch.file("square.asc"),
                  std::string("Tri-mesh, Vertices: 4 Faces: 2\nVertex list:\n"
                              "Vertex 0: X: 0 Y: 0 Z: 0\nVertex 1: X: 1000 Y: 0 Z: 0\n"
                              "Vertex 2: X: 1000 Y: 1000 Z: 0\nVertex 3: X: 0 Y: 1000 Z: 0\n"
                              "Face list:\nFace 0: A:0 B:1 C:2 AB:1 BC:1 CA:0\n"
                              "Face 1: A:0 B:2 C:3 AB:0 BC:1 CA:1\n"));
  test::RunResult result = Kit({"view", scratch.file("square.asc"), "-o", scratch.file("square.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Picture picture = ReadPng(scratch.file("square.png"));
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  EXPECT_TRUE(picture.indexed);
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  int lit = 0, reach = 0;
  bool centreLit = false;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      Rgb pixel = picture.at(x, y);
      ASSERT_TRUE(pixel == white || pixel == black) << x << ", " << y;
      if (pixel != white) continue;
      ++lit;
      // The larger of the two axis distances from the middle of the 320 x 200 picture. It measures
      // how far the drawing extends, whichever way the square is turned.
      reach = std::max(reach, std::max(std::abs(x - 160), std::abs(y - 100)));
      // The only edge through the centre is the one from vertex 0 to vertex 2. It is CA of the
      // first face and AB of the second, both flagged 0, so a lit pixel in this 3 x 3 block means
      // the flags were ignored.
      if (std::abs(x - 160) <= 1 && std::abs(y - 100) <= 1) centreLit = true;
    }
  // Seen face on, a square with corners 80 pixels from its centre has sides of about 113 pixels,
  // some 450 in all, so 200 leaves ample room while a drawing with sides missing can fall below
  // it.
  EXPECT_GT(lit, 200);
  // The corners lie about 80 pixels from the centre; the unflagged diagonal through it is not drawn.
  EXPECT_GE(reach, 50);
  // Together with the lower bound this fails a mesh drawn at its raw size of 1000 units as well as
  // one shrunk to a dot.
  EXPECT_LE(reach, 100);
  EXPECT_FALSE(centreLit);
}

TEST(KIT_View, ReadsTheKitsOwnFiles) {
  const std::string data = test::KitData() + "/data/";
  // The picture's and the animation's sizes as their headers give them; a mesh is drawn on a screen.
  std::vector<uint8_t> pcx = test::ReadFile(data + "credz.pcx"), flc = test::ReadFile(data + "totemdel/pic.flc");
  // Guards the header reads below, which go up to byte 11 and check no bounds.
  ASSERT_GE(pcx.size(), 128u);
  ASSERT_GE(flc.size(), 128u);
  // Gives an int, so the PCX sizes can be worked out by subtraction.
  auto u16 = [](const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  struct Case {
    std::vector<std::string> args;
    int width, height;
  };
  // The sizes come from the files and not from constants, so the pictures may be redrawn at
  // another size. The animation must keep at least 101 frames, as frame 100 is asked for. The PCX
  // width is last column - first column + 1.
  const Case cases[] = {
      {{data + "credz.pcx"}, u16(pcx, 8) - u16(pcx, 4) + 1, u16(pcx, 10) - u16(pcx, 6) + 1},
      {{data + "totemdel/pic.flc", "--frame", "100"}, u16(flc, 8), u16(flc, 10)},
      {{data + "keyb.asc"}, 320, 200},
  };
  test::ScratchDir scratch;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"view"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", scratch.file("out.png")});
    test::RunResult result = Kit(args);
    ASSERT_EQ(result.exitCode, 0) << c.args[0] << "\n" << result.err;
    Picture picture = ReadPng(scratch.file("out.png"));
    EXPECT_EQ(picture.width, c.width) << c.args[0];
    EXPECT_EQ(picture.height, c.height) << c.args[0];
    // None of them is a single flat colour.
    ASSERT_FALSE(picture.pixels.empty()) << c.args[0];
    // The count equals the total only if every pixel has the colour of the first, so this catches
    // a picture of the right size with nothing drawn in it.
    EXPECT_NE(std::count(picture.pixels.begin(), picture.pixels.end(), picture.pixels[0]),
              static_cast<std::ptrdiff_t>(picture.pixels.size()))
        << c.args[0];
  }
}

// Each run must exit with 1, give its reason on stderr and leave no out.png. The scratch directory
// is shared by all the cases, so an output left by one would also fail those after it.
TEST(KIT_View, FailsCleanly) {
  test::ScratchDir scratch;
  test::WriteFile(scratch.file("notes.txt"), std::string("just words\n"));
  test::WriteFile(scratch.file("broken.asc"), std::string("no mesh in here\n"));
  test::WriteFile(scratch.file("in.pcx"), Pcx256(4, 4, [](int, int) { return 1; }));
  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  };
  // Holds paths only; the pipe and the link that some of them name are made below, before the loop
  // runs. in.pcx is a sound picture, so the cases with it can fail only over the frame option or
  // the output.
  const Case cases[] = {
      {{scratch.file("missing.pcx"), "-o", scratch.file("out.png")}, "missing.pcx: file not found"},
      {{scratch.file("pipe.pcx"), "-o", scratch.file("out.png")}, "pipe.pcx: not a regular file"},
      {{scratch.file("notes.txt"), "-o", scratch.file("out.png")},
       "not a PCX picture, a FLIC animation or an ASC mesh"},
      {{scratch.file("broken.asc"), "-o", scratch.file("out.png")}, "the mesh reader rejected the file"},
      {{scratch.file("in.pcx"), "--frame", "1", "-o", scratch.file("out.png")}, "has no frames"},
      // A failed write says why.
      {{scratch.file("in.pcx"), "-o", scratch.file("no/such/dir/out.png")},
       "out.png: cannot write the picture: No such file or directory"},
      {{scratch.file("in.pcx"), "-o", scratch.path()}, ": cannot write the picture: Is a directory"},
      {{scratch.file("in.pcx"), "-o", scratch.file("full.png")},
       "full.png: cannot write the picture: No space left on device"},
      // The input is never written over, by its own name or another.
      {{scratch.file("in.pcx"), "-o", scratch.file("in.pcx")}, "in.pcx: is the file being viewed"},
      {{scratch.file("in.pcx"), "-o", scratch.path() + "/./in.pcx"}, "in.pcx: is the file being viewed"},
  };
  // Taken before any run, to compare with at the end: two cases name the input as the output, one
  // of them through "/./", which a plain comparison of the two strings would not notice.
  const std::vector<uint8_t> input = test::ReadFile(scratch.file("in.pcx"));
  // The viewer has to refuse the pipe by its kind, for nothing writes to it and opening it to read
  // would wait for ever.
  ASSERT_EQ(mkfifo(scratch.file("pipe.pcx").c_str(), 0644), 0);
  // On Linux /dev/full can be opened but refuses every write for lack of space, so this reaches a
  // failure after the output was opened, unlike the missing directory.
  fs::create_symlink("/dev/full", scratch.file("full.png"));  // a device that is always full
  for (const Case& c : cases) {
    std::vector<std::string> args = {"view"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::RunResult result = Kit(args);
    EXPECT_EQ(result.exitCode, 1) << c.fragment;
    EXPECT_NE(result.err.find(c.fragment), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(scratch.file("out.png"))) << c.fragment;
  }
  EXPECT_TRUE(fs::is_symlink(scratch.file("full.png")));  // a failed write removes nothing
  EXPECT_EQ(test::ReadFile(scratch.file("in.pcx")), input);
}
