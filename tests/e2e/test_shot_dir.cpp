// Where screenshots go: the directory --shot-dir names, else demo/ in the
// pictures directory the user's xdg-user-dirs set names, else where the
// program was started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "capture/screenshot.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope, and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(SHOT_ChooseDirectory, FollowsTheOptionThenThePicturesDirectoryThenTheStart) {
  if (!test::Have("xdg-user-dir")) GTEST_SKIP() << "needs xdg-user-dir (xdg-user-dirs)";
  struct Case {
    const char* config;    // the user-dirs.dirs line for pictures, or null for none
    bool makePictures;     // whether that directory exists
    const char* shotDir;   // --shot-dir, relative to the scratch directory; empty: not given
    const char* expected;  // relative to the scratch directory
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, "", "home/Bilder/demo"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, "mine", "mine"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", false, "", "start"},  // named but not there
      {"XDG_PICTURES_DIR=\"$HOME/\"", true, "", "start"},         // the home directory itself
      {nullptr, false, "", "start"},                              // not set: xdg-user-dir says $HOME
      {nullptr, false, "mine", "mine"},
  };
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    const std::string home = scratch.file("home"), config = scratch.file("config");
    fs::create_directories(home);
    fs::create_directories(config);
    if (c.config) test::WriteFile(config + "/user-dirs.dirs", std::string(c.config) + "\n");
    if (c.makePictures) fs::create_directories(home + "/Bilder");
    ScopedEnv homeEnv("HOME", home), configEnv("XDG_CONFIG_HOME", config), picturesEnv("XDG_PICTURES_DIR", "");
    const std::string shotDir = c.shotDir[0] ? scratch.file(c.shotDir) : "";
    EXPECT_EQ(SHOT_ChooseDirectory(shotDir, scratch.file("start")), scratch.file(c.expected))
        << (c.config ? c.config : "no pictures directory") << ", --shot-dir '" << c.shotDir << "'";
  }
}

// In a real window F12 puts both files in demo/ of the pictures directory,
// which it makes for them, and names them on stderr.
TEST(Screenshot, F12WritesIntoThePicturesDirectory) {
  if (!test::Have("Xvfb") || !test::Have("xdotool") || !test::Have("xdg-user-dir")) {
    GTEST_SKIP() << "needs Xvfb, xdotool and xdg-user-dir";
  }
  test::ScratchDir out;
  fs::create_directories(out.file("home/Pictures"));
  fs::create_directories(out.file("config"));
  test::WriteFile(out.file("config/user-dirs.dirs"), std::string("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"));
  const std::string shot = out.file("home/Pictures/demo/demo-0001-4x3.png");
  std::string script = "cd '" + out.path() + "' && HOME='" + out.file("home") + "' XDG_CONFIG_HOME='" +
                       out.file("config") + "' ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy '" + DEMO_BINARY +
                       "' -C '" + test::FastKitData() +
                       "' --no-setup >/dev/null 2>stderr & pid=$!\n"
                       "for i in $(seq 600); do wid=$(xdotool search --onlyvisible --name '^demo ' 2>/dev/null | "
                       "head -1); [ -n \"$wid\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                       "sleep 1\n"
                       "xdotool windowfocus --sync $wid key F12\n"
                       "for i in $(seq 600); do [ -f '" +
                       shot +
                       "' ] && break; sleep 0.1; done\n"
                       "sleep 0.3; kill $pid; wait $pid\n";
  test::RunResult run = test::Run(test::OnVirtualDisplay("1024x768", script));
  const std::string err = test::ReadText(out.file("stderr"));
  const std::string plain = out.file("home/Pictures/demo/demo-0001.png");
  EXPECT_NE(err.find("demo: screenshot " + plain + " and " + shot), std::string::npos) << err << run.err;
  EXPECT_TRUE(fs::is_regular_file(plain));
  EXPECT_FALSE(fs::exists(out.file("demo-0001.png"))) << "not in the directory it was started from";
}
