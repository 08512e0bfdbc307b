// The command line as the program reads it: both forms of a value, and the
// points of the show that --from and --to name.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/timeline.h"
#include "shell/options.h"

namespace {

struct Parsed {
  bool goOn;
  int exitCode;
  ShowOptions options;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "demo");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Parsed parsed{};
  parsed.goOn = DEMO_ParseOptions(static_cast<int>(argv.size()), argv.data(), &parsed.options, &parsed.exitCode);
  return parsed;
}

}  // namespace

// --option=value is the same as --option value.
TEST(DEMO_ParseOptions, TakesAValueInEitherForm) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "--pace", "free", "--frame-every", "5", "--from", "twirl"},
        std::vector<std::string>{"--headless", "--pace=free", "--frame-every=5", "--from=twirl"}}) {
    Parsed parsed = Parse(args);
    ASSERT_TRUE(parsed.goOn) << args[1];
    EXPECT_EQ(parsed.options.platform.pace, Pace::Free);
    EXPECT_EQ(parsed.options.frameEvery, 5);
    EXPECT_EQ(parsed.options.from.step, SCN_StepOfName("twirl"));
    EXPECT_TRUE(parsed.options.platform.seeking);
  }
  // A value may itself hold '='.
  Parsed parsed = Parse({"-C", "a=b"});
  ASSERT_TRUE(parsed.goOn);
  EXPECT_EQ(parsed.options.directory, "a=b");
}

// A point is a scene's name (the step it begins with) or a tick number.
TEST(DEMO_ParseOptions, ReadsPointsOfTheShow) {
  struct Case {
    const char* value;
    uint32_t tick;
    int step;
  } cases[] = {
      {"intro", 0, 1},    {"ball", 0, 2},     {"flip-book", 0, 5}, {"background", 0, 7},
      {"zoom1", 0, 9},    {"object4", 0, 19}, {"totem", 0, 21},    {"twirl", 0, 23},
      {"credits", 0, 25}, {"1", 1, 0},        {"15693", 15693, 0}, {"4294967295", 4294967295u, 0},
  };
  for (const Case& c : cases) {
    Parsed parsed = Parse({"--headless", "--to", c.value});
    ASSERT_TRUE(parsed.goOn) << c.value;
    EXPECT_EQ(parsed.options.to.tick, c.tick) << c.value;
    EXPECT_EQ(parsed.options.to.step, c.step) << c.value;
    EXPECT_FALSE(parsed.options.platform.seeking) << "only --from seeks";
  }
  Parsed none = Parse({"--headless"});
  EXPECT_FALSE(none.options.from.given());
  EXPECT_FALSE(none.options.to.given());
}

// Every scene name begins a step of the show, in the show's order.
TEST(SCN_StepOfName, NamesStepsInTheOrderOfTheShow) {
  int previous = 0;
  for (int i = 0; i < kSceneNameCount; ++i) {
    EXPECT_EQ(SCN_StepOfName(kSceneNames[i].name), kSceneNames[i].step);
    EXPECT_GT(kSceneNames[i].step, previous) << kSceneNames[i].name;
    previous = kSceneNames[i].step;
  }
  EXPECT_LE(previous, 26);
  EXPECT_EQ(SCN_StepOfName("twirly"), 0);
  EXPECT_EQ(SCN_StepOfName(""), 0);
}

// A value is digits only: a blank, a sign or a base prefix before a number
// is a mistake, not part of it.
TEST(DEMO_ParseOptions, TakesNumbersAsDigitsOnly) {
  struct Case {
    const char* option;
    const char* value;
  } cases[] = {
      {"--keys", " 1:a"},
      {"--keys", "+1:a"},
      {"--keys", "-1:a"},
      {"--keys", "1 :a"},
      {"--video-size", " 320x200"},
      {"--video-size", "320x 200"},
      {"--video-size", "+320x200"},
      {"--video-size", "320x200 "},
      {"--frame-every", " 5"},
      {"--frame-every", "+5"},
      {"--frame-every", "0x5"},
      {"--from", " 5"},
      {"--from", "+5"},
      {"--to", "5 "},
  };
  for (const Case& c : cases) {
    Parsed parsed = Parse({"--headless", c.option, c.value});
    EXPECT_FALSE(parsed.goOn) << c.option << " '" << c.value << "'";
    EXPECT_EQ(parsed.exitCode, 2) << c.option << " '" << c.value << "'";
  }
  Parsed good = Parse({"--headless", "--keys", "1:a,70:esc", "--video-size", "320x200", "--frame-every", "5"});
  ASSERT_TRUE(good.goOn);
  ASSERT_EQ(good.options.platform.keys.size(), 2u);
  EXPECT_EQ(good.options.platform.keys[1].tick, 70u);
  EXPECT_EQ(good.options.videoWidth, 320);
  EXPECT_EQ(good.options.frameEvery, 5);
}

