// The real programs: the show in a window under a virtual X server with
// SDL's disk audio driver, and the sound set-up screen in a terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

bool Have(const char* program) {
  return test::Run({"/bin/sh", "-c", std::string("command -v ") + program + " >/dev/null"}).exitCode == 0;
}

// The kit's data with the music's tempo raised, so that the first keyboard
// check comes within seconds: speed 1 at 255 beats per minute (the kit's
// patterns carry no speed or tempo commands before the first check).
std::string FastData(const test::ScratchDir& dir) {
  fs::copy(test::KitData(), dir.path(), fs::copy_options::recursive);
  std::vector<uint8_t> xm = test::ReadFile(dir.file("SAD.XM"));
  xm[76] = 1;
  xm[77] = 0;
  xm[78] = 255;
  xm[79] = 0;
  test::WriteFile(dir.file("SAD.XM"), xm);
  return dir.path();
}

}  // namespace

TEST(Window, ShowsFramesPlaysMusicAndEndsOnAKey) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("xwd")) GTEST_SKIP() << "needs xvfb-run, xdotool and xwd";
  test::ScratchDir data, out;
  // The display libraries keep allocations of their own until exit (some in
  // modules they unload), so the leak check is left to the headless runs.
  std::string script =
      "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + out.file("audio.raw") + " '" + DEMO_BINARY + "' -C '" +
      FastData(data) + "' --no-setup >" + out.file("stdout") + " 2>" + out.file("stderr") +
      " & pid=$!\n"
      "sleep 3\n"
      "xwd -root -silent >" + out.file("screen.xwd") + "\n"
      "xdotool search --name '^demo ' windowfocus --sync key space\n"
      "for i in $(seq 120); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done\n"
      "kill $pid 2>/dev/null\n"
      "wait $pid; echo $? >" + out.file("rc") + "\n";
  test::RunResult run = test::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/bin/sh", "-c", script});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test::ReadText(out.file("rc")), "0\n") << test::ReadText(out.file("stderr"));

  std::vector<uint8_t> screen = test::ReadFile(out.file("screen.xwd"));
  ASSERT_GT(screen.size(), 1024u * 768u * 3u);
  std::sort(screen.begin(), screen.end());
  EXPECT_GT(std::unique(screen.begin(), screen.end()) - screen.begin(), 16) << "the window shows a picture";

  std::vector<uint8_t> audio = test::ReadFile(out.file("audio.raw"));
  ASSERT_GT(audio.size(), 44100u);
  size_t loud = std::count_if(audio.begin(), audio.end(), [](uint8_t b) { return b != 0 && b != 0xFF; });
  EXPECT_GT(loud, audio.size() / 10) << "the audio file holds the music, not silence";
}

// A command running in a terminal of its own (a tmux session), whose screen
// the test reads and into which it types; the exit code lands in a file.
class Terminal {
 public:
  explicit Terminal(const std::string& command)
      : socket_("demo-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions_)) {
    std::string wrapped = command + "; echo $? >" + out_.file("rc") + "; sleep 30";
    started_ = test::Run({"/usr/bin/tmux", "-L", socket_, "new-session", "-d", "-x", "100", "-y", "30", wrapped})
                   .exitCode == 0;
  }
  ~Terminal() { test::Run({"/usr/bin/tmux", "-L", socket_, "kill-server"}); }
  bool started() const { return started_; }
  bool ScreenHas(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (test::Run({"/usr/bin/tmux", "-L", socket_, "capture-pane", "-p"}).out.find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Screen() { return test::Run({"/usr/bin/tmux", "-L", socket_, "capture-pane", "-p"}).out; }
  void Type(const std::string& key) { test::Run({"/usr/bin/tmux", "-L", socket_, "send-keys", key}); }
  bool Ended() const { return fs::exists(out_.file("rc")); }
  // The exit code, after waiting up to `seconds` for the command to end.
  std::string ExitCode(int seconds = 10) {
    for (int i = 0; i < seconds * 10 && !Ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return test::ReadText(out_.file("rc"));
  }

 private:
  static inline int sessions_ = 0;
  test::ScratchDir out_;
  std::string socket_;
  bool started_ = false;
};

// Without a display the start-up goes on to the switch to the graphics mode,
// which then ends the program with a clear message.
TEST(SetupScreen, ShowsItsTitleAndEscapeGoesOn) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  Terminal terminal("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" + std::string(DEMO_BINARY) +
                    "' -C '" + test::KitData() + "'");
  ASSERT_TRUE(terminal.started());
  EXPECT_TRUE(terminal.ScreenHas("MIDAS Sound System v0.50a configuration"));
  terminal.Type("Escape");
  EXPECT_TRUE(terminal.ScreenHas("Loading music"));
  EXPECT_TRUE(terminal.ScreenHas("Allocated 14642240 bytes of memory,.."));
  EXPECT_TRUE(terminal.ScreenHas("demo: cannot open a window"));
  EXPECT_EQ(terminal.ExitCode(), "1\n");
}

// Enter confirms the settings on screen: Left on the first field wraps to
// "No Sound", and the start-up then names that device.
TEST(SetupScreen, EnterConfirmsTheChosenDevice) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  Terminal terminal("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" + std::string(DEMO_BINARY) +
                    "' -C '" + test::KitData() + "'");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ScreenHas("MIDAS Sound System v0.50a configuration"));
  terminal.Type("Left");
  ASSERT_TRUE(terminal.ScreenHas("< No Sound >"));
  terminal.Type("Enter");
  EXPECT_TRUE(terminal.ScreenHas("Using No Sound"));
  EXPECT_TRUE(terminal.ScreenHas("demo: cannot open a window"));
  EXPECT_EQ(terminal.ExitCode(), "1\n");
}

