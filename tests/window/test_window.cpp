// The real programs: the show in a window under a virtual X server (its
// picture read back with xwd: the opening size, the 4:3 box, the scaling
// modes, fullscreen; its title as a window manager reads it, the pointer
// over it, Ctrl+C; a lost display with and without a window manager), the
// audio probe's messages, and in a terminal (tmux) the sound set-up screen's
// snapshots and keys, the picture errors' screens and the signal table.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// An RGB picture read from a PPM (xwdtopnm's output).
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  bool black(int x, int y) const { return at(x, y) == 0; }
};

// xwdtopnm writes 16 bits a sample from a 24-bit window; the high byte is the 8-bit value.
Picture ReadPpm(const std::string& path) {
  Picture picture;
  std::vector<uint8_t> bytes = test::ReadFile(path);
  std::string head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 64)));
  int maxValue = 0, used = 0;
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &picture.w, &picture.h, &maxValue, &used) != 3 ||
      (maxValue != 255 && maxValue != 65535)) {
    return Picture{};
  }
  size_t sampleBytes = maxValue == 255 ? 1 : 2;
  size_t start = static_cast<size_t>(used) + 1, samples = static_cast<size_t>(picture.w) * picture.h * 3;
  if (bytes.size() < start + samples * sampleBytes) return Picture{};
  picture.rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) picture.rgb[i] = bytes[start + i * sampleBytes];
  return picture;
}

size_t DistinctColours(const Picture& picture, int x0, int y0, int x1, int y1) {
  std::vector<uint32_t> colours;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) colours.push_back(picture.at(x, y));
  }
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// Runs the show in a window under a virtual X server of `screen` (WxH) with
// the extra options (and `env`, variables for the program), waits for the
// picture, runs `act` (shell commands; $wid is the window) and saves the
// window as window.ppm in `out`; the show is then ended.  The exit code
// lands in out/rc.
test::RunResult RunInWindow(const test::ScratchDir& out, const std::string& screen, const std::string& options,
                            const std::string& act, bool windowManager = false, const std::string& env = "") {
  std::string script =
      std::string(windowManager ? "openbox >/dev/null 2>&1 & sleep 1\n" : "") +
      "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy " + env + " '" + std::string(DEMO_BINARY) + "' -C '" +
      test::KitData() + "' --no-setup " + options + " >/dev/null 2>" + out.file("stderr") +
      " & pid=$!\n"
      "for i in $(seq 600); do wid=$(xdotool search --onlyvisible --name '^demo ' 2>/dev/null | head -1);"
      " [ -n \"$wid\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "sleep 3\n" +
      act +
      "\n"
      "xwd -silent -id $wid | xwdtopnm >" +
      out.file("window.ppm") +
      " 2>/dev/null\n"
      "kill $pid; wait $pid; echo $? >" +
      out.file("rc") + "\n";
  return test::Run(test::OnVirtualDisplay(screen, script));
}

bool HaveWindowTools() {
  return test::Have("Xvfb") && test::Have("xdotool") && test::Have("xwd") && test::Have("xwdtopnm");
}

}  // namespace

