// The command line of the show.  With no option at all the program behaves
// as it always did; everything here is an extension around that default.
#include "shell/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "scenes/timeline.h"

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
    "  --from NAME|TICK    begin at a scene (names below) or a tick: the show\n"
    "                      runs its exact course up to there unseen and unheard,\n"
    "                      then goes on in real time (or is recorded, headless)\n"
    "  -h, --help, --version\n"
    "\n"
    "Options of headless mode (paths are relative to where demo was started):\n"
    "  --frame-log FILE    one tab-separated line per refresh tick:\n"
    "                      tick position row step frame_crc dac_crc\n"
    "  --frames DIR        the displayed picture as tick-NNNNNN.png\n"
    "  --frame-every N     only every Nth tick (default 1)\n"
    "  --audio-out FILE    the rendered music as a WAV file\n"
    "  --keys TICK:KEY,... key presses at given ticks (KEY: a character,\n"
    "                      esc, enter or space)\n"
    "  --video-out FILE    the show with its music as one video file: .mkv\n"
    "                      (lossless FFV1 and FLAC), .mp4 (H.264 and AAC) or\n"
    "                      .webm (VP9 and Opus)\n"
    "  --video-size WxH    its picture size (default 1440x1080, sharp 4:3)\n"
    "  --video-fps 70|60   one frame per tick (70, the default), or at 60 the\n"
    "                      latest tick at each frame's time\n"
    "  --video-quality low|medium|high\n"
    "                      .mp4 and .webm: a smaller file, the default, or a\n"
    "                      larger one closer to the lossless picture\n"
    "  --to NAME|TICK      end just before that scene or tick (with --from:\n"
    "                      record only that window of the show)\n"
    "\n"
    "Options taking a value also take it as --option=VALUE.\n"
    "\n"
    "Keys during the show: any key ends it at four points between scenes,\n"
    "Esc at two more; Alt+Enter or F11 toggles fullscreen; F12 or PrintScreen\n"
    "takes a screenshot.\n";

