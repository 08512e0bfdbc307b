// The real-time backends: the tick thread behind PLT_WaitTick and the window
// (run only where a display is available).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/vga.h"

namespace {

// The window tests need an X display; without one they get a virtual server
// of their own for the run (the death tests' children inherit it).
class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("DISPLAY") || access("/usr/bin/Xvfb", X_OK) != 0) return;
    // Servers started at the same moment by parallel test processes may race
    // for one display number; the loser ends at once and is tried again.
    for (int attempt = 0; attempt < 5 && !std::getenv("DISPLAY"); ++attempt) Start();
  }
  void TearDown() override {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }

 private:
  void Start() {
    int ready[2];
    if (pipe(ready) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      close(ready[0]);
      freopen("/dev/null", "w", stderr);
      std::string fd = std::to_string(ready[1]);
      // -noreset: a server resets when its last client leaves and refuses
      // connections meanwhile, which a window opened again would meet.
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The server writes the number and then a newline, in two writes, and
    // dies if the pipe is closed before the second: read up to the newline.
    char number[16] = {};
    ssize_t got = 0;
    while (server_ > 0 && got < static_cast<ssize_t>(sizeof number) - 1 && !std::strchr(number, '\n')) {
      ssize_t part = read(ready[0], number + got, sizeof number - 1 - static_cast<size_t>(got));
      if (part < 0 && errno == EINTR) continue;
      if (part <= 0) break;
      got += part;
    }
    close(ready[0]);
    if (got > 0 && std::strchr(number, '\n')) {
      setenv("DISPLAY", (":" + std::string(number, strcspn(number, "\n"))).c_str(), 1);
    } else if (server_ > 0) {
      waitpid(server_, nullptr, 0);
      server_ = -1;
    }
  }

  pid_t server_ = -1;
};
const ::testing::Environment* const kVirtualDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

std::atomic<int> routineCalls{0};
void CountRoutine() { routineCalls.fetch_add(1); }

PlatformOptions RealOptions() {
  PlatformOptions options;
  options.noSetup = true;
  return options;
}

TEST(PLT_WaitTick, ReturnsOnlyAfterTheTickRoutinesRan) {
  PLT_Init(RealOptions());
  routineCalls = 0;
  ASSERT_EQ(SND_SyncToRefresh(14285, CountRoutine, nullptr, CountRoutine), kSndOk);
  for (int wait = 1; wait <= 3; ++wait) {
    int before = routineCalls.load();
    PLT_WaitTick();
    // Both registered slots run once per tick, before the waiters wake.
    EXPECT_GE(routineCalls.load(), before + 2) << "wait " << wait;
    EXPECT_EQ(routineCalls.load() % 2, 0) << "wait " << wait;
  }
  SND_Close();
  int stopped = routineCalls.load();
  PLT_WaitTick();  // no tick any more: a refresh's worth of sleep
  EXPECT_EQ(routineCalls.load(), stopped);
}

void ReportQuit(int code) {
  std::fprintf(stderr, "quit %d\n", code);
  std::fflush(stderr);
  std::_Exit(3);
}

// Opens the window, uploads a palette, presents frames, then asks for a quit
// that the next present hands to the quit handler.
void PresentThenQuit() {
  PLT_Init(RealOptions());
  PLT_SetQuitHandler(ReportQuit);
  SND_SyncToRefresh(14285, CountRoutine, nullptr, nullptr);
  VGA_SetMode(kModeGraphics);
  if (!VGA_InGraphicsMode()) std::_Exit(8);
  static uint8_t frame[kFrameBytes];
  static uint8_t palette[kPaletteBytes];
  for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i % 64);
  VGA_SetPalette(palette);
  for (int n = 0; n < 10; ++n) {
    for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i + n);
    VGA_Present(frame);
  }
  VGA_Fill(3);
  KEY_Waiting();
  PLT_RequestQuit(0);
  VGA_Present(frame);
  std::_Exit(9);
}

void SwitchModes() {
  PLT_Init(RealOptions());
  VGA_SetMode(kModeGraphics);
  VGA_Fill(1);
  VGA_SetMode(kModeText);
  std::fprintf(stderr, "graphics %d\n", VGA_InGraphicsMode() ? 1 : 0);
  VGA_SetMode(kModeGraphics);  // and opens again
  std::fprintf(stderr, "graphics %d\n", VGA_InGraphicsMode() ? 1 : 0);
  PLT_Shutdown();
  std::exit(0);
}

uint8_t shotFrame[kFrameBytes];
uint8_t shotPalette[kPaletteBytes];
int shots = 0;

