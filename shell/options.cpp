// The command line of the show.  With no option at all the program behaves
// as it always did; everything here is an extension around that default.
// One table (kOptions) holds every option: its form, its help and what it
// sets; the parser, the usage text and the README check all read it.
#include "shell/options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "scenes/timeline.h"

#ifndef DEMO_VERSION
#error "DEMO_VERSION comes from the build (the CMake project's version)"
#endif

namespace {

// What applying an option's value came to.
struct Applied {
  bool ok = true;
  std::string complaint;  // !ok: the message, before the value is quoted
  int exitCode = 2;       // !ok: a mistake in the command line, or 1 for the world's fault
};

// Fail prints the complaint and the offending value back to back, so each text handed to Bad ends
// in a blank.
Applied Bad(std::string complaint, int exitCode = 2) { return {false, std::move(complaint), exitCode}; }

// The parse's state beside the options themselves.
struct Parse {
  // Borrowed from the caller and written as each option is applied, so a parse that fails halfway
  // leaves the earlier settings in place.
  ShowOptions* options;
  std::string cwd;  // empty: the working directory cannot be read
  std::error_code cwdError;
};

using Apply = Applied (*)(std::string_view value, Parse* parse);

// One row of the table. A null info.value marks an option that takes no value; its apply then gets
// an empty view.
struct Option {
  OptionInfo info;
  Apply apply;
  bool ends = false;  // the program ends once it is applied (help, version)
};

// A whole decimal number in [0, max]: digits only, so no sign, no blank and
// no base prefix is taken for part of a number.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, *value);
  // The test on stop refuses trailing text: "12x" converts to 12 but stops at the x. A number
  // beyond 64 bits comes back as an error. *value may have been written even when the result is
  // false, so callers use it only after true.
  return error == std::errc() && stop == end && *value <= max;
}

// Gives the key's code, or -1 for a word that is neither a known name nor a single byte. The cast
// to unsigned char keeps bytes above 127 positive, so they are not mistaken for the -1. A digit is
// the character itself: "1" gives 49.
int KeyCode(std::string_view key) {
  if (key == "esc") return 27;
  if (key == "enter") return 13;
  if (key == "space") return 32;
  if (key.size() == 1) return static_cast<unsigned char>(key[0]);
  return -1;
}

// "TICK:KEY,TICK:KEY,..."
bool ParseKeys(std::string_view list, std::vector<ScheduledKey>* keys) {
  // "70:esc,140:a" gives {70, 27} and {140, 97}. Each turn cuts off one item, and an empty rest
  // ends the loop, so a trailing comma is accepted while a doubled one leaves an item without a
  // colon and fails. A comma cannot be a key, since it splits the list first; a colon can, because
  // only the first one in an item separates.
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    size_t colon = item.find(':');
    if (colon == std::string_view::npos) return false;
    uint64_t tick = 0;
    int code = KeyCode(item.substr(colon + 1));
    if (!ParseNumber(item.substr(0, colon), 0xFFFFFFFFu, &tick) || code < 0) return false;
    // Appended in the order given, without sorting. A second --keys therefore adds to the list of
    // the first.
    keys->push_back({static_cast<uint32_t>(tick), code});
  }
  return true;
}