// The lossy video's level is one of three names, medium when none is given.
TEST(DEMO_ParseOptions, ReadsTheVideoQualityLevels) {
  struct Case {
    const char* value;
    bool good;
    VideoQuality quality;
  } cases[] = {
      {"low", true, VideoQuality::kLow},      {"medium", true, VideoQuality::kMedium},
      {"high", true, VideoQuality::kHigh},    {"High", false, VideoQuality::kMedium},
      {"best", false, VideoQuality::kMedium}, {" low", false, VideoQuality::kMedium},
      {"1", false, VideoQuality::kMedium},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Parsed parsed = Parse({"--headless", "--video-quality", c.value});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parsed.goOn, c.good) << c.value;
    if (c.good) {
      EXPECT_EQ(parsed.options.videoQuality, c.quality) << c.value;
    } else {
      EXPECT_EQ(parsed.exitCode, 2) << c.value;
      EXPECT_NE(said.find("--video-quality takes low, medium or high"), std::string::npos) << said;
    }
  }
  EXPECT_EQ(Parse({"--headless"}).options.videoQuality, VideoQuality::kMedium);
  // Like every capture option it needs the headless run.
  testing::internal::CaptureStderr();
  Parsed windowed = Parse({"--video-quality", "low"});
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(windowed.goOn);
  EXPECT_EQ(windowed.exitCode, 2);
}

// Each key name --keys takes and the byte it presses: the three names, any
// single byte as itself, and nothing else.
TEST(DEMO_ParseOptions, KeyNamesGiveTheirBytes) {
  struct Case {
    const char* key;
    int code;  // -1: refused
  } cases[] = {
      {"esc", 27}, {"enter", 13}, {"space", 32}, {"a", 'a'},       {"A", 'A'},     {"1", '1'},
      {":", ':'},  {" ", ' '},    {"\xff", 255}, {"Esc", -1},      {"escape", -1}, {"ENTER", -1},
      {"ab", -1},  {"", -1},      {"tab", -1},   {"\xc3\xa9", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.key << "'");
    Parsed parsed = Parse({"--headless", "--keys", std::string("70:") + c.key});
    ASSERT_EQ(parsed.goOn, c.code >= 0);
    if (c.code < 0) {
      EXPECT_EQ(parsed.exitCode, 2);
      continue;
    }
    ASSERT_EQ(parsed.options.platform.keys.size(), 1u);
    EXPECT_EQ(parsed.options.platform.keys[0].tick, 70u);
    EXPECT_EQ(parsed.options.platform.keys[0].code, c.code);
  }
}

namespace {

std::string UsageText() {
  testing::internal::CaptureStdout();
  Parsed parsed = Parse({"--help"});
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(parsed.goOn);
  EXPECT_EQ(parsed.exitCode, 0);
  return text;
}

bool IsNameChar(char c) { return c == '-' || std::isalpha(static_cast<unsigned char>(c)); }

// The option at the start of `text`: "-C", "--frame-log".
std::string LeadingName(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  return std::string(text.substr(0, end));
}

// The options the usage text shows at the start of its lines ("  --a X",
// "  -h, --help"), up to the help beside them.
std::set<std::string> UsageNames(const std::string& usage) {
  std::set<std::string> names;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::string_view forms = std::string_view(line).substr(2);
    forms = forms.substr(0, forms.find("  "));
    for (size_t at = 0; at != std::string_view::npos;) {
      names.insert(LeadingName(forms.substr(at)));
      at = forms.find(", ", at);
      if (at != std::string_view::npos) at += 2;
    }
  }
  return names;
}

// The options a Markdown text names in backticks: `--a`, `--a X`, `--a=X`.
std::set<std::string> QuotedNames(const std::string& text) {
  std::set<std::string> names;
  for (size_t at = text.find("`-"); at != std::string::npos; at = text.find("`-", at + 1)) {
    std::string name = LeadingName(std::string_view(text).substr(at + 1));
    char after = at + 1 + name.size() < text.size() ? text[at + 1 + name.size()] : '\0';
    if (after == ' ' || after == '`' || after == '=') names.insert(name);
  }
  return names;
}

std::set<std::string> TableNames() {
  int count = 0;
  const OptionInfo* table = DEMO_OptionTable(&count);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) names.insert(table[i].name);
  return names;
}

}  // namespace

// The usage text is made from the option table: it lists every option the
// parser knows, each with what it takes, and no other.
TEST(DEMO_OptionTable, DrivesTheUsageText) {
  const std::string usage = UsageText();
  int count = 0;
  const OptionInfo* table = DEMO_OptionTable(&count);
  ASSERT_GT(count, 15);
  for (int i = 0; i < count; ++i) {
    std::string form = std::string(table[i].alsoAs ? ", " : "  ") + table[i].name;
    if (table[i].value) form += std::string(" ") + table[i].value;
    EXPECT_NE(usage.find(form), std::string::npos) << form << "\n" << usage;
    // The parser knows the option by the same name.
    std::vector<std::string> args = {table[i].name};
    if (table[i].value) args.push_back("?");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Parse(args);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("unknown option"), std::string::npos) << table[i].name;
  }
  EXPECT_EQ(UsageNames(usage), TableNames());
  // No line of the usage text is wider than a terminal or ends in blanks.
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "'" << line << "'";
  }
}

// The README's table of options names every option, and only those.
TEST(DEMO_OptionTable, IsTheReadmesTableOfOptions) {
  std::ifstream in(SOURCE_DIR "/README.md");
  ASSERT_TRUE(in) << "README.md";
  std::string rows, line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line == "| option | meaning |")
      inTable = true;
    else if (inTable && line.rfind("|", 0) != 0)
      break;
    else if (inTable)
      rows += line + "\n";
  }
  ASSERT_FALSE(rows.empty()) << "the README has no '| option | meaning |' table";
  EXPECT_EQ(QuotedNames(rows), TableNames());
}
