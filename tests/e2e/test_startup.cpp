// Start-up end to end, headless, on copies of the kit's data: the exact
// console texts and exit codes of every failure a user's files can cause,
// the device line, and standard output's own failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/sound.h"
#include "shell/memory.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kStartupLines =
    "Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music\n"
    "Allocating memory, might make your machine puke,..\nAllocated 14642240 bytes of memory,..\n";

// A private copy of the fast kit (its first keyboard check comes early) with
// some files removed or replaced.
struct DataCopy {
  test::ScratchDir dir;
  DataCopy() { fs::copy(test::FastKitData(), dir.path(), fs::copy_options::recursive); }
  void Remove(const std::string& name) { fs::remove(dir.file(name)); }
  // Replaces a file by a named pipe that nobody ever writes to.
  void MakePipe(const std::string& name) {
    Remove(name);
    ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0) << name;
  }
  // The first frames are enough: a start-up that succeeds is ended by a
  // key at the first check.  A start-up that blocks is killed after 30 s
  // and shows as exit code 137.  With `honourPermissions`, a file's
  // permissions hold for root too: the run gives up the capabilities that
  // let root read any file.
  test::RunResult Start(bool honourPermissions = false) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "30"};
    if (honourPermissions && geteuid() == 0) {
      argv.insert(argv.end(), {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"});
    }
    argv.insert(argv.end(), {DEMO_BINARY, "--headless", "-C", dir.path(), "--keys", "1:x"});
    return test::Run(argv);
  }
};

// Whether a run can be made to honour file permissions (see Start).
bool PermissionsCanBeHonoured() {
  return geteuid() != 0 ||
         test::Run({"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "/bin/true"}).exitCode == 0;
}

}  // namespace

// After the kit's own line, stderr says which file was looked for and how to
// make a data set; standard output is the kit's lines alone.
TEST(Startup, MissingMusicIsAKitErrorThatSaysWhereItLooked) {
  DataCopy data;
  data.Remove("SAD.XM");
  test::RunResult run = data.Start();
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, "Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music\n");
  EXPECT_EQ(run.err, "MIDAS Error: Unable to open file\ndemo: looked for " +
                         (fs::canonical(data.dir.path()) / "SAD.XM").string() +
                         ": file not found; `datakit make DIR` makes a default data set in DIR\n");
}

// The device line says where the music goes: nowhere in a plain headless
// run, to the recorder when a WAV file or a video takes it.
TEST(Startup, TheDeviceLineNamesWhereTheMusicGoes) {
  struct Case {
    std::vector<std::string> options;
    std::string lines;
  } cases[] = {
      {{}, "Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\n"},
      {{"--audio-out", "music.wav"}, "Using Recorder\nWAV file, using port 0, IRQ 0 and DMA 0\n"},
      {{"--video-out", "show.mkv", "--video-size", "320x240"},
       "Using Recorder\nVideo file, using port 0, IRQ 0 and DMA 0\n"},
  };
  for (const Case& c : cases) {
    test::ScratchDir out;
    std::vector<std::string> argv = {DEMO_BINARY, "--headless", "-C", test::FastKitData(), "--keys", "1:x"};
    for (const std::string& option : c.options)
      argv.push_back(option.find('.') != std::string::npos ? out.file(option) : option);
    test::RunResult run = test::Run(argv);
    EXPECT_EQ(run.exitCode, 0) << c.lines << run.err;
    EXPECT_EQ(run.out.substr(0, c.lines.size()), c.lines);
  }
}

