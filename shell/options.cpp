// The command line of the show.  With no option at all the program behaves
// as it always did; everything here is an extension around that default.
#include "shell/options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

static const char kUsage[] =
    "Usage: demo [options]\n"
    "Plays the show: the music and its scenes, in a window with sound.\n"
    "\n"
    "Options:\n"
    "  -C DIR              change to DIR first (where SAD.XM and data/ are)\n"
    "  --no-setup          skip the sound set-up screen\n"
    "  --pace refresh|free at most one frame per display refresh (default),\n"
    "                      or draw as fast as the machine allows\n"
    "  --headless          no window and no audio device: a virtual clock,\n"
    "                      the same frames and audio on every run\n"
    "  --fullscreen        start the window fullscreen\n"
    "  --scale sharp|pixel|smooth\n"
    "                      the window's picture at 4:3: whole-pixel blocks softened\n"
    "                      only at their seams (default), whole blocks with black\n"
    "                      borders, or one smooth scaling\n"
    "  --help, --version\n"
    "\n"
    "Options of headless mode (paths are relative to where demo was started):\n"
    "  --frame-log FILE    one tab-separated line per refresh tick:\n"
    "                      tick position row step frame_crc dac_crc\n"
    "  --frames DIR        the displayed picture as tick-NNNNNN.png\n"
    "  --frame-every N     only every Nth tick (default 1)\n"
    "  --audio-out FILE    the rendered music as a WAV file\n"
    "  --keys TICK:KEY,... key presses at given ticks (KEY: a character,\n"
    "                      esc, enter or space)\n"
    "\n"
    "Keys during the show: any key ends it at four points between scenes,\n"
    "Esc at two more; Alt+Enter or F11 toggles fullscreen; F12 or PrintScreen\n"
    "takes a screenshot.\n";

static bool Fail(const char* message, std::string_view detail, int* exitCode) {
  std::fprintf(stderr, "demo: %s%.*s\nTry 'demo --help'.\n", message, static_cast<int>(detail.size()),
               detail.data());
  *exitCode = 2;
  return false;
}

static int KeyCode(std::string_view key) {
  if (key == "esc") return 27;
  if (key == "enter") return 13;
  if (key == "space") return 32;
  if (key.size() == 1) return static_cast<unsigned char>(key[0]);
  return -1;
}

// "TICK:KEY,TICK:KEY,..."
static bool ParseKeys(std::string_view list, std::vector<ScheduledKey>* keys) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    size_t colon = item.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string tick(item.substr(0, colon));
    char* end = nullptr;
    unsigned long value = std::strtoul(tick.c_str(), &end, 10);
    int code = KeyCode(item.substr(colon + 1));
    if (*end != '\0' || value > 0xFFFFFFFFul || code < 0) return false;
    keys->push_back({static_cast<uint32_t>(value), code});
  }
  return true;
}

static std::string Absolute(const char* path) { return std::filesystem::absolute(path).string(); }

bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode) {
  *exitCode = 0;
  bool headlessOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool hasValue = i + 1 < argc;
    auto value = [&]() { return argv[++i]; };
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return false;
    } else if (arg == "--version") {
      std::puts("demo 1.0");
      return false;
    } else if (arg == "--no-setup") {
      options->platform.noSetup = true;
    } else if (arg == "--headless") {
      options->platform.headless = true;
    } else if (arg == "--fullscreen") {
      options->platform.fullscreen = true;
    } else if (!hasValue && (arg == "-C" || arg == "--pace" || arg == "--frame-log" || arg == "--frames" ||
                             arg == "--frame-every" || arg == "--audio-out" || arg == "--keys" ||
                             arg == "--scale")) {
      return Fail("missing value for ", arg, exitCode);
    } else if (arg == "-C") {
      options->directory = value();
    } else if (arg == "--pace") {
      std::string_view pace = value();
      if (pace == "refresh") {
        options->platform.pace = Pace::Refresh;
      } else if (pace == "free") {
        options->platform.pace = Pace::Free;
      } else {
        return Fail("--pace takes refresh or free, not ", pace, exitCode);
      }
    } else if (arg == "--scale") {
      std::string_view scale = value();
      if (scale == "sharp") {
        options->platform.scale = ScaleMode::Sharp;
      } else if (scale == "pixel") {
        options->platform.scale = ScaleMode::Pixel;
      } else if (scale == "smooth") {
        options->platform.scale = ScaleMode::Smooth;
      } else {
        return Fail("--scale takes sharp, pixel or smooth, not ", scale, exitCode);
      }
    } else if (arg == "--frame-log") {
      options->frameLog = Absolute(value());
      headlessOnly = true;
    } else if (arg == "--frames") {
      options->framesDir = Absolute(value());
      headlessOnly = true;
    } else if (arg == "--frame-every") {
      char* end = nullptr;
      long every = std::strtol(argv[i + 1], &end, 10);
      if (*end != '\0' || every < 1 || every > 1000000) return Fail("bad --frame-every value ", value(), exitCode);
      options->frameEvery = static_cast<int>(every);
      ++i;
      headlessOnly = true;
    } else if (arg == "--audio-out") {
      options->platform.audioOut = Absolute(value());
      headlessOnly = true;
    } else if (arg == "--keys") {
      const char* list = value();
      if (!ParseKeys(list, &options->platform.keys)) return Fail("bad --keys list ", list, exitCode);
      headlessOnly = true;
    } else {
      return Fail("unknown option ", arg, exitCode);
    }
  }
  // The window says whose data it shows.
  options->platform.windowTitle =
      "demo \u2014 " + Absolute(options->directory.empty() ? "." : options->directory.c_str());
  if (headlessOnly && !options->platform.headless) {
    return Fail("--frame-log, --frames, --frame-every, --audio-out and --keys need --headless", "", exitCode);
  }
  return true;
}
