// Headless capture end to end: seeking into the show, the window of ticks
// every output honours, and what happens when an output file cannot be
// written or the run is ended by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "gfx/crc.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRate = 44100;

struct Capture {
  test::RunResult result;
  std::vector<test::LogLine> log;
  std::vector<uint8_t> wav;
};

// A headless run on the kit's data with a frame log and an audio file.
Capture RunCapture(const std::vector<std::string>& extra, const std::string& data = test::KitData()) {
  test::ScratchDir out;
  std::vector<std::string> argv = {
      DEMO_BINARY,   "--headless",         "-C", data, "--frame-log=" + out.file("log.tsv"),
      "--audio-out", out.file("music.wav")};
  argv.insert(argv.end(), extra.begin(), extra.end());
  Capture capture;
  capture.result = test::Run(argv);
  capture.log = test::ReadFrameLog(out.file("log.tsv"));
  capture.wav = test::ReadFile(out.file("music.wav"));
  return capture;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The WAV's header describes exactly the data that follows it.
void ExpectHeaderMatchesData(const std::vector<uint8_t>& wav, const std::string& what) {
  ASSERT_GE(wav.size(), 44u) << what;
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF") << what;
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << what;
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << what;
  EXPECT_EQ((wav.size() - 44) % 4, 0u) << what;
}

bool SameLine(const test::LogLine& a, const test::LogLine& b) {
  return a.tick == b.tick && a.position == b.position && a.row == b.row && a.step == b.step &&
         a.frameCrc == b.frameCrc && a.dacCrc == b.dacCrc;
}

// The music's sample at which tick `tick` falls (the ticks and the music
// start together on the virtual clock).
uint64_t SampleOfTick(uint32_t tick) { return tick * kRate / 70; }

}  // namespace

// The state on arrival is that of a full run at that tick: the frame log and
// the audio of a run from a scene agree with the full run's from the scene's
// first tick on, and --to ends just before the next scene.
TEST(Seek, ARunFromASceneAgreesWithTheFullRunFromItsFirstTick) {
  auto fullRun = std::async(std::launch::async, [] { return RunCapture({}, test::FastKitData()); });
  auto byTick = std::async(std::launch::async, [] {
    test::ScratchDir frames;
    Capture capture = RunCapture({"--from", "700", "--to=760", "--frames", frames.path()}, test::FastKitData());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(frames.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 60u);
    if (!names.empty()) {
      EXPECT_EQ(names.front(), "tick-000700.png");
      EXPECT_EQ(names.back(), "tick-000759.png");
    }
    // Each picture holds the frame the log's line describes.
    for (const test::LogLine& line : capture.log) {
      const std::string name = test::FrameFile(frames.path(), line.tick);
      std::vector<uint8_t> indices = test::ReadFrameIndices(name);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08x", CRC_Compute(indices.data(), indices.size()));
      EXPECT_EQ(indices.size(), 64000u) << name;
      EXPECT_EQ(crc, line.frameCrc) << name;
    }
    return capture;
  });
  Capture scene = RunCapture({"--from=twirl", "--to", "credits"}, test::FastKitData());
  Capture full = fullRun.get(), ticks = byTick.get();
  ASSERT_EQ(full.result.exitCode, 0) << full.result.err;
  ASSERT_EQ(scene.result.exitCode, 0) << scene.result.err;
  ASSERT_EQ(ticks.result.exitCode, 0) << ticks.result.err;
  EXPECT_EQ(scene.result.err, "");
  ExpectHeaderMatchesData(full.wav, "full run");

  struct Case {
    const char* what;
    const Capture& run;
    uint32_t firstTick, endTick;
  };
  std::vector<test::LogLine> expected;
  uint32_t twirlFirst = 0, creditsFirst = 0;
  for (const test::LogLine& line : full.log) {
    if (line.step >= 23 && twirlFirst == 0) twirlFirst = line.tick;
    if (line.step >= 25 && creditsFirst == 0) creditsFirst = line.tick;
  }
  ASSERT_GT(twirlFirst, 0u);
  ASSERT_GT(creditsFirst, twirlFirst);
  for (const Case& c : {Case{"--from=twirl --to credits", scene, twirlFirst, creditsFirst},
                        Case{"--from 700 --to=760", ticks, 700, 760}}) {
    ASSERT_EQ(c.run.log.size(), c.endTick - c.firstTick) << c.what;
    for (size_t i = 0; i < c.run.log.size(); ++i) {
      const test::LogLine& want = full.log[c.firstTick - full.log.front().tick + i];
      ASSERT_TRUE(SameLine(c.run.log[i], want)) << c.what << ": tick " << want.tick << " differs";
    }
    // The audio is the full run's music from the first tick's sample to the end tick's.
    ExpectHeaderMatchesData(c.run.wav, c.what);
    uint64_t first = SampleOfTick(c.firstTick), end = SampleOfTick(c.endTick);
    ASSERT_EQ(c.run.wav.size() - 44, (end - first) * 4) << c.what;
    EXPECT_TRUE(std::equal(c.run.wav.begin() + 44, c.run.wav.end(), full.wav.begin() + 44 + first * 4)) << c.what;
  }
  // The full run's audio covers the whole show, to the last sample of the
  // refresh after its last tick (the credits' last pass is the last of that
  // refresh), and then the music's fade-out of 220 sample frames.
  EXPECT_EQ(full.wav.size() - 44, (SampleOfTick(full.log.back().tick + 1) - 1 + 220) * 4);
}