// Music missing where it was looked for, but a data set lies one or two
// levels below (out/data-set first, where the build scripts put one): the
// message names it with -C, as typed from the shell's directory, in full
// when the program was sent elsewhere with -C.
TEST(Startup, MissingMusicNamesADataSetNearby) {
  struct Case {
    std::vector<std::string> music;  // files made below the empty directory
    bool withC;
    std::string named;  // "" for the datakit hint
  } cases[] = {
      {{"out/data-set/SAD.XM", "a/SAD.XM"}, false, "out/data-set"},
      {{"kits/b/sad.xm", "kits/a/readme"}, false, "kits/b"},
      {{"out/data-set/SAD.XM"}, true, "@/out/data-set"},
      {{"a/b/c/SAD.XM", "x/SAD.XM/readme"}, false, ""},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    for (const std::string& file : c.music) {
      fs::create_directories(fs::path(dir.file(file)).parent_path());
      test::WriteFile(dir.file(file), std::string("x"));
    }
    const std::string here = fs::canonical(dir.path()).string();
    std::vector<std::string> argv = {"/usr/bin/env", "PWD=" + (c.withC ? std::string("/") : here), DEMO_BINARY,
                                     "--headless"};
    if (c.withC) argv.insert(argv.end(), {"-C", here});
    test::RunResult run = test::Run(argv, c.withC ? "/" : here);
    std::string named = c.named.empty() || c.named[0] != '@' ? c.named : here + c.named.substr(1);
    std::string hint = named.empty() ? "; `datakit make DIR` makes a default data set in DIR"
                                     : "; a data set is in " + named + ": try `demo -C " + named + "`";
    EXPECT_EQ(run.exitCode, 255) << c.music[0];
    EXPECT_EQ(run.err,
              "MIDAS Error: Unable to open file\ndemo: looked for " + here + "/SAD.XM: file not found" + hint + "\n")
        << c.music[0];
  }
}

// Standard output's failures are checked: a report that cannot be written
// (a full device) ends with 1 and the reason on the error stream; a pipe
// whose reader has gone ends quietly with 141, as SIGPIPE's end would.  For
// the show, its help, and the data kit's check report.
TEST(StandardOutput, AFailedWriteIsSaidAndAClosedPipeEndsQuietly) {
  const std::string demo = "'" + std::string(DEMO_BINARY) + "'", datakit = "'" + std::string(DATAKIT_BINARY) + "'";
  const std::string show = demo + " --headless -C '" + test::FastKitData() + "' --keys 1:x";
  const std::string check = datakit + " check '" + test::KitData() + "'";
  const std::string full = "demo: cannot write standard output: No space left on device\n";
  struct Case {
    std::string command;
    bool pipe;  // else to /dev/full
    std::string code, err;
  } cases[] = {
      {show, false, "1", full},
      {demo + " --help", false, "1", full},
      {check, false, "1", "datakit: cannot write standard output: No space left on device\n"},
      {show, true, "141", ""},
      {demo + " --help", true, "141", ""},
      {check, true, "141", ""},
  };
  for (const Case& c : cases) {
    // The reader of the pipe has ended before the program writes.
    std::string script = c.pipe ? "{ sleep 0.3; " + c.command + " 2>&3; echo $? >&4; } | true"
                                : c.command + " >/dev/full 2>&3; echo $? >&4";
    test::RunResult run = test::Run({"/bin/bash", "-c", "exec 3>&2 4>&1; " + script});
    EXPECT_EQ(run.out, c.code + "\n") << c.command << (c.pipe ? " | true" : " >/dev/full");
    EXPECT_EQ(run.err, c.err) << c.command << (c.pipe ? " | true" : " >/dev/full");
  }
}

// The module file is capped at 64 MiB: a longer one is an invalid module
// before it is read, a file of exactly the cap still loads.
TEST(Startup, MusicLongerThanTheCapIsAnInvalidModule) {
  struct Case {
    uintmax_t size;
    int exitCode;
    std::string err;
  } cases[] = {
      {kXmMaxBytes + 1, 255, "MIDAS Error: Invalid module file\n"},
      {uintmax_t{1} << 30, 255, "MIDAS Error: Invalid module file\n"},
      {kXmMaxBytes, 0, ""},
  };
  for (const Case& c : cases) {
    DataCopy data;
    fs::resize_file(data.dir.file("SAD.XM"), c.size);  // a sparse tail of zeros after the real module
    test::RunResult run = data.Start();
    EXPECT_EQ(run.exitCode, c.exitCode) << c.size;
    EXPECT_EQ(run.err, c.err) << c.size;
  }
}