// "WIDTHxHEIGHT": even sides (the video codecs halve the colour planes),
// from the show's own size up to 8K.
bool ParseSize(std::string_view text, int* width, int* height) {
  size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  // The maxima given to ParseNumber are the upper bounds of the size and also keep the later casts
  // to int in range.
  if (x == std::string_view::npos || !ParseNumber(text.substr(0, x), 7680, &w) ||
      !ParseNumber(text.substr(x + 1), 4320, &h)) {
    return false;
  }
  // Both outputs are written only after this test, so a refused size leaves the previous values
  // alone. "1440x1080" passes; "321x200" fails on its odd width.
  if (w < 320 || h < 200 || w % 2 || h % 2) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// "NAME" of a scene or a tick number from 1 on.
bool ParsePoint(std::string_view text, ShowPoint* point) {
  // Names are tried before numbers, and a step of 0 means that no scene has this name. A point
  // holds either a tick or a step with the other field 0, and CheckTogether relies on that to tell
  // the two forms apart. This is also why tick 0 is refused below.
  if (int step = SCN_StepOfName(std::string(text).c_str())) {
    *point = {0, step};
    return true;
  }
  uint64_t tick = 0;
  if (!ParseNumber(text, 0xFFFFFFFFu, &tick) || tick == 0) return false;
  *point = {static_cast<uint32_t>(tick), 0};
  return true;
}

// A path relative to where the program was started, made absolute.
Applied Absolute(std::string_view value, const Parse& parse, std::string* path) {
  // The base is the directory read at the start of the parse, not the current one at the time of
  // use, because main may change directory before the path is opened.
  std::filesystem::path given(value);
  if (given.is_absolute()) {
    *path = given.string();
  } else if (!parse.cwd.empty()) {
    *path = (std::filesystem::path(parse.cwd) / given).string();
  } else {
    return Bad("the working directory cannot be read (" + parse.cwdError.message() + "), so there is no place for ", 1);
  }
  return {};
}

// Declared ahead because the table names ShowHelp, while the usage text is printed by walking that
// same table.
void PrintUsage();

Applied ShowHelp(std::string_view, Parse*) {
  PrintUsage();
  return {};
}

Applied ShowVersion(std::string_view, Parse*) {
  std::puts("demo " DEMO_VERSION);
  return {};
}

Applied SetFrom(std::string_view value, Parse* parse) {
  if (ParsePoint(value, &parse->options->from)) return {};
  return Bad("--from takes a scene's name (see --help) or a tick from 1, not ");
}

Applied SetTo(std::string_view value, Parse* parse) {
  if (ParsePoint(value, &parse->options->to)) return {};
  return Bad("--to takes a scene's name (see --help) or a tick from 1, not ");
}

Applied SetPace(std::string_view value, Parse* parse) {
  if (value == "refresh") {
    parse->options->platform.pace = Pace::Refresh;
  } else if (value == "free") {
    parse->options->platform.pace = Pace::Free;
  } else {
    return Bad("--pace takes refresh or free, not ");
  }
  return {};
}

Applied SetScale(std::string_view value, Parse* parse) {
  static const struct {
    const char* name;
    ScaleMode mode;
  } kModes[] = {{"sharp", ScaleMode::Sharp}, {"pixel", ScaleMode::Pixel}, {"smooth", ScaleMode::Smooth}};
  for (const auto& mode : kModes) {
    if (value == mode.name) {
      parse->options->platform.scale = mode.mode;
      return {};
    }
  }
  return Bad("--scale takes sharp, pixel or smooth, not ");
}

Applied SetFrameEvery(std::string_view value, Parse* parse) {
  uint64_t every = 0;
  // ParseNumber lets 0 through, so it is refused here. The limit of a million keeps the cast to
  // int in range.
  if (!ParseNumber(value, 1000000, &every) || every < 1) return Bad("bad --frame-every value ");
  parse->options->frameEvery = static_cast<int>(every);
  return {};
}

Applied SetKeys(std::string_view value, Parse* parse) {
  if (ParseKeys(value, &parse->options->platform.keys)) return {};
  return Bad("bad --keys list ");
}

Applied SetVideoSize(std::string_view value, Parse* parse) {
  ShowOptions& o = *parse->options;
  if (ParseSize(value, &o.videoWidth, &o.videoHeight)) return {};
  return Bad("--video-size takes WIDTHxHEIGHT, even numbers from 320x200 to 7680x4320, not ");
}

Applied SetVideoQuality(std::string_view value, Parse* parse) {
  static const struct {
    const char* name;
    VideoQuality quality;
  } kLevels[] = {{"low", VideoQuality::kLow}, {"medium", VideoQuality::kMedium}, {"high", VideoQuality::kHigh}};
  for (const auto& level : kLevels) {
    if (value == level.name) {
      parse->options->videoQuality = level.quality;
      return {};
    }
  }
  return Bad("--video-quality takes low, medium or high, not ");
}

Applied SetVideoFps(std::string_view value, Parse* parse) {
  // Compared as text, so "070" or "60.0" is refused and the next line needs no number parsing.
  if (value != "70" && value != "60") return Bad("--video-fps takes 70 or 60, not ");
  parse->options->videoFps = value == "70" ? 70 : 60;
  return {};
}

// The options, in the order the usage text lists them.  A help text's lines
// are its lines in the usage text; `alsoAs` shows an option on the line of
// the one before it.
const Option kOptions[] = {
    {{"-C", "DIR", false, false, "change to DIR first (where SAD.XM and data/ are)"},
     [](std::string_view v, Parse* p) {
       // Kept as typed, unlike the output paths: main passes it to chdir while the starting
       // directory is still the current one.
       p->options->directory = v;
       return Applied{};
     }},
    {{"--home-data", nullptr, false, false,
      "play the default data set kept in $XDG_DATA_HOME/demo/\n(made there by datakit on the first start)"},
     [](std::string_view, Parse* p) {
       p->options->homeData = true;
       return Applied{};
     }},
    {{"--no-setup", nullptr, false, false, "skip the sound set-up screen"},
     [](std::string_view, Parse* p) {
       p->options->platform.noSetup = true;
       return Applied{};
     }},
    {{"--pace", "refresh|free", false, false,
      "at most one frame per display refresh (default),\nor draw as fast as the machine allows"},
     SetPace},
    {{"--headless", nullptr, false, false,
      "no window and no audio device: a virtual clock,\nthe same frames and audio on every run"},
     [](std::string_view, Parse* p) {
       p->options->platform.headless = true;
       return Applied{};
     }},
    {{"--fullscreen", nullptr, false, false, "start the window fullscreen"},
     [](std::string_view, Parse* p) {
       p->options->platform.fullscreen = true;
       return Applied{};
     }},
    {{"--scale", "sharp|pixel|smooth", false, false,
      "the window's picture at 4:3: whole-pixel blocks softened\nonly at their seams (default), whole blocks with "
      "black\nborders, or one smooth scaling"},
     SetScale},
    {{"--from", "NAME|TICK", false, false,
      "begin at a scene (names below) or a tick: the show\nruns its exact course up to there unseen and unheard,\n"
      "then goes on in real time (or is recorded, headless)"},
     SetFrom},
    {{"--shot-dir", "DIR", false, false,
      "where F12 puts screenshots (default: demo/ in the\npictures directory, or the current directory)"},
     [](std::string_view v, Parse* p) { return Absolute(v, *p, &p->options->shotDir); }},
    {{"-h", nullptr, false, false, "this text, and the scenes' names"}, ShowHelp, true},
    {{"--help", nullptr, false, true, nullptr}, ShowHelp, true},
    {{"--version", nullptr, false, false, "the program's name and version"}, ShowVersion, true},
    {{"--frame-log", "FILE", true, false,
      "one tab-separated line per refresh tick:\ntick position row step frame_crc dac_crc"},
     [](std::string_view v, Parse* p) { return Absolute(v, *p, &p->options->frameLog); }},
    {{"--frames", "DIR", true, false, "the displayed picture as tick-NNNNNN.png"},
     [](std::string_view v, Parse* p) { return Absolute(v, *p, &p->options->framesDir); }},
    {{"--frame-every", "N", true, false, "only every Nth tick (default 1)"}, SetFrameEvery},
    {{"--audio-out", "FILE", true, false, "the rendered music as a WAV file"},
     [](std::string_view v, Parse* p) { return Absolute(v, *p, &p->options->platform.audioOut); }},
    {{"--keys", "TICK:KEY,...", true, false, "key presses at given ticks (KEY: a character,\nesc, enter or space)"},
     SetKeys},
    {{"--video-out", "FILE", true, false,
      "the show with its music as one video file: .mkv\n(lossless FFV1 and FLAC), .mp4 (H.264 and AAC) or\n"
      ".webm (VP9 and Opus)"},
     [](std::string_view v, Parse* p) { return Absolute(v, *p, &p->options->videoOut); }},
    {{"--video-size", "WxH", true, false, "its picture size (default 1440x1080, sharp 4:3)"}, SetVideoSize},
    {{"--video-fps", "70|60", true, false,
      "one frame per tick (70, the default), or at 60 the\nlatest tick at each frame's time"},
     SetVideoFps},
    {{"--video-quality", "low|medium|high", true, false,
      ".mp4 and .webm: a smaller file, the default, or a\nlarger one closer to the lossless picture"},
     SetVideoQuality},
    {{"--to", "NAME|TICK", true, false,
      "end just before that scene or tick (with --from:\nrecord only that window of the show)"},
     SetTo},
};

// Only a full, exact name matches; abbreviations are unknown options. The pointer leads into the
// static table and stays valid for the whole run.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (name == option.info.name) return &option;
  }
  return nullptr;
}