// Picture errors 1 to 3 wait for a key in the terminal; error 4 does not.
// Each first sets the text mode, which leaves a cleared screen on which the
// message then stands alone.
TEST(PictureErrors, WaitForAKeyInTheTerminalButTheNumberedOnesDoNot) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  struct Case {
    const char* removed;
    const char* message;
    bool waits;
  } cases[] = {
      {"data/twirl/stjerne.pcx", ".pcx file not found", true},
      {"data/s5.pcx", "Error: File not found.", true},
      {"data/credz.pcx", ".pcx file not found ..", true},  // the screen drops the trailing blank
      {"data/pic00003.pcx", ".pcx file not found (3)", false},
  };
  for (const Case& c : cases) {
    test::ScratchDir data;
    fs::copy(test::KitData(), data.path(), fs::copy_options::recursive);
    fs::remove(data.file(c.removed));
    Terminal terminal("'" + std::string(DEMO_BINARY) + "' --headless -C '" + data.path() + "'");
    ASSERT_TRUE(terminal.started());
    EXPECT_TRUE(terminal.ScreenHas(c.message)) << c.removed;
    if (c.waits) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_FALSE(terminal.Ended()) << c.removed << ": the program must wait for a key";
      EXPECT_EQ(terminal.Screen().find("Loading music"), std::string::npos) << c.removed << ": the screen is cleared";
      terminal.Type("x");
    }
    EXPECT_EQ(terminal.ExitCode(), "0\n") << c.removed;
    EXPECT_EQ(terminal.Screen().find("Loading music"), std::string::npos) << c.removed << ": the screen is cleared";
  }
}

// The music starts only once every picture is loaded: while the last
// picture's error waits for a key, the audio device (SDL's disk driver) has
// played no music.
TEST(PictureErrors, NoMusicPlaysBeforeThePicturesAreLoaded) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::ScratchDir data, out;
  fs::copy(test::KitData(), data.path(), fs::copy_options::recursive);
  fs::remove(data.file("data/fade2.pcx"));
  Terminal terminal("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                    out.file("audio.raw") + "' '" + std::string(DEMO_BINARY) + "' --no-setup -C '" + data.path() + "'");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ScreenHas(".pcx file not found"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(terminal.Ended());
  std::vector<uint8_t> audio = fs::exists(out.file("audio.raw")) ? test::ReadFile(out.file("audio.raw"))
                                                                 : std::vector<uint8_t>{};
  size_t loud = std::count_if(audio.begin(), audio.end(), [](uint8_t b) { return b != 0 && b != 0xFF; });
  EXPECT_EQ(loud, 0u) << "of " << audio.size() << " bytes";
  terminal.Type("x");
  EXPECT_EQ(terminal.ExitCode(), "0\n");
}

// The normal end returns to the text mode, which clears the terminal; a
// keyboard abort ends with the graphics mode still set and leaves the
// start-up lines standing.
TEST(ShowEnd, NormalEndClearsTheTerminalAndAKeyboardAbortDoesNot) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  struct Case {
    const char* what;
    const char* keys;
    bool cleared;
  } cases[] = {{"normal end", "", true}, {"keyboard abort at the first check", " --keys 1:x", false}};
  for (const Case& c : cases) {
    Terminal terminal("'" + std::string(DEMO_BINARY) + "' --headless -C '" + test::KitData() + "'" + c.keys);
    ASSERT_TRUE(terminal.started());
    EXPECT_EQ(terminal.ExitCode(120), "0\n") << c.what;
    const std::string screen = terminal.Screen();
    EXPECT_EQ(screen.find("Allocated 14642240 bytes of memory,..") == std::string::npos, c.cleared)
        << c.what << ":\n" << screen;
  }
}