// Only regular files are opened: a pipe or a device named as a data file is
// that file's own error at once, never a start-up that waits for a writer.
TEST(Startup, PipesAndDevicesAreRefusedWithoutWaiting) {
  struct Case {
    std::string file;
    bool device;  // a link to /dev/zero, else a pipe
    int exitCode;
    std::string out, err;
  } cases[] = {
      {"SAD.XM", false, 255, "Loading music\n", "MIDAS Error: Unable to open file\n"},
      {"data/light.raw", false, 1, "data\\light.raw: not a regular file\n", ""},
      {"data/use.fix", true, 1, "data\\use.fix: not a regular file\n", ""},
      {"data/twirl/stjerne.pcx", false, 0, kStartupLines + ".pcx file not found\n", ""},
      {"data/pic00003.pcx", true, 0, kStartupLines + ".pcx file not found (3)\n", ""},
      {"data/totemdel/pic.flc", false, 1, "data\\totemdel\\pic.flc: not a regular file\n", ""},
      {"data/kugle.asc", false, 0, "Error opening file. 1\n", ""},
  };
  for (const Case& c : cases) {
    DataCopy data;
    if (c.device) {
      data.Remove(c.file);
      fs::create_symlink("/dev/zero", data.dir.file(c.file));
    } else {
      data.MakePipe(c.file);
    }
    test::RunResult run = data.Start();
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file;
    EXPECT_TRUE(run.out.ends_with(c.out)) << c.file << ": " << run.out;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.file << ": " << run.err;
  }
}

// A signal ends a start-up held inside the open of a data file (as on a
// hung network file system, where the open waits until a signal ends it):
// the open is given up, not retried, and the run ends in order with the
// signal's exit code, long before the open would have returned.
TEST(Startup, ASignalEndsAnOpenThatDoesNotReturn) {
  test::ScratchDir out;
  const std::string script = "SLOW_OPEN_SUFFIX=keyb.asc SLOW_OPEN_MS=60000 SLOW_OPEN_INTERRUPTIBLE=1 LD_PRELOAD='" +
                             std::string(SLOW_OPEN_LIBRARY) +
                             "' ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "
                             "/usr/bin/timeout -s KILL 30 '" +
                             DEMO_BINARY + "' --headless -C '" + test::KitData() + "' >'" + out.file("stdout") +
                             "' 2>'" + out.file("stderr") +
                             "' & pid=$!\n"
                             // The meshes are opened after the memory line.
                             "for i in $(seq 300); do grep -q '^Allocated' '" +
                             out.file("stdout") +
                             "' && break; sleep 0.1; done\n"
                             "sleep 0.5; start=$(date +%s)\n"
                             "kill -TERM $pid; wait $pid; echo $? >'" +
                             out.file("rc") +
                             "'\n"
                             "echo $(( $(date +%s) - start )) >'" +
                             out.file("seconds") + "'\n";
  ASSERT_EQ(test::Run({"/bin/sh", "-c", script}).exitCode, 0);
  EXPECT_EQ(test::ReadText(out.file("rc")), "143\n") << test::ReadText(out.file("stderr"));
  EXPECT_LE(std::stoi("0" + test::ReadText(out.file("seconds"))), 5);
  EXPECT_EQ(test::ReadText(out.file("stdout")), kStartupLines) << "held in the first mesh's open";
}