void RecordShot(const uint8_t* pixels, const uint8_t* dac) {
  ++shots;
  bool samePixels = std::memcmp(pixels, shotFrame, kFrameBytes) == 0;
  bool sameDac = true;
  for (int i = 0; i < kPaletteBytes; ++i) sameDac = sameDac && dac[i] == (shotPalette[i] & 63);
  std::fprintf(stderr, "shot pixels %d dac %d\n", samePixels ? 1 : 0, sameDac ? 1 : 0);
}

// Waits for this process's window, gives it a moment to show what was
// presented, and presses `key` in it; false when xdotool fails.
bool PressInOurWindow(const char* key) {
  char command[200];
  std::snprintf(command, sizeof command,
                "xdotool search --sync --onlyvisible --pid %d --name ^demo windowfocus --sync >/dev/null",
                static_cast<int>(getpid()));
  if (std::system(command) != 0) return false;
  usleep(300000);
  std::snprintf(command, sizeof command, "xdotool search --onlyvisible --pid %d --name ^demo key %s",
                static_cast<int>(getpid()), key);
  return std::system(command) == 0;
}

// F12 (or PrintScreen) in the window hands the picture on screen to the
// screenshot handler at the show's next present, and is not a key the show
// can read.
void ScreenshotOnKey(const char* key) {
  PLT_Init(RealOptions());
  PLT_SetScreenshotHandler(RecordShot);
  SND_SyncToRefresh(14285, CountRoutine, nullptr, nullptr);
  VGA_SetMode(kModeGraphics);
  for (int i = 0; i < kPaletteBytes; ++i) shotPalette[i] = static_cast<uint8_t>(i * 7);  // bits above the six dropped
  for (int i = 0; i < kFrameBytes; ++i) shotFrame[i] = static_cast<uint8_t>(i * 13 + i / kScreenWidth);
  VGA_SetPalette(shotPalette);
  VGA_Present(shotFrame);
  if (!PressInOurWindow(key)) std::_Exit(7);
  for (int n = 0; n < 700 && shots == 0; ++n) VGA_Present(shotFrame);
  for (int n = 0; n < 20; ++n) VGA_Present(shotFrame);
  std::fprintf(stderr, "shots %d keys %d\n", shots, KEY_Waiting() ? 1 : 0);
  PLT_Shutdown();
  std::_Exit(0);
}

// The two states of a tick half done: the picture on screen under its own
// palette, and the next picture's palette uploaded with that picture still
// to come.
uint8_t onScreenFrame[kFrameBytes], onScreenPalette[kPaletteBytes];
uint8_t nextFrame[kFrameBytes], nextPalette[kPaletteBytes];

void RecordHalfTickShot(const uint8_t* pixels, const uint8_t* dac) {
  ++shots;
  std::fprintf(stderr, "shot picture %d palette %d\n", std::memcmp(pixels, onScreenFrame, kFrameBytes) == 0 ? 1 : 0,
               std::memcmp(dac, onScreenPalette, kPaletteBytes) == 0 ? 1 : 0);
}

// F12 pressed while a picture is on screen; before the show's next present
// it uploads the next picture's palette.  The screenshot is the picture the
// viewer saw under its own palette, not display memory under the palette of
// a picture that was never shown with it.
void ScreenshotOfThePictureOnScreen() {
  PLT_Init(RealOptions());
  PLT_SetScreenshotHandler(RecordHalfTickShot);
  SND_SyncToRefresh(14285, CountRoutine, nullptr, nullptr);
  VGA_SetMode(kModeGraphics);
  for (int i = 0; i < kPaletteBytes; ++i) {
    onScreenPalette[i] = static_cast<uint8_t>(i % 64);
    nextPalette[i] = static_cast<uint8_t>(63 - i % 64);
  }
  for (int i = 0; i < kFrameBytes; ++i) {
    onScreenFrame[i] = static_cast<uint8_t>(i * 13 + i / kScreenWidth);
    nextFrame[i] = static_cast<uint8_t>(i * 7);
  }
  VGA_SetPalette(onScreenPalette);
  VGA_Present(onScreenFrame);
  if (!PressInOurWindow("F12")) std::_Exit(7);
  for (int n = 0; n < 500 && !PLT_ScreenshotPending(); ++n) usleep(10000);
  VGA_SetPalette(nextPalette);  // no present since the key: the request still waits
  VGA_Present(nextFrame);
  std::fprintf(stderr, "shots %d\n", shots);
  PLT_Shutdown();
  std::_Exit(0);
}