TEST(Window, ShowsFramesPlaysMusicAndEndsOnAKey) {
  if (!test::Have("Xvfb") || !test::Have("xdotool") || !test::Have("xwd"))
    GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  test::ScratchDir out;
  // The display libraries keep allocations of their own until exit (some in
  // modules they unload), so the leak check is left to the headless runs.
  std::string script = "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + out.file("audio.raw") +
                       " '" + DEMO_BINARY + "' -C '" + test::FastKitData() + "' --no-setup >" + out.file("stdout") +
                       " 2>" + out.file("stderr") +
                       " & pid=$!\n"
                       "sleep 3\n"
                       "xwd -root -silent >" +
                       out.file("screen.xwd") +
                       "\n"
                       "xdotool search --name '^demo ' windowfocus --sync key space\n"
                       "for i in $(seq 120); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done\n"
                       "kill $pid 2>/dev/null\n"
                       "wait $pid; echo $? >" +
                       out.file("rc") + "\n";
  test::RunResult run = test::Run(test::OnVirtualDisplay("1024x768", script));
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
    // The code is written under another name and renamed, so that the file
    // never exists empty (the shell creates it before echo writes into it).
    std::string wrapped = command + "; echo $? >" + out_.file("rc.new") + "; mv " + out_.file("rc.new") + " " +
                          out_.file("rc") + "; sleep 30";
    started_ =
        test::Run({"/usr/bin/tmux", "-L", socket_, "new-session", "-d", "-x", "100", "-y", "30", wrapped}).exitCode ==
        0;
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
  // The screen with its colours and attributes as escape sequences.
  std::string ScreenWithAttributes() {
    return test::Run({"/usr/bin/tmux", "-L", socket_, "capture-pane", "-p", "-e"}).out;
  }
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

// The screen as a viewer sees it, from tmux's capture with attributes: the
// line-drawing characters (sent in the alternate character set) as box
// drawing, the attributes dropped, blanks at the ends of lines and the
// blank lines at the end trimmed.
std::string Snapshot(const std::string& captured) {
  std::string text;
  bool lines = false;
  for (size_t i = 0; i < captured.size(); ++i) {
    char c = captured[i];
    if (c == '\033' && i + 1 < captured.size() && captured[i + 1] == '[') {
      i += 2;
      while (i < captured.size() && !(captured[i] >= '@' && captured[i] <= '~')) ++i;
      continue;
    }
    if (c == '\016' || c == '\017') {
      lines = c == '\016';
      continue;
    }
    const char* drawn = nullptr;
    if (lines) {
      switch (c) {
        case 'l':
          drawn = "\u250c";
          break;
        case 'k':
          drawn = "\u2510";
          break;
        case 'm':
          drawn = "\u2514";
          break;
        case 'j':
          drawn = "\u2518";
          break;
        case 'q':
          drawn = "\u2500";
          break;
        case 'x':
          drawn = "\u2502";
          break;
        case 't':
          drawn = "\u251c";
          break;
        case 'u':
          drawn = "\u2524";
          break;
        default:
          break;
      }
    }
    if (c == '\n') {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      lines = false;
    }
    text += drawn ? drawn : std::string(1, c);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text + "\n";
}

// The line of a captured screen (with attributes) that holds `text`.
std::string LineWith(const std::string& captured, const std::string& text) {
  size_t at = captured.find(text);
  if (at == std::string::npos) return "";
  size_t start = captured.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return captured.substr(start, captured.find('\n', at) - start);
}

// The background colour in force at `at` in a captured screen, as its SGR
// code (40 to 47, or 49 for the terminal's own): the last one set before it.
int BackgroundAt(const std::string& captured, size_t at) {
  int background = 49;
  for (size_t i = captured.find("\033["); i < at && i != std::string::npos; i = captured.find("\033[", i + 1)) {
    size_t end = captured.find_first_not_of("0123456789;", i + 2);
    if (end == std::string::npos || captured[end] != 'm') continue;
    std::string params = captured.substr(i + 2, end - i - 2);
    for (size_t field = 0; field <= params.size(); field = params.find(';', field) + 1) {
      int code = std::atoi(params.c_str() + field);
      if (code == 0 || code == 49) background = 49;
      if (code >= 40 && code <= 47) background = code;
      if (params.find(';', field) == std::string::npos) break;
    }
  }
  return background;
}

const std::string kSetupCommand = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" +
                                  std::string(DEMO_BINARY) + "' -C '" + test::KitData() + "'";

// The set-up screen in a 100x30 terminal: a frame centred in it, the title
// under its top line, the seven settings of the kit (the card type, port,
// IRQ and DMA as the device line will print them for the chosen device),
// and the keys.  Drawn in colour (a blue field, the highlighted bar in
// cyan) where the terminal has colours, in reverse video where it has not.
TEST(SetupScreen, ASoundKitsScreenInColourOrPlain) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  std::string rule;
  for (int i = 0; i < 58; ++i) rule += "\u2500";
  const std::string side = "\u2502";
  const auto row = [&](const std::string& inside) {
    return "                    " + side + inside + std::string(58 - inside.size(), ' ') + side + "\n";
  };
  const std::string expected =
      std::string(6, '\n') + "                    \u250c" + rule + "\u2510\n" +
      row("         MIDAS Sound System v0.50a configuration") + "                    \u251c" + rule + "\u2524\n" +
      row("") + row("   Sound device      Auto-detect") + row("   Card type         dummy") +
      row("   I/O port          0") + row("   IRQ               0") + row("   DMA               0") + row("") +
      row("   Mixing rate       44100 Hz") + row("   Output mode       16-bit stereo") + row("") +
      "                    \u251c" + rule + "\u2524\n" + row("  Up/Down: choose a setting    Left/Right: change it") +
      row("  Enter: confirm    Esc: cancel") + "                    \u2514" + rule + "\u2518\n";
  struct Case {
    const char* term;
    int field;        // the field's background (44, blue), or 0 for none
    const char* bar;  // the highlighted bar
  } cases[] = {{"screen", 44, "\033[46m"}, {"vt100", 0, "\033[1;7m"}};
  for (const Case& c : cases) {
    Terminal terminal(std::string("env TERM=") + c.term + " " + kSetupCommand);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.ScreenHas("MIDAS Sound System v0.50a configuration")) << c.term;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string captured = terminal.ScreenWithAttributes();
    EXPECT_EQ(Snapshot(captured), expected) << c.term << ":\n" << Snapshot(captured);
    if (c.field) {
      // Blue behind the labels, the title and the blank field around the frame.
      for (size_t at : {captured.find("Card type"), captured.find("MIDAS"), captured.find('\n')}) {
        EXPECT_EQ(BackgroundAt(captured, at), c.field) << c.term << ": the blue field at " << at << ":\n" << captured;
      }
    } else {
      EXPECT_EQ(captured.find("\033[44m"), std::string::npos) << c.term << ": no colours:\n" << captured;
    }
    EXPECT_NE(LineWith(captured, "Sound device").find(c.bar), std::string::npos) << c.term << ": the bar";
    EXPECT_EQ(LineWith(captured, "Card type").find(c.bar), std::string::npos) << c.term << ": one bar";
    terminal.Type("Escape");
    EXPECT_TRUE(terminal.ScreenHas("demo: cannot open a window")) << c.term;
  }
}