// The table and animation messages are the show's own: they give the real
// reason a file cannot be read, not "file not found" for every failure.
TEST(Startup, TableAndAnimationMessagesGiveTheRealReason) {
  struct Case {
    std::string file;
    bool directory;  // a directory in its place, else a file nobody may read
    std::string message;
  } cases[] = {
      {"data/light.raw", true, "data\\light.raw: is a directory\n"},
      {"data/totemdel/pic.flc", true, "data\\totemdel\\pic.flc: is a directory\n"},
      {"data/use.fix", false, "data\\use.fix: permission denied\n"},
      {"data/totemdel/pic.flc", false, "data\\totemdel\\pic.flc: permission denied\n"},
  };
  for (const Case& c : cases) {
    if (!c.directory && !PermissionsCanBeHonoured()) {
      ADD_FAILURE() << "setpriv cannot drop root's file-access capabilities here";
      continue;
    }
    DataCopy data;
    if (c.directory) {
      data.Remove(c.file);
      fs::create_directory(data.dir.file(c.file));
    } else {
      fs::permissions(data.dir.file(c.file), fs::perms::none);
    }
    test::RunResult run = data.Start(true);
    EXPECT_EQ(run.exitCode, 1) << c.file << ": a failed start of the show's own ends with 1";
    EXPECT_EQ(run.out, kStartupLines + c.message) << c.file;
  }
}

// A 256-colour picture of one colour, run-length encoded row by row.
std::vector<uint8_t> PlainPicture(int width, int height) {
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 10, bytes[1] = 5, bytes[2] = 1, bytes[3] = 8, bytes[65] = 1;
  bytes[8] = static_cast<uint8_t>(width - 1), bytes[9] = static_cast<uint8_t>((width - 1) >> 8);
  bytes[10] = static_cast<uint8_t>(height - 1), bytes[11] = static_cast<uint8_t>((height - 1) >> 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 63) {
      bytes.push_back(static_cast<uint8_t>(0xC0 | std::min(63, width - x)));
      bytes.push_back(7);
    }
  }
  bytes.push_back(0x0C);
  bytes.resize(bytes.size() + 768, 100);
  return bytes;
}