static bool Fail(const char* message, std::string_view detail, int* exitCode) {
  std::fprintf(stderr, "demo: %s%.*s\nTry 'demo --help'.\n", message, static_cast<int>(detail.size()), detail.data());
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

// "WIDTHxHEIGHT": even sides (the video codecs halve the colour planes),
// from the show's own size up to 8K.
static bool ParseSize(const char* text, int* width, int* height) {
  char* end = nullptr;
  long w = std::strtol(text, &end, 10);
  if (end == text || *end != 'x') return false;
  const char* second = end + 1;
  long h = std::strtol(second, &end, 10);
  if (end == second || *end != '\0') return false;
  if (w < 320 || h < 200 || w > 7680 || h > 4320 || w % 2 || h % 2) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

static std::string Absolute(const char* path) { return std::filesystem::absolute(path).string(); }

// "NAME" of a scene or a tick number from 1 on.
static bool ParsePoint(std::string_view text, ShowPoint* point) {
  std::string copy(text);
  if (int step = SCN_StepOfName(copy.c_str())) {
    *point = {0, step};
    return true;
  }
  char* end = nullptr;
  unsigned long long tick = std::strtoull(copy.c_str(), &end, 10);
  if (copy.empty() || copy[0] < '0' || copy[0] > '9' || *end != '\0' || tick == 0 || tick > 0xFFFFFFFFull) {
    return false;
  }
  *point = {static_cast<uint32_t>(tick), 0};
  return true;
}

static void PrintUsage() {
  std::fputs(kUsage, stdout);
  std::fputs("\nScenes for --from and --to, in the order of the show:\n ", stdout);
  int column = 1;
  for (int i = 0; i < kSceneNameCount; ++i) {
    int width = static_cast<int>(std::strlen(kSceneNames[i].name)) + 1;
    if (column + width > 78) {
      std::fputs("\n ", stdout);
      column = 1;
    }
    std::printf(" %s", kSceneNames[i].name);
    column += width;
  }
  std::fputs("\n", stdout);
}

namespace {
enum class Takes { Nothing, Value };
struct OptionForm {
  const char* name;
  Takes takes;
  bool headlessOnly;
};
constexpr OptionForm kOptionForms[] = {
    {"-h", Takes::Nothing, false},         {"--help", Takes::Nothing, false},
    {"--version", Takes::Nothing, false},  {"--no-setup", Takes::Nothing, false},
    {"--headless", Takes::Nothing, false}, {"--fullscreen", Takes::Nothing, false},
    {"-C", Takes::Value, false},           {"--scale", Takes::Value, false},
    {"--pace", Takes::Value, false},       {"--from", Takes::Value, false},
    {"--to", Takes::Value, true},          {"--frame-log", Takes::Value, true},
    {"--frames", Takes::Value, true},      {"--frame-every", Takes::Value, true},
    {"--audio-out", Takes::Value, true},   {"--keys", Takes::Value, true},
    {"--video-out", Takes::Value, true},   {"--video-size", Takes::Value, true},
    {"--video-fps", Takes::Value, true},   {"--video-quality", Takes::Value, true},
};
}  // namespace

static const OptionForm* FindOption(std::string_view name) {
  for (const OptionForm& form : kOptionForms) {
    if (name == form.name) return &form;
  }
  return nullptr;
}

bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode) {
  *exitCode = 0;
  std::error_code noDirectory;
  options->startDirectory = std::filesystem::current_path(noDirectory).string();
  std::string headlessOnly;  // the first option given that needs --headless
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') return Fail("unexpected argument ", arg, exitCode);
    // --option=value is the same as --option value.
    std::string_view name = arg, value;
    bool inlineValue = false;
    size_t equals = arg.find('=');
    if (arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }
    const OptionForm* form = FindOption(name);
    if (!form) return Fail("unknown option ", name, exitCode);
    if (form->takes == Takes::Nothing && inlineValue) return Fail("no value is taken by ", name, exitCode);
    if (form->takes == Takes::Value && !inlineValue) {
      if (i + 1 >= argc) return Fail("missing value for ", name, exitCode);
      value = argv[++i];
    }
    if (form->takes == Takes::Value && value.empty()) return Fail("missing value for ", name, exitCode);
    if (form->headlessOnly && headlessOnly.empty()) headlessOnly = name;
    const std::string text(value);

    if (name == "--help" || name == "-h") {
      PrintUsage();
      return false;
    } else if (name == "--version") {
      std::puts("demo 1.0");
      return false;
    } else if (name == "--no-setup") {
      options->platform.noSetup = true;
    } else if (name == "--headless") {
      options->platform.headless = true;
    } else if (name == "--fullscreen") {
      options->platform.fullscreen = true;
    } else if (name == "-C") {
      options->directory = text;
    } else if (name == "--pace") {
      if (value == "refresh") {
        options->platform.pace = Pace::Refresh;
      } else if (value == "free") {
        options->platform.pace = Pace::Free;
      } else {
        return Fail("--pace takes refresh or free, not ", value, exitCode);
      }
    } else if (name == "--scale") {
      if (value == "sharp") {
        options->platform.scale = ScaleMode::Sharp;
      } else if (value == "pixel") {
        options->platform.scale = ScaleMode::Pixel;
      } else if (value == "smooth") {
        options->platform.scale = ScaleMode::Smooth;
      } else {
        return Fail("--scale takes sharp, pixel or smooth, not ", value, exitCode);
      }
    } else if (name == "--from" || name == "--to") {
      ShowPoint* point = name == "--from" ? &options->from : &options->to;
      if (!ParsePoint(value, point)) {
        std::string message = std::string(name) + " takes a scene's name (see --help) or a tick from 1, not ";
        return Fail(message.c_str(), value, exitCode);
      }
    } else if (name == "--frame-log") {
      options->frameLog = Absolute(text.c_str());
    } else if (name == "--frames") {
      options->framesDir = Absolute(text.c_str());
    } else if (name == "--frame-every") {
      char* end = nullptr;
      long every = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || every < 1 || every > 1000000) {
        return Fail("bad --frame-every value ", value, exitCode);
      }
      options->frameEvery = static_cast<int>(every);
    } else if (name == "--audio-out") {
      options->platform.audioOut = Absolute(text.c_str());
    } else if (name == "--keys") {
      if (!ParseKeys(value, &options->platform.keys)) return Fail("bad --keys list ", value, exitCode);
    } else if (name == "--video-out") {
      options->videoOut = Absolute(text.c_str());
    } else if (name == "--video-size") {
      if (!ParseSize(text.c_str(), &options->videoWidth, &options->videoHeight)) {
        return Fail("--video-size takes WIDTHxHEIGHT, even numbers from 320x200 to 7680x4320, not ", value, exitCode);
      }
    } else if (name == "--video-fps") {
      if (value != "70" && value != "60") return Fail("--video-fps takes 70 or 60, not ", value, exitCode);
      options->videoFps = value == "70" ? 70 : 60;
    } else if (name == "--video-quality") {
      if (value == "low") {
        options->videoQuality = VideoQuality::kLow;
      } else if (value == "medium") {
        options->videoQuality = VideoQuality::kMedium;
      } else if (value == "high") {
        options->videoQuality = VideoQuality::kHigh;
      } else {
        return Fail("--video-quality takes low, medium or high, not ", value, exitCode);
      }
    }
  }
  // The window says whose data it shows.
  std::string dataDirectory =
      std::filesystem::absolute(options->directory.empty() ? "." : options->directory).lexically_normal().string();
  if (dataDirectory.size() > 1 && dataDirectory.back() == '/') dataDirectory.pop_back();
  options->platform.windowTitle = "demo \u2014 " + dataDirectory;
  if (!headlessOnly.empty() && !options->platform.headless) {
    return Fail(headlessOnly.c_str(), " needs --headless", exitCode);
  }
  const ShowPoint &from = options->from, &to = options->to;
  options->platform.seeking = from.given();
  if (from.given() && to.given() && from.step == 0 && to.step == 0 && to.tick <= from.tick) {
    return Fail("--to must come after --from", "", exitCode);
  }
  if (from.step != 0 && to.step != 0 && to.step <= from.step) {
    return Fail("--to must come after --from", "", exitCode);
  }
  return true;
}