// The keys: Up and Down move the bar over the three settings that change
// (the card type, port, IRQ and DMA follow the device), Left and Right
// change the one under the bar, Esc goes on with the settings as they were,
// Enter confirms what is on screen: Left on the device wraps to "No Sound",
// whose card type is "No Sound" too, and the start-up then names that
// device; Right twice on the output mode, from 16-bit stereo, gives 8-bit
// stereo.
TEST(SetupScreen, KeysMoveTheBarChangeTheSettingAndConfirm) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  {
    Terminal terminal(kSetupCommand);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.ScreenHas("MIDAS Sound System v0.50a configuration"));
    terminal.Type("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string captured = terminal.ScreenWithAttributes();
    EXPECT_NE(LineWith(captured, "Mixing rate").find("\033[46m"), std::string::npos) << "Down: the mixing rate";
    EXPECT_EQ(LineWith(captured, "Sound device").find("\033[46m"), std::string::npos);
    terminal.Type("Down");
    terminal.Type("Right");
    terminal.Type("Right");
    ASSERT_TRUE(terminal.ScreenHas("Output mode       8-bit stereo"));
    terminal.Type("Up");
    terminal.Type("Up");
    terminal.Type("Left");
    ASSERT_TRUE(terminal.ScreenHas("Sound device      No Sound"));
    EXPECT_TRUE(terminal.ScreenHas("Card type         No Sound"));
    terminal.Type("Enter");
    EXPECT_TRUE(terminal.ScreenHas("Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music"));
    EXPECT_TRUE(terminal.ScreenHas("demo: cannot open a window"));
    EXPECT_EQ(terminal.ExitCode(), "1\n");
  }
  {
    Terminal terminal(kSetupCommand);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.ScreenHas("MIDAS Sound System v0.50a configuration"));
    terminal.Type("Left");
    ASSERT_TRUE(terminal.ScreenHas("Sound device      No Sound"));
    terminal.Type("Escape");
    EXPECT_TRUE(terminal.ScreenHas("Loading music"));
    EXPECT_FALSE(terminal.ScreenHas("Using No Sound")) << "Esc keeps the settings as they were";
    EXPECT_EQ(terminal.ExitCode(), "1\n");
  }
}

// A terminal type that ncurses does not know stops nothing: no set-up
// screen, one line saying so, and the start-up goes on with the defaults.
TEST(SetupScreen, AnUnknownTerminalTypeGoesOnWithoutIt) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  Terminal terminal("env TERM=no-such-terminal " + kSetupCommand);
  ASSERT_TRUE(terminal.started());
  EXPECT_TRUE(terminal.ScreenHas("demo: cannot open a window"));
  EXPECT_EQ(terminal.ExitCode(), "1\n");
  const std::string screen = terminal.Screen();
  EXPECT_NE(screen.find("demo: no set-up screen on a terminal of unknown type 'no-such-terminal': the defaults hold"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Loading music"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Error opening terminal"), std::string::npos) << screen;
}

uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The signals that end the program, wherever they come, in one table: at the
// set-up screen (Ctrl+\ and a closed terminal as much as SIGTERM), mid-show
// while the music is recorded, and a video's export interrupted twice.
// Each ends through the orderly end with 128 + the signal: no core dump,
// the terminal given back in its own modes (echo, line editing), and the
// WAV's header true to its data.  A file grown to the size limit (ulimit
// -f, SIGXFSZ) is a failed write: exit code 1 and the reason.  A second
// signal while a video is being finished waits for it, and says so.
TEST(Signals, EndTheProgramInOrderWhereverTheyCome) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  struct Case {
    const char* what;
    bool setup;  // at the set-up screen, else headless mid-show
    // Sent one after another, the second a moment after the first as a
    // second Ctrl+C comes: sent together, two signals may reach two of the
    // program's threads at once, and which is first is nobody's to say.
    std::vector<int> signals;
    const char* limit;  // ulimit -f, in blocks of 512 bytes ("" for none)
    bool video;
    const char* code;
    const char* err;  // the error stream, or "" for nothing
  } cases[] = {
      {"SIGHUP at the set-up screen", true, {SIGHUP}, "", false, "129\n", ""},
      {"SIGQUIT at the set-up screen", true, {SIGQUIT}, "", false, "131\n", ""},
      {"SIGTERM at the set-up screen", true, {SIGTERM}, "", false, "143\n", ""},
      {"SIGQUIT mid-show", false, {SIGQUIT}, "", false, "131\n", ""},
      {"SIGTERM mid-show", false, {SIGTERM}, "", false, "143\n", ""},
      {"file size limit mid-show", false, {}, "4000", false, "1\n", "demo: cannot write @: File too large\n"},
      {"a second signal during an export",
       false,
       {SIGINT, SIGTERM},
       "",
       true,
       "130\n",
       "demo: finishing the video...\n"},
  };
  for (const Case& c : cases) {
    test::ScratchDir out, data;
    fs::copy(test::KitData(), data.path(), fs::copy_options::recursive);
    const std::string wav = out.file("music.wav"), video = out.file("show.mkv");
    std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy \"" + std::string(DEMO_BINARY) +
                          "\" -C \"" + data.path() + "\"";
    if (!c.setup) command += " --headless " + (c.video ? "--video-out " + video : "--audio-out " + wav);
    command += " 2>" + out.file("err");
    if (*c.limit) command = std::string("ulimit -f ") + c.limit + "; " + command;
    Terminal terminal("stty -a >" + out.file("stty-before") + "; sh -c 'echo $$ >" + out.file("pid") + "; " + command +
                      "'; echo $? >" + out.file("code") + "; stty -a >" + out.file("stty-after"));
    ASSERT_TRUE(terminal.started());
    if (c.setup) {
      ASSERT_TRUE(terminal.ScreenHas("MIDAS Sound System v0.50a configuration")) << c.what;
    } else {
      const std::string& growing = c.video ? video : wav;
      for (int i = 0; i < 300 && (!fs::exists(growing) || fs::file_size(growing) < 1000000); ++i) {
        if (fs::exists(out.file("code"))) break;  // ended by itself (the size limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (!c.signals.empty()) {
      pid_t pid = static_cast<pid_t>(std::atol(test::ReadText(out.file("pid")).c_str()));
      ASSERT_GT(pid, 0) << c.what;
      for (size_t i = 0; i < c.signals.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(kill(pid, c.signals[i]), 0) << c.what;
      }
    }
    terminal.ExitCode(60);
    EXPECT_EQ(test::ReadText(out.file("code")), c.code) << c.what << ": " << test::ReadText(out.file("err"));
    std::string err = c.err;
    if (err.find('@') != std::string::npos) err.replace(err.find('@'), 1, wav);
    const std::string gotErr = test::ReadText(out.file("err"));
    if (c.video) {
      EXPECT_NE(gotErr.find(err), std::string::npos) << c.what << ": " << gotErr;  // after the progress bar
    } else {
      EXPECT_EQ(gotErr, err) << c.what;
    }
    EXPECT_FALSE(test::ReadText(out.file("stty-before")).empty());
    EXPECT_EQ(test::ReadText(out.file("stty-after")), test::ReadText(out.file("stty-before"))) << c.what;
    for (const fs::directory_entry& entry : fs::directory_iterator(data.path())) {
      EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos) << c.what << ": a core dump";
    }
    if (!c.setup && !c.video) {
      std::vector<uint8_t> bytes = test::ReadFile(wav);
      ASSERT_GT(bytes.size(), 44u) << c.what;
      EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8) << c.what << ": the RIFF size";
      EXPECT_EQ(Le32At(bytes, 40), bytes.size() - 44) << c.what << ": the data size";
    }
    if (c.video && test::Have("ffprobe")) {
      test::RunResult probe =
          test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video});
      EXPECT_GT(std::atof(probe.out.c_str()), 1.0) << c.what << ": a finished video has its duration: " << probe.err;
    }
  }
}