// A key at the check after the flip-book ends the show while the music plays
// loud: the audio file ends with it fading out over 220 sample frames, not
// breaking off with a click.
TEST(AudioOut, TheMusicFadesOutWhenTheShowEnds) {
  Capture run = RunCapture({"--keys", "1500:x"});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  ExpectHeaderMatchesData(run.wav, "aborted run");
  const size_t frames = (run.wav.size() - 44) / 4;
  ASSERT_GT(frames, 44100u);
  auto sample = [&](size_t frame, int channel) {
    size_t at = 44 + frame * 4 + static_cast<size_t>(channel) * 2;
    return std::abs(static_cast<int>(static_cast<int16_t>(run.wav[at] | (run.wav[at + 1] << 8))));
  };
  int loudest = 0;
  for (size_t f = frames - 4410; f < frames - 220; ++f) loudest = std::max({loudest, sample(f, 0), sample(f, 1)});
  ASSERT_GT(loudest, 1000) << "the music was playing when the show ended";
  for (size_t k = 0; k < 220; ++k)
    for (int c = 0; c < 2; ++c)
      ASSERT_LE(sample(frames - 1 - k, c), loudest * static_cast<int>(k + 1) / 220 + 1)
          << k << " frames before the end";
}

TEST(Seek, APointBeyondTheEndRecordsNothingAndSaysSo) {
  test::ScratchDir out;
  test::RunResult run = test::Run({DEMO_BINARY, "--headless", "-C", test::FastKitData(), "--from", "4000000000",
                                   "--frame-log", out.file("log.tsv")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the show ended before the point given to --from"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadText(out.file("log.tsv")), "tick\tposition\trow\tstep\tframe_crc\tdac_crc\n");
}

namespace {

// A tmpfs of `kilobytes` mounted on a scratch directory for the test's
// lifetime; mounted() is false where mounting is not allowed.
class TinyDisk {
 public:
  explicit TinyDisk(int kilobytes) {
    std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TinyDisk() {
    if (mounted_) umount(dir_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  test::ScratchDir dir_;
  bool mounted_ = false;
};

}  // namespace

// Every output file's first failed write ends the run with exit code 1 and
// "demo: cannot write PATH: reason".
TEST(OutputFailures, EndTheRunWithTheFileAndTheReason) {
  test::ScratchDir scratch;  // a directory that surely does not exist: a name inside one made here
  const std::string missing = scratch.file("missing");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--frame-log", "/dev/full"}, "demo: cannot write /dev/full: No space left on device\n"},
      {{"--audio-out", "/dev/full"}, "demo: cannot write /dev/full: No space left on device\n"},
      {{"--frames", "/dev/null/frames"}, "demo: cannot write /dev/null/frames: Not a directory\n"},
      {{"--frame-log", missing + "/log.tsv"},
       "demo: cannot write " + missing + "/log.tsv: No such file or directory\n"},
      {{"--audio-out", missing + "/music.wav"},
       "demo: cannot write " + missing + "/music.wav: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {DEMO_BINARY, "--headless", "-C", test::KitData()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::RunResult run = test::Run(argv);
    EXPECT_EQ(run.exitCode, 1) << c.args[1];
    EXPECT_EQ(run.err, c.message) << c.args[1];
  }
}

// The outputs are checked together before anything is opened: two naming
// one file, or one naming a file the show reads (also under another
// spelling, in another case, or through a hard link), are usage errors; a
// pipe nobody reads and a socket cannot be written.  Nothing starts and the
// data set is untouched.
TEST(OutputPaths, ClashesAndUnwritableOutputsAreRefusedBeforeTheShow) {
  test::ScratchDir out;
  const std::string data = out.file("set");
  fs::copy(test::FastKitData(), data, fs::copy_options::recursive);
  const std::vector<uint8_t> music = test::ReadFile(data + "/SAD.XM");
  fs::create_hard_link(data + "/SAD.XM", out.file("linked.xm"));
  ASSERT_EQ(mkfifo(out.file("pipe").c_str(), 0644), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", out.file("socket").c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  const std::string x = out.file("x");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"--audio-out", x, "--frame-log", x}, 2, "demo: --frame-log and --audio-out name the same file, " + x + "\n"},
      {{"--frame-log", x, "--video-out", out.path() + "/./x"}, 2, "--frame-log and --video-out name the same file"},
      {{"--frames", x, "--audio-out", x}, 2, "--audio-out and --frames name the same file"},
      {{"--frame-log", data + "/SAD.XM"}, 2, "demo: --frame-log names " + data + "/SAD.XM, which the show reads\n"},
      {{"--audio-out", data + "/data/GUL.PCX"}, 2, "--audio-out names " + data + "/data/gul.pcx, which the show reads"},
      {{"--video-out", data + "/data/../SAD.XM"}, 2, "--video-out names " + data + "/SAD.XM"},
      {{"--frame-log", out.file("linked.xm")}, 2, "--frame-log names " + data + "/SAD.XM"},
      {{"--frame-log", out.file("pipe")},
       1,
       "demo: cannot write " + out.file("pipe") + ": a pipe that no program reads\n"},
      {{"--audio-out", out.file("socket")}, 1, "demo: cannot write " + out.file("socket") + ": not a regular file\n"},
  };
  for (const Case& c : cases) {
    // A run that waited on the pipe would be ended by the timeout, not pass.
    std::vector<std::string> argv = {"/usr/bin/timeout", "20", DEMO_BINARY, "--headless", "-C", data, "--to", "300"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::RunResult run = test::Run(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args[1] << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.args[0] << " " << c.args[1] << ": the show started";
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Try 'demo --help'.") != std::string::npos, c.exitCode == 2) << run.err;
    EXPECT_EQ(test::ReadFile(data + "/SAD.XM"), music) << c.args[1];
    EXPECT_FALSE(fs::exists(x)) << c.args[1];
  }
  close(listener);
}

// On a full disk: a partial WAV keeps a header that matches its data, the
// frame log keeps whole lines, the frames are whole pictures up to the first
// that failed, which the message names, and an mp4 that cannot be finished
// is removed while a Matroska file keeps what was written; either is said.
TEST(OutputFailures, AFullDiskLeavesFilesThatDescribeThemselves) {
  TinyDisk disk(256);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
  struct Case {
    std::string option, path, afterwards;  // the line after the failure's
  } cases[] = {
      {"--audio-out", disk.file("music.wav"), ""},
      {"--frame-log", disk.file("log.tsv"), ""},
      {"--frames", disk.file("frames"), ""},
      {"--video-out", disk.file("show.mp4"),
       "demo: removed " + disk.file("show.mp4") + ": an mp4 cut short cannot be played\n"},
      {"--video-out", disk.file("show.mkv"),
       "demo: " + disk.file("show.mkv") + " holds the video up to the failed write\n"},
  };
  for (const Case& c : cases) {
    test::RunResult run =
        test::Run({DEMO_BINARY, "--headless", "-C", test::KitData(), c.option, c.path, "--video-size", "320x240"});
    EXPECT_EQ(run.exitCode, 1) << c.option;
    const std::string prefix = "demo: cannot write " + c.path;
    EXPECT_EQ(run.err.substr(0, prefix.size()), prefix) << run.err;
    const size_t reason = run.err.find(": No space left on device\n");
    ASSERT_NE(reason, std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), c.afterwards) << "only the first failure is reported";
    if (c.option == "--audio-out") {
      std::vector<uint8_t> wav = test::ReadFile(c.path);
      EXPECT_GT(wav.size(), 100000u);
      ExpectHeaderMatchesData(wav, "partial WAV");
    } else if (c.option == "--frame-log") {
      std::string log = test::ReadText(c.path);
      EXPECT_GT(log.size(), 100000u);
      EXPECT_EQ(log.back(), '\n') << "the log ends with a whole line";
    } else if (c.option == "--frames") {
      // The message names the first picture that failed; each one before it
      // is there and whole, and no hidden part of one is left.
      const std::string named = run.err.substr(prefix.size() + 1, reason - prefix.size() - 1);
      unsigned failed = 0;
      ASSERT_EQ(std::sscanf(named.c_str(), "tick-%6u.png", &failed), 1) << run.err;
      std::vector<unsigned> ticks;
      for (const auto& entry : fs::directory_iterator(c.path)) {
        const std::string name = entry.path().filename();
        unsigned tick = 0;
        ASSERT_EQ(std::sscanf(name.c_str(), "tick-%6u.png", &tick), 1) << "left behind: " << name;
        ticks.push_back(tick);
        EXPECT_EQ(test::Run({"/usr/bin/pngtopnm", entry.path()}).exitCode, 0) << name << " is not a whole picture";
      }
      std::sort(ticks.begin(), ticks.end());
      ASSERT_FALSE(ticks.empty());
      EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(), [&](unsigned t) { return t < failed; }), failed - ticks[0]);
      EXPECT_EQ(std::count(ticks.begin(), ticks.end(), failed), 0);
    } else if (c.path.ends_with(".mp4")) {
      EXPECT_FALSE(fs::exists(c.path));
    } else {
      EXPECT_EQ(test::Run({"/usr/bin/ffprobe", "-v", "error", c.path}).exitCode, 0) << "the kept file reads back";
    }
    fs::remove_all(c.path);
  }
}

// A closed pipe is a failed write like any other (SIGPIPE does not end the run).
TEST(OutputFailures, AClosedPipeIsAWriteError) {
  std::string script = "'" + std::string(DEMO_BINARY) + "' --headless -C '" + test::KitData() +
                       "' --frame-log /dev/stdout | true; echo \"rc=${PIPESTATUS[0]}\" >&2";
  test::RunResult run = test::Run({"/bin/bash", "-c", script});
  EXPECT_NE(run.err.find("demo: cannot write /dev/stdout: Broken pipe\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("rc=1\n"), std::string::npos) << run.err;
}

namespace {

// Starts a program with its output thrown away; returns its process id.
pid_t Start(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "rb", stdin);
    std::freopen("/dev/null", "wb", stdout);
    std::freopen("/dev/null", "wb", stderr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

// SIGHUP ends a capture as SIGTERM does, through the orderly end: exit code
// 129 (128 + the signal), and a WAV whose header matches its data.
TEST(Signals, HangUpEndsACaptureInAnOrderlyWay) {
  struct Case {
    int signalNumber, exitCode;
  } cases[] = {{SIGHUP, 129}, {SIGTERM, 143}, {SIGINT, 130}};
  for (const Case& c : cases) {
    test::ScratchDir out;
    const std::string wavPath = out.file("music.wav");
    pid_t pid = Start({DEMO_BINARY, "--headless", "-C", test::KitData(), "--audio-out", wavPath});
    ASSERT_GT(pid, 0);
    // Wait until the music is being written.
    for (int i = 0; i < 200 && (!fs::exists(wavPath) || fs::file_size(wavPath) < 1000000); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, c.signalNumber);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << c.signalNumber << " ended the process without its orderly end";
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    std::vector<uint8_t> wav = test::ReadFile(wavPath);
    EXPECT_GT(wav.size(), 1000000u);
    ExpectHeaderMatchesData(wav, "signal " + std::to_string(c.signalNumber));
  }
}