// The usage text's lines for one group of options: each option's form in a
// column of its own, its help beside it (or below where the form is wide).
void PrintGroup(bool headlessOnly) {
  constexpr int kHelpColumn = 22;
  std::string line;
  std::string_view help;  // of the line's first option
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionInfo& info = kOptions[i].info;
    if (info.headlessOnly != headlessOnly) continue;
    // An empty line means a new entry begins here, so the help comes from its first option. A row
    // with alsoAs may leave its own help null.
    if (line.empty()) help = info.help ? info.help : "";
    line += line.empty() ? "  " : ", ";
    line += info.name;
    if (info.value) line += std::string(" ") + info.value;
    // While the next row shares this line, the form is only collected, which makes "  -h, --help".
    // The next row's group is not tested, so an alsoAs row must directly follow its partner and
    // have the same headlessOnly value, or the collected line would run into another entry.
    bool joined = i + 1 < std::size(kOptions) && kOptions[i + 1].info.alsoAs;
    if (joined) continue;
    // The first pass runs even with an empty help, so that the option's form is still printed.
    // Each pass then takes one line of the help.
    for (bool first = true; first || !help.empty(); first = false) {
      size_t newline = help.find('\n');
      std::string_view part = help.substr(0, newline);
      help = newline == std::string_view::npos ? std::string_view() : help.substr(newline + 1);
      // A form that reaches the help column gets a line to itself. "  --scale sharp|pixel|smooth"
      // is 28 characters, so its help starts below; "  -C DIR" is 8 and is padded to 22 with the
      // help beside it.
      if (static_cast<int>(line.size()) >= kHelpColumn) {
        std::printf("%s\n", line.c_str());
        line.clear();
      }
      // Pads a short form on the first pass and builds the whole indent on later ones, when the
      // line is empty. Skipping it for an empty part avoids trailing blanks.
      if (!part.empty()) line.resize(kHelpColumn, ' ');
      std::printf("%s%.*s\n", line.c_str(), static_cast<int>(part.size()), part.data());
      // Clearing also tells the outer loop that the next option starts a new entry.
      line.clear();
    }
  }
}