// Picture errors 1 to 3 wait for a key in the terminal; error 4 does not.
// Each first sets the text mode, which in a run with a window leaves a
// cleared screen on which the message then stands alone (the errors come
// before the window opens, so no display is needed).
TEST(PictureErrors, WaitForAKeyInTheTerminalButTheNumberedOnesDoNot) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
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
    Terminal terminal("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" + std::string(DEMO_BINARY) +
                      "' --no-setup -C '" + data.path() + "'");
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

// A failed start of the show's own (here a missing light map) sets the text
// mode too: in a run with a window its line stands alone on a cleared
// screen, and no key is awaited.
TEST(StartupErrors, StandAloneOnAClearedScreenAndEndWithOne) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::ScratchDir data;
  fs::copy(test::KitData(), data.path(), fs::copy_options::recursive);
  fs::remove(data.file("data/light.raw"));
  Terminal terminal("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy '" + std::string(DEMO_BINARY) +
                    "' --no-setup -C '" + data.path() + "'");
  ASSERT_TRUE(terminal.started());
  EXPECT_EQ(terminal.ExitCode(), "1\n");
  const std::string screen = terminal.Screen();
  EXPECT_NE(screen.find("data\\light.raw: file not found"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Loading music"), std::string::npos) << "the screen is cleared:\n" << screen;
}

// The music starts only once every picture is loaded: while the last
// picture's error waits for a key, the audio device (SDL's disk driver) has
// played no music.
TEST(PictureErrors, NoMusicPlaysBeforeThePicturesAreLoaded) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::ScratchDir data, out;
  fs::copy(test::KitData(), data.path(), fs::copy_options::recursive);
  fs::remove(data.file("data/fade2.pcx"));
  Terminal terminal("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                    out.file("audio.raw") + "' '" + std::string(DEMO_BINARY) + "' --no-setup -C '" + data.path() + "'");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ScreenHas(".pcx file not found"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(terminal.Ended());
  std::vector<uint8_t> audio =
      fs::exists(out.file("audio.raw")) ? test::ReadFile(out.file("audio.raw")) : std::vector<uint8_t>{};
  size_t loud = std::count_if(audio.begin(), audio.end(), [](uint8_t b) { return b != 0 && b != 0xFF; });
  EXPECT_EQ(loud, 0u) << "of " << audio.size() << " bytes";
  terminal.Type("x");
  EXPECT_EQ(terminal.ExitCode(), "0\n");
}

// The music starts only once every mesh is loaded too: the meshes load in
// the graphics mode, and while the last one's open is held for a second and
// a half (a preloaded shim), the audio device (SDL's disk driver) plays only
// silence; that mesh is damaged, so the show then ends at its error.
TEST(MeshErrors, NoMusicPlaysBeforeTheMeshesAreLoaded) {
  if (!test::Have("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  test::ScratchDir data, out;
  fs::copy(test::KitData(), data.path(), fs::copy_options::recursive);
  test::WriteFile(data.file("data/keyb.asc"), std::string("this is no mesh\n"));
  std::string script = "SLOW_OPEN_SUFFIX=keyb.asc SLOW_OPEN_MS=1500 LD_PRELOAD='" + std::string(SLOW_OPEN_LIBRARY) +
                       "' ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 SDL_AUDIODRIVER=disk "
                       "SDL_DISKAUDIOFILE=" +
                       out.file("audio.raw") + " '" + DEMO_BINARY + "' -C '" + data.path() + "' --no-setup >" +
                       out.file("stdout") + " 2>" + out.file("stderr") + "\necho $? >" + out.file("rc") + "\n";
  test::RunResult run = test::Run(test::OnVirtualDisplay("640x480", script));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test::ReadText(out.file("rc")), "0\n") << test::ReadText(out.file("stderr"));
  EXPECT_NE(test::ReadText(out.file("stdout")).find("Allocated 14642240 bytes of memory,..\n"), std::string::npos);
  std::vector<uint8_t> audio = test::ReadFile(out.file("audio.raw"));
  ASSERT_GT(audio.size(), 44100u) << "the device ran while the mesh was held";
  size_t loud = std::count_if(audio.begin(), audio.end(), [](uint8_t b) { return b != 0 && b != 0xFF; });
  EXPECT_EQ(loud, 0u) << "of " << audio.size() << " bytes; stdout: " << test::ReadText(out.file("stdout"));
}

// A headless run never clears the terminal, whichever way it ends (the
// normal end, a keyboard abort, a picture error): what it printed stays on
// the screen with what stood there before it.
TEST(ShowEnd, AHeadlessRunNeverClearsTheTerminal) {
  if (!test::Have("tmux")) GTEST_SKIP() << "needs tmux";
  // Escape pressed in the last zoom is read at the Escape check after it.
  test::ScratchDir out, broken;
  ASSERT_EQ(
      test::Run({DEMO_BINARY, "--headless", "-C", test::FastKitData(), "--frame-log", out.file("log.tsv")}).exitCode,
      0);
  uint32_t lastZoom = 0;
  for (const test::LogLine& line : test::ReadFrameLog(out.file("log.tsv"))) {
    if (line.step == 17 && lastZoom == 0) lastZoom = line.tick;
  }
  ASSERT_NE(lastZoom, 0u);
  fs::copy(test::FastKitData(), broken.path(), fs::copy_options::recursive);
  fs::remove(broken.file("data/pic00003.pcx"));
  struct Case {
    const char* what;
    std::string data, keys;
  } cases[] = {
      {"normal end", test::FastKitData(), ""},
      {"keyboard abort at the first check", test::FastKitData(), " --keys 1:x"},
      {"Escape at the check after the last zoom", test::FastKitData(), " --keys " + std::to_string(lastZoom) + ":esc"},
      {"picture error", broken.path(), ""}};
  for (const Case& c : cases) {
    Terminal terminal("echo before the show; '" + std::string(DEMO_BINARY) + "' --headless -C '" + c.data + "'" +
                      c.keys);
    ASSERT_TRUE(terminal.started());
    EXPECT_EQ(terminal.ExitCode(120), "0\n") << c.what;
    const std::string screen = terminal.Screen();
    EXPECT_NE(screen.find("before the show\nUsing No Sound"), std::string::npos) << c.what << ":\n" << screen;
    EXPECT_NE(screen.find("Allocated 14642240 bytes of memory,.."), std::string::npos) << c.what << ":\n" << screen;
  }
}

// The picture keeps 4:3 in any window size: a wide window gets black bars
// left and right, a tall one above and below, and the picture fills the rest;
// so it does where a renderer scales it (as on a GPU; here SDL's software
// renderer, asked for by name).
TEST(Window, KeepsTheFourToThreeBoxInAnyWindowSize) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm";
  struct Case {
    const char* size;
    int w, h;        // the window
    int boxW, boxH;  // the picture in it
    const char* env;
    const char* options;
  } cases[] = {{"1000 600", 1000, 600, 800, 600, "", ""},
               {"600 700", 600, 700, 600, 450, "", ""},
               {"1000 600", 1000, 600, 800, 600, "SDL_RENDER_DRIVER=software", ""},
               // Pixel mode: no whole blocks of the pixel's shape fit, so a
               // 4:3 box as wide as a whole multiple of 320.
               {"1000 600", 1000, 600, 640, 480, "", "--scale pixel"},
               {"600 700", 600, 700, 320, 240, "SDL_RENDER_DRIVER=software", "--scale pixel"}};
  for (const Case& c : cases) {
    test::ScratchDir out;
    RunInWindow(out, "1024x768", c.options,
                std::string("xdotool windowmove --sync $wid 0 0 windowsize --sync $wid ") + c.size + "; sleep 1", false,
                c.env);
    Picture window = ReadPpm(out.file("window.ppm"));
    ASSERT_EQ(window.w, c.w) << c.size << c.env << ": " << test::ReadText(out.file("stderr"));
    ASSERT_EQ(window.h, c.h) << c.size << c.env;
    int x0 = (c.w - c.boxW) / 2, y0 = (c.h - c.boxH) / 2;
    int lit = 0, litOutside = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        bool inBox = x >= x0 && x < x0 + c.boxW && y >= y0 && y < y0 + c.boxH;
        if (!window.black(x, y)) ++(inBox ? lit : litOutside);
      }
    }
    EXPECT_EQ(litOutside, 0) << c.size << c.env << ": outside the 4:3 box the window is black";
    EXPECT_GT(DistinctColours(window, x0, y0, x0 + c.boxW, y0 + c.boxH), 16u) << c.size << c.env << ": a picture";
  }
}