// Counts the pixels of the X screen that show the colour (r, g, b), read back
// with xwd (a TrueColor dump of 3 or 4 bytes a pixel); -1 when it cannot be read.
int CountScreenPixels(uint8_t r, uint8_t g, uint8_t b) {
  char path[] = "/tmp/demo-screen-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  close(fd);
  std::string command = std::string("xwd -root -silent >") + path;
  std::vector<uint8_t> dump;
  if (std::system(command.c_str()) == 0) {
    if (std::FILE* file = std::fopen(path, "rb")) {
      uint8_t block[65536];
      size_t got;
      while ((got = std::fread(block, 1, sizeof block, file)) > 0) dump.insert(dump.end(), block, block + got);
      std::fclose(file);
    }
  }
  std::remove(path);
  auto field = [&](int i) {
    const uint8_t* p = dump.data() + 4 * i;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  if (dump.size() < 100) return -1;
  const uint32_t width = field(4), height = field(5), lsbFirst = field(7) == 0, stride = field(12);
  const uint32_t bytes = field(11) / 8;  // 3 or 4 bytes a pixel
  if (bytes < 3 || bytes > 4 || static_cast<uint64_t>(width) * bytes > stride) return -1;
  const size_t start = field(0) + static_cast<size_t>(field(19)) * 12;
  if (dump.size() < start + static_cast<size_t>(stride) * height) return -1;
  int count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = dump.data() + start + static_cast<size_t>(y) * stride + bytes * x;
      // The low three bytes of the pixel value are blue, green and red.
      const uint8_t* low = lsbFirst ? p : p + bytes - 3;
      const uint8_t pb = lsbFirst ? low[0] : low[2], pg = low[1], pr = lsbFirst ? low[2] : low[0];
      count += pr == r && pg == g && pb == b;
    }
  }
  return count;
}

// A palette upload alone recolours the picture already in the window: a
// frame of one colour index is presented under red, then the palette turns
// that index green with no present after it.
void RecolourWithoutPresent() {
  PLT_Init(RealOptions());
  SND_SyncToRefresh(14285, CountRoutine, nullptr, nullptr);
  VGA_SetMode(kModeGraphics);
  static uint8_t frame[kFrameBytes];
  static uint8_t palette[kPaletteBytes];
  std::memset(frame, 5, sizeof frame);
  palette[3 * 5] = 63;
  VGA_SetPalette(palette);
  VGA_Present(frame);
  char command[160];
  std::snprintf(command, sizeof command, "xdotool search --sync --onlyvisible --pid %d --name ^demo >/dev/null",
                static_cast<int>(getpid()));
  if (std::system(command) != 0) std::_Exit(7);
  usleep(500000);
  const int redBefore = CountScreenPixels(255, 0, 0);
  palette[3 * 5] = 0;
  palette[3 * 5 + 1] = 63;
  VGA_SetPalette(palette);
  usleep(500000);
  const int red = CountScreenPixels(255, 0, 0), green = CountScreenPixels(0, 255, 0);
  std::fprintf(stderr, "red shown %d, then red %d and green %d\n", redBefore > 100000, red, green > 100000);
  PLT_Shutdown();
  std::_Exit(0);
}

TEST(WIN_WindowDeathTest, PaletteUploadAloneRecoloursThePictureInTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (std::system("command -v xdotool >/dev/null && command -v xwd >/dev/null") != 0)
    GTEST_SKIP() << "needs xdotool and xwd";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RecolourWithoutPresent(), ::testing::ExitedWithCode(0), "^red shown 1, then red 0 and green 1\n$");
}

TEST(WIN_WindowDeathTest, ScreenshotKeyHandsThePictureOnScreenToTheHandler) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* key : {"F12", "Print"}) {
    EXPECT_EXIT(ScreenshotOnKey(key), ::testing::ExitedWithCode(0), "^shot pixels 1 dac 1\nshots 1 keys 0\n$") << key;
  }
}

TEST(WIN_WindowDeathTest, ScreenshotIsThePictureOnScreenNotAHalfDoneTick) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ScreenshotOfThePictureOnScreen(), ::testing::ExitedWithCode(0), "^shot picture 1 palette 1\nshots 1\n$");
}

TEST(WIN_WindowDeathTest, OpensPresentsAndQuitsAtTheNextPresent) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PresentThenQuit(), ::testing::ExitedWithCode(3), "^quit 0\n$");
}

TEST(WIN_WindowDeathTest, ReturnsToTextModeAndOpensAgain) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SwitchModes(), ::testing::ExitedWithCode(0), "graphics 0\ngraphics 1\n");
}

}  // namespace