void PrintSceneNames() {
  std::fputs("\nScenes for --from and --to, in the order of the show:\n ", stdout);
  int column = 1;
  for (int i = 0; i < kSceneNameCount; ++i) {
    int width = static_cast<int>(std::strlen(kSceneNames[i].name)) + 1;
    // The width counts the blank before the name, and column counts the blank that opens each
    // line. At column 70 a name of 8 letters would reach 79, so it moves to the next line.
    if (column + width > 78) {
      std::fputs("\n ", stdout);
      column = 1;
    }
    std::printf(" %s", kSceneNames[i].name);
    column += width;
  }
  std::fputs("\n", stdout);
}

// Write errors are not tested here; main finds them when it flushes standard output after the
// parse.
void PrintUsage() {
  std::fputs(
      "Usage: demo [options]\n"
      "Plays the show: the music and its scenes, in a window with sound.\n"
      "\n"
      "Options:\n",
      stdout);
  PrintGroup(false);
  std::fputs("\nOptions of headless mode (paths are relative to where demo was started):\n", stdout);
  PrintGroup(true);
  std::fputs(
      "\n"
      "Options taking a value also take it as --option=VALUE.\n"
      "\n"
      "Keys during the show: any key ends it at four points between scenes,\n"
      "Esc at two more; Alt+Enter or F11 toggles fullscreen; F12 or PrintScreen\n"
      "takes a screenshot.\n",
      stdout);
  PrintSceneNames();
}

// Returns false in every case, so a caller can report and leave in one statement. The hint about
// --help is printed only for code 2, since the usage text does not help with a directory that
// cannot be read.
bool Fail(std::string_view message, std::string_view detail, int* exitCode, int code = 2) {
  std::fprintf(stderr, "demo: %.*s%.*s\n", static_cast<int>(message.size()), message.data(),
               static_cast<int>(detail.size()), detail.data());
  if (code == 2) std::fputs("Try 'demo --help'.\n", stderr);
  *exitCode = code;
  return false;
}

// Splits "--option=value" (long options only) into its name and value.
struct Word {
  // Both are views into the argument strings, not copies.
  std::string_view name, value;
  bool inlineValue = false;
};

Word Split(std::string_view arg) {
  size_t equals = arg.find('=');
  // Only the first equals sign splits, so "--keys=5:=" has the value "5:=". A short option is left
  // whole: "-C=dir" is then looked up under that full name and not found.
  if (arg.substr(0, 2) != "--" || equals == std::string_view::npos) return {arg, {}, false};
  return {arg.substr(0, equals), arg.substr(equals + 1), true};
}