// The window opens at the largest size the screen has room for among
// 1600x1200, 1280x960 and 960x720, and pixel mode keeps the picture's
// shape in it: at 1600x1200 every pixel a whole 5 by 6 block filling the
// window; at 1280x960 and 960x720 the 4:3 box is the whole window, every
// pixel as wide as a whole 4 or 3 columns; so it is where a renderer
// scales the picture (SDL's software renderer here).
TEST(Window, OpensWherePixelModeIsExactAndKeepsTheShape) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm";
  struct Case {
    const char* screen;
    int w, h;            // the window it opens
    int blockW, blockH;  // 0: rows of two heights
    const char* env;
  } cases[] = {{"1700x1300", 1600, 1200, 5, 6, ""},
               {"1280x1024", 1280, 960, 4, 0, ""},
               {"1024x768", 960, 720, 3, 0, ""},
               {"1024x768", 960, 720, 3, 0, "SDL_RENDER_DRIVER=software"}};
  for (const Case& c : cases) {
    test::ScratchDir out;
    RunInWindow(out, c.screen, "--scale pixel", "", false, c.env);
    Picture window = ReadPpm(out.file("window.ppm"));
    ASSERT_EQ(window.w, c.w) << c.screen << c.env << ": " << test::ReadText(out.file("stderr"));
    ASSERT_EQ(window.h, c.h) << c.screen << c.env;
    int broken = 0;
    for (int y = 0; y < c.h; y += std::max(1, c.blockH)) {
      for (int x = 0; x < c.w; x += c.blockW) {
        uint32_t colour = window.at(x, y);
        for (int dy = 0; dy < std::max(1, c.blockH); ++dy) {
          for (int dx = 0; dx < c.blockW; ++dx) broken += window.at(x + dx, y + dy) != colour;
        }
      }
    }
    EXPECT_EQ(broken, 0) << c.screen << c.env << ": every pixel a whole block " << c.blockW << " wide";
    EXPECT_GT(DistinctColours(window, 0, c.h / 4, c.w, c.h * 3 / 4), 16u) << c.screen << c.env << ": a picture";
    // The intro's picture reaches the top and the bottom of the screen: no bars.
    int firstLit = -1, lastLit = -1;
    for (int y = 0; y < c.h; ++y) {
      bool lit = false;
      for (int x = 0; x < c.w && !lit; ++x) lit = !window.black(x, y);
      if (lit && firstLit < 0) firstLit = y;
      if (lit) lastLit = y;
    }
    EXPECT_LT(firstLit, 12) << c.screen << c.env << ": the picture fills the window from the top";
    EXPECT_GE(lastLit, c.h - 12) << c.screen << c.env << ": to the bottom";
  }
}

