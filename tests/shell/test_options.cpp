// The command line as the program reads it: both forms of a value, and the
// points of the show that --from and --to name.
#include <gtest/gtest.h>

#include <string>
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