// The checks that need every option read.
bool CheckTogether(const std::string& headlessOnly, Parse* parse, int* exitCode) {
  ShowOptions* options = parse->options;
  // Tested after the loop, so the order in which the two were given does not matter.
  if (options->homeData && !options->directory.empty()) {
    return Fail("--home-data and -C name two data sets", "", exitCode);
  }
  // The window says whose data it shows (the home data's title is set where it is found).
  std::string data;
  // Without -C the data directory is the starting one, written as ".". An unreadable working
  // directory therefore fails here even when no output path was given, unless -C is absolute or
  // --home-data is used.
  if (!options->homeData && !Absolute(options->directory.empty() ? "." : options->directory, *parse, &data).ok) {
    return Fail("the working directory cannot be read: ", parse->cwdError.message(), exitCode, 1);
  }
  data = std::filesystem::path(data).lexically_normal().string();
  // Normalising "/srv/show/." leaves "/srv/show/", so the last slash is dropped for the title. The
  // size test keeps the root directory "/" from becoming empty.
  if (data.size() > 1 && data.back() == '/') data.pop_back();
  options->platform.windowTitle = "demo \u2014 " + data;
  // Waiting until here lets --headless come after the options that need it. The message names the
  // first of them.
  if (!headlessOnly.empty() && !options->platform.headless) {
    return Fail(headlessOnly, " needs --headless", exitCode);
  }
  const ShowPoint &from = options->from, &to = options->to;
  options->platform.seeking = from.given();
  // Ticks are compared only when both ends are ticks, and equal ones are refused because the
  // window would be empty: --from 500 --to 500 fails. The next test does the same for two scenes.
  // A scene paired with a tick passes, as the two numbers are on different scales.
  if (from.given() && to.given() && from.step == 0 && to.step == 0 && to.tick <= from.tick) {
    return Fail("--to must come after --from", "", exitCode);
  }
  if (from.step != 0 && to.step != 0 && to.step <= from.step) {
    return Fail("--to must come after --from", "", exitCode);
  }
  return true;
}

}  // namespace

// Each call refills and returns the same static array, so the pointer stays valid and the caller
// must not free it.
const OptionInfo* DEMO_OptionTable(int* count) {
  static OptionInfo infos[std::size(kOptions)];
  for (size_t i = 0; i < std::size(kOptions); ++i) infos[i] = kOptions[i].info;
  *count = static_cast<int>(std::size(kOptions));
  return infos;
}

// Applies the words from left to right, then runs the checks that span options. False means that
// the program should end with *exitCode, which is still 0 after --help or --version.
bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode) {
  *exitCode = 0;
  Parse parse{options, {}, {}};
  // This overload reports failure through cwdError instead of throwing. The path is then empty,
  // and the parse goes on until something needs it.
  parse.cwd = std::filesystem::current_path(parse.cwdError).string();
  options->startDirectory = parse.cwd;
  std::string headlessOnly;  // the first option given that needs --headless
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Refuses an empty word and a lone "-" as well as plain words; the size test also guards the
    // access to arg[0].
    if (arg.size() < 2 || arg[0] != '-') return Fail("unexpected argument ", arg, exitCode);
    Word word = Split(arg);
    const Option* option = FindOption(word.name);
    if (!option) return Fail("unknown option ", word.name, exitCode);
    const bool takesValue = option->info.value != nullptr;
    if (!takesValue && word.inlineValue) return Fail("no value is taken by ", word.name, exitCode);
    if (takesValue && !word.inlineValue) {
      if (i + 1 >= argc) return Fail("missing value for ", word.name, exitCode);
      // The next word is taken whatever it looks like: in "--from --to" the value of --from is
      // "--to", which SetFrom then judges. Advancing i keeps the loop from reading it again as an
      // option.
      word.value = argv[++i];
    }
    // Catches both "--from=" and an empty separate argument, so no apply of an option with a value
    // sees an empty one.
    if (takesValue && word.value.empty()) return Fail("missing value for ", word.name, exitCode);
    if (option->info.headlessOnly && headlessOnly.empty()) headlessOnly = word.name;
    // Applied at once, so for a setting that is simply assigned the last use wins, and the first
    // mistake from the left is the one reported.
    Applied applied = option->apply(word.value, &parse);
    if (!applied.ok) return Fail(applied.complaint, word.value, exitCode, applied.exitCode);
    // Words after --help or --version are not looked at, and the combined checks are skipped.
    if (option->ends) return false;
  }
  return CheckTogether(headlessOnly, &parse, exitCode);
}