// Ctrl+C pressed in the window ends the show at once as it does in the
// terminal, with exit code 130; a plain C is a key for the show's checks.
TEST(Window, CtrlCInTheWindowEndsTheShowAsInTheTerminal) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm";
  struct Case {
    const char* keys;
    const char* code;
  } cases[] = {{"ctrl+c", "130\n"}, {"c", "143\n"}};
  for (const Case& c : cases) {
    test::ScratchDir out;
    RunInWindow(out, "1024x768", "", std::string("xdotool windowfocus --sync $wid key ") + c.keys + "; sleep 1");
    EXPECT_EQ(test::ReadText(out.file("rc")), c.code) << c.keys << ": " << test::ReadText(out.file("stderr"));
  }
}

// The three modes in a 960x720 window, where the 4:3 box is the whole window.
// Sharp (the default) takes 3 by 3 blocks (960x600) and scales them linearly
// to 720 rows: across, every pixel is still a crisp run of three; down, the
// seams between blocks are blended, so it shows colours that pixel mode's
// nearest pixels do not.  Smooth scales the 320 columns linearly to 960, so
// the runs of three are blended too.
TEST(Window, SharpAndSmoothScaleLinearlyToTheBox) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm";
  struct Result {
    size_t colours = 0;
    double blendedRuns = 0;  // the share of the picture's runs of three columns not of one colour
  };
  auto look = [](const char* options) {
    test::ScratchDir out;
    RunInWindow(out, "1024x768", options, "");
    Picture window = ReadPpm(out.file("window.ppm"));
    Result result;
    EXPECT_EQ(window.w, 960) << options << ": " << test::ReadText(out.file("stderr"));
    EXPECT_EQ(window.h, 720) << options;
    if (window.w != 960 || window.h != 720) return result;
    result.colours = DistinctColours(window, 0, 0, window.w, window.h);
    int runs = 0, blended = 0;
    for (int y = 0; y < window.h; ++y) {
      for (int x = 0; x < window.w; x += 3) {
        uint32_t colour = window.at(x, y);
        if (colour == 0 && window.at(x + 1, y) == 0 && window.at(x + 2, y) == 0) continue;  // the bars, or black
        ++runs;
        blended += window.at(x + 1, y) != colour || window.at(x + 2, y) != colour;
      }
    }
    result.blendedRuns = runs ? static_cast<double>(blended) / runs : 0;
    return result;
  };
  const Result pixel = look("--scale pixel"), sharp = look(""), smooth = look("--scale smooth");
  EXPECT_EQ(sharp.blendedRuns, 0) << "sharp keeps each pixel a whole run of three columns";
  EXPECT_GT(sharp.colours, pixel.colours) << "sharp blends the rows at the seams between blocks";
  EXPECT_GT(smooth.blendedRuns, 0.05) << "smooth blends across as well";
  EXPECT_GT(smooth.colours, pixel.colours);
}