// A palette picture is decoded into a work frame and may run on into the 200
// rows of margin after it, but no further.
TEST(Startup, PalettePicturesHaveTheScratchFrameAndItsMargin) {
  struct Case {
    int height;
    std::string message;
  } cases[] = {{300, ""}, {400, ""}, {401, ".pcx file not found\n"}};
  for (const Case& c : cases) {
    DataCopy data;
    test::WriteFile(data.dir.file("data/pal1.pcx"), PlainPicture(320, c.height));
    test::RunResult run = data.Start();
    EXPECT_EQ(run.exitCode, 0) << c.height;
    EXPECT_EQ(run.out, kStartupLines + c.message) << c.height;
  }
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

// After a picture error's own text, one line on the error stream names the
// file and why the reader refused it; standard output is the text alone.
TEST(Startup, PictureErrorsNameTheFileAndTheReason) {
  struct Case {
    std::string file;
    std::string contents;  // "": removed; "/": a directory in its place
    std::string message, reason;
  } cases[] = {
      {"data/gul.pcx", "", "Error: File not found.", "file not found"},
      {"data/pic00003.pcx", "/", ".pcx file not found (3)\n", "is a directory"},
      {"data/credz.pcx", std::string(50, 'x'), ".pcx file not found .. \n", "only 50 bytes, shorter than a PCX header"},
      {"data/fade2.pcx", std::string(300, 'x'), ".pcx file not found\n",
       "not a PCX file of version 5, run-length encoded"},
      {"data/pic00004.pcx", "400x300", ".pcx file not found (4)\n",
       "400 x 300 pixels: more than its buffer of " + std::to_string(kPictureBytes) + " bytes holds"},
  };
  for (const Case& c : cases) {
    DataCopy data;
    const std::string path = data.dir.file(c.file);
    if (c.contents == "400x300") {
      std::vector<uint8_t> bytes = test::ReadFile(path);
      ASSERT_GE(bytes.size(), 128u);
      bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0;  // the corner at 0, 0 and the far one at 399, 299
      bytes[8] = 399 & 255, bytes[9] = 399 >> 8, bytes[10] = 299 & 255, bytes[11] = 299 >> 8;
      test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    } else {
      data.Remove(c.file);
      if (c.contents == "/") {
        fs::create_directory(path);
      } else if (!c.contents.empty()) {
        test::WriteFile(path, c.contents);
      }
    }
    test::RunResult run = data.Start();
    EXPECT_EQ(run.exitCode, 0) << c.file;
    EXPECT_EQ(run.out, kStartupLines + c.message) << c.file;
    EXPECT_EQ(run.err,
              "demo: cannot load " + (fs::canonical(data.dir.path()) / c.file).string() + ": " + c.reason + "\n")
        << c.file;
  }
}

// Every row of the picture manifest, missing alone, takes its group's exit
// with that group's text: rows 1 to 3 and 42 to 45 the first, 4 to 12 the
// second, 13 to 16 the third, the numbered pictures the fourth with their
// index.  The palette-only files count as much as the others: data\pal5.pcx,
// whose palette is replaced later, must still be there and readable.
TEST(Startup, EveryPictureOfTheManifestTakesItsGroupsExit) {
  const std::string first = ".pcx file not found\n", second = "Error: File not found.",
                    third = ".pcx file not found .. \n";
  std::vector<std::pair<std::string, std::string>> rows = {
      {"data/twirl/stjerne.pcx", first},
      {"data/twirl/baggrund.pcx", first},
      {"data/twirl/pal4.pcx", first},
      {"data/gul.pcx", second},
      {"data/bl\xC3\xA5.pcx", second},
      {"data/baggrund.pcx", second},
      {"data/s1.pcx", second},
      {"data/s2.pcx", second},
      {"data/s5.pcx", second},
      {"data/s9.pcx", second},
      {"data/pal5.pcx", second},
      {"data/pal2.pcx", second},
      {"data/totemdel/backgrnd.pcx", third},
      {"data/totemdel/indianer.pcx", third},
      {"data/credz.pcx", third},
      {"data/totemdel/pal3.pcx", third},
  };
  for (int i = 0; i < 25; ++i) {
    char name[32], message[40];
    std::snprintf(name, sizeof name, "data/pic%05d.pcx", i);
    std::snprintf(message, sizeof message, ".pcx file not found (%d)\n", i);
    rows.emplace_back(name, message);
  }
  for (const char* name : {"data/start2.pcx", "data/pal1.pcx", "data/fade1.pcx", "data/fade2.pcx"}) {
    rows.emplace_back(name, first);
  }
  ASSERT_EQ(rows.size(), 45u);
  DataCopy data;
  for (const auto& [name, message] : rows) {
    fs::rename(data.dir.file(name), data.dir.file(name + ".away"));
    test::RunResult run = data.Start();
    fs::rename(data.dir.file(name + ".away"), data.dir.file(name));
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.out, kStartupLines + message) << name;
  }
  // Present but not a picture the reader accepts: the same exit.
  test::WriteFile(data.dir.file("data/pal5.pcx"), std::string(300, 'x'));
  test::RunResult run = data.Start();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kStartupLines + second);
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

// A buffer of the memory plan that cannot be had ends the start-up like the
// tables' failures: text mode, a line naming the buffer, exit code 1.  A
// preloaded shim makes the one request of that size fail.
TEST(Startup, AFailedAllocationEndsWithOne) {
  const std::string allocating = kStartupLines.substr(0, kStartupLines.find("Allocated"));
  struct Case {
    size_t bytes;
    std::string message;
  } cases[] = {
      {3 * static_cast<size_t>(kFrameBytes), "Not enough memory for the work frames\n"},
      {kZoomPictureBytes, "Not enough memory for the zoom pictures\n"},
  };
  for (const Case& c : cases) {
    test::RunResult run = test::Run({"/usr/bin/env", "LD_PRELOAD=" + std::string(FAIL_CALLOC_LIBRARY),
                                     "FAIL_CALLOC_BYTES=" + std::to_string(c.bytes),
                                     "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0", DEMO_BINARY, "--headless",
                                     "-C", test::FastKitData(), "--keys", "1:x"});
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_EQ(run.out, allocating + c.message);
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