// The window's title names the program and the data directory it shows, and
// reads right where a window manager reads it: the UTF-8 _NET_WM_NAME as
// given, and WM_NAME (Latin-1 by X's definition) with a dash for the dash
// and the directory's accented letter as that letter.  The test reads the
// properties through xprop in a UTF-8 locale, which decodes each by its
// type, under openbox.
TEST(Window, TitleReadsRightInUtf8AndLatin1) {
  if (!HaveWindowTools() || !test::Have("xprop") || !test::Have("openbox"))
    GTEST_SKIP() << "needs Xvfb, xdotool, xwd, xwdtopnm, xprop and openbox";
  test::ScratchDir out;
  const std::string data = out.file("donn\u00e9es");
  fs::create_directory_symlink(test::KitData(), data);
  RunInWindow(out, "1024x768", "-C '" + data + "'",
              "LC_ALL=C.UTF-8 xprop -id $wid WM_NAME _NET_WM_NAME >" + out.file("title"), true);
  EXPECT_EQ(test::ReadText(out.file("title")), "WM_NAME(STRING) = \"demo - " + data +
                                                   "\"\n"
                                                   "_NET_WM_NAME(UTF8_STRING) = \"demo \u2014 " +
                                                   data + "\"\n")
      << test::ReadText(out.file("stderr"));
}

// The pointer is hidden over the picture (near the middle of the screen) and
// shown again beside the window.
TEST(Window, HidesThePointerOverThePicture) {
#ifndef CURSOR_PROBE
  GTEST_SKIP() << "needs the XFIXES headers for the pointer probe";
#else
  if (!HaveWindowTools()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm";
  test::ScratchDir out;
  RunInWindow(out, "1024x768", "",
              "xdotool mousemove --sync 500 380; sleep 0.3; '" + std::string(CURSOR_PROBE) + "' >" + out.file("over") +
                  "\n" + "xdotool mousemove --sync 1020 764; sleep 0.3; '" + CURSOR_PROBE + "' >" + out.file("beside") +
                  "\n");
  EXPECT_EQ(test::ReadText(out.file("over")), "pointer hidden\n") << test::ReadText(out.file("stderr"));
  EXPECT_EQ(test::ReadText(out.file("beside")), "pointer shown\n") << "the probe sees a pointer that is there";
#endif
}

// --fullscreen starts in fullscreen (a window manager puts it there): the
// window covers the screen and the picture keeps its 4:3 box, black bars at
// the sides of a wide screen; Alt+Enter goes back to the window, and F11
// to fullscreen again.
TEST(Window, FullscreenStartCoversTheScreenAt4To3) {
  if (!HaveWindowTools() || !test::Have("openbox")) GTEST_SKIP() << "needs Xvfb, xdotool, xwd, xwdtopnm and openbox";
  test::ScratchDir out;
  RunInWindow(out, "1280x800", "--fullscreen",
              "xwd -silent -id $wid | xwdtopnm >" + out.file("full.ppm") +
                  " 2>/dev/null\n"
                  "xdotool windowfocus --sync $wid key alt+Return; sleep 1\n"
                  "xwd -silent -id $wid | xwdtopnm >" +
                  out.file("windowed.ppm") +
                  " 2>/dev/null\n"
                  "xdotool windowfocus --sync $wid key F11; sleep 1",
              true);
  Picture full = ReadPpm(out.file("full.ppm"));
  ASSERT_EQ(full.w, 1280) << test::ReadText(out.file("stderr"));
  ASSERT_EQ(full.h, 800);
  const int boxW = 1066, x0 = (1280 - boxW) / 2;
  int litBars = 0;
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < x0 - 1; ++x) litBars += !full.black(x, y) + !full.black(1279 - x, y);
  }
  EXPECT_EQ(litBars, 0) << "black bars left and right of the 4:3 picture";
  EXPECT_GT(DistinctColours(full, x0, 0, x0 + boxW, 800), 16u);
  Picture windowed = ReadPpm(out.file("windowed.ppm"));
  EXPECT_EQ(windowed.w, 960) << "Alt+Enter leaves fullscreen";
  EXPECT_EQ(windowed.h, 720);
  Picture again = ReadPpm(out.file("window.ppm"));
  EXPECT_EQ(again.w, 1280) << "F11 goes to fullscreen";
  EXPECT_EQ(again.h, 800);
}

// A lost display ends the run in order, whichever way it goes: the window
// destroyed by another client, the connection killed, or the X server gone,
// with a window manager (openbox) and without one.  "demo: lost the
// display", exit code 1 within a second, no abort, the terminal as it was.
// The bound on how long the run takes to end; ThreadSanitizer's
// instrumented program needs longer to wind down its threads and exit.
#if defined(__SANITIZE_THREAD__)
constexpr int kLostDisplayEndMs = 3000;
#else
constexpr int kLostDisplayEndMs = 1000;
#endif

TEST(Window, ALostDisplayEndsTheRunInOrder) {
  if (!test::Have("Xvfb") || !test::Have("xdotool") || !test::Have("tmux") || !test::Have("openbox"))
    GTEST_SKIP() << "needs Xvfb, xdotool, tmux and openbox";
  struct Case {
    const char* how;
    const char* act;
  } cases[] = {
      {"window closed", "xdotool search --name '^demo ' windowclose"},
      {"connection killed", "xdotool search --name '^demo ' windowkill"},
      {"server gone", "kill $xvfb"},
  };
  for (bool windowManager : {false, true}) {
    for (const Case& c : cases) {
      const std::string how = std::string(c.how) + (windowManager ? " under openbox" : " without a window manager");
      test::ScratchDir out;
      test::WriteFile(
          out.file("run.sh"),
          "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>" + out.file("display") +
              " 2>/dev/null & xvfb=$!\n"
              "while [ ! -s " +
              out.file("display") +
              " ]; do sleep 0.1; done\n"
              "export DISPLAY=:$(cat " +
              out.file("display") + ")\n" + (windowManager ? "openbox >/dev/null 2>&1 & sleep 1\n" : "") + "stty -a >" +
              out.file("stty-before") +
              "\n"
              "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy '" +
              DEMO_BINARY + "' -C '" + test::KitData() + "' --no-setup </dev/tty >/dev/null 2>" + out.file("stderr") +
              " & pid=$!\n"
              "for i in $(seq 600); do xdotool search --onlyvisible --name '^demo ' >/dev/null 2>&1 && break;"
              " kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
              "sleep 1\n"
              "start=$(date +%s%N)\n" +
              std::string(c.act) +
              "\n"
              "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
              "echo $((($(date +%s%N) - start) / 1000000)) >" +
              out.file("ms") +
              "\n"
              "kill -9 $pid 2>/dev/null; wait $pid; echo $? >" +
              out.file("code") +
              "\n"
              "stty -a >" +
              out.file("stty-after") +
              "\n"
              "kill $xvfb 2>/dev/null; wait $xvfb\n");
      Terminal terminal("sh " + out.file("run.sh"));
      ASSERT_TRUE(terminal.started());
      EXPECT_EQ(terminal.ExitCode(30), "0\n") << how;
      EXPECT_EQ(test::ReadText(out.file("code")), "1\n") << how << ": " << test::ReadText(out.file("stderr"));
      EXPECT_LT(std::atoi(test::ReadText(out.file("ms")).c_str()), kLostDisplayEndMs) << how << ": ended in time";
      EXPECT_EQ(test::ReadText(out.file("stderr")), "demo: lost the display\n") << how;
      EXPECT_FALSE(test::ReadText(out.file("stty-before")).empty());
      EXPECT_EQ(test::ReadText(out.file("stty-after")), test::ReadText(out.file("stty-before"))) << how;
    }
  }
}

// Without a display the window's error says how to watch the show anyway,
// and no library adds its own complaints (outside a desktop session there
// is no XDG_RUNTIME_DIR either): every line on the error stream is ours.  A
// Wayland display named relative to a runtime directory that is not set (or
// not absolute) cannot be reached: the Wayland library would print "error:
// XDG_RUNTIME_DIR is invalid or not set in the environment." itself.
TEST(Window, WithoutADisplaySaysHowToWatchAnyway) {
  struct Case {
    std::vector<std::string> env;  // set after DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR are unset
    const char* said;
  } cases[] = {
      {{}, "demo: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n"},
      {{"WAYLAND_DISPLAY=wayland-0"},
       "demo: cannot open a window: no display could be reached (WAYLAND_DISPLAY=wayland-0 needs XDG_RUNTIME_DIR)\n"},
      {{"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=relative/run"},
       "demo: cannot open a window: no display could be reached (WAYLAND_DISPLAY=wayland-0 needs XDG_RUNTIME_DIR)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "XDG_RUNTIME_DIR"};
    argv.insert(argv.end(), c.env.begin(), c.env.end());
    for (const char* arg : {"SDL_AUDIODRIVER=dummy", DEMO_BINARY, "-C"}) argv.push_back(arg);
    argv.push_back(test::KitData());
    argv.push_back("--no-setup");
    test::RunResult run = test::Run(argv);
    const std::string env = c.env.empty() ? "no display named" : c.env.front();
    EXPECT_EQ(run.exitCode, 1) << env;
    for (size_t line = 0; line < run.err.size(); line = run.err.find('\n', line) + 1) {
      EXPECT_EQ(run.err.compare(line, 6, "demo: "), 0) << env << ": " << run.err;
      if (run.err.find('\n', line) == std::string::npos) break;
    }
    EXPECT_NE(run.err.find(c.said), std::string::npos) << env << ": " << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << env << ": " << run.err;
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << env << ": " << run.err;
  }
}

// When no audio output opens, the audio libraries' own probe reports stay
// off the error stream; one line of ours says why the show plays silently.
TEST(AudioProbe, NoSoundIsExplainedInOneLineOfOurOwn) {
  // ALSA with a card that does not exist: its library complains at length.
  test::RunResult run = test::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=alsa",
                                   "ALSA_CARD=97", DEMO_BINARY, "-C", test::KitData(), "--no-setup"});
  EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("demo: no audio output could be opened ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("): playing without sound\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("demo:"), std::string::npos) << "our messages go to the error stream only";
}
