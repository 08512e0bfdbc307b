// The keyboard checks between scenes over the whole show, headless, on the
// kit's data: which key ends the show at which check, which key a check
// drops, and that no check follows the twirl or the credits.  One run of the
// show per case, all at once.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "scenes/timeline.h"
#include "support/test_support.h"

namespace {

struct ShowRun {
  test::RunResult result;
  std::vector<test::LogLine> log;
};

ShowRun RunShow(const std::vector<std::string>& extra = {}) {
  test::ScratchDir out;
  std::vector<std::string> argv = {DEMO_BINARY,     "--headless",  "-C",
                                   test::KitData(), "--frame-log", out.file("log.tsv")};
  argv.insert(argv.end(), extra.begin(), extra.end());
  ShowRun run;
  run.result = test::Run(argv);
  run.log = test::ReadFrameLog(out.file("log.tsv"));
  return run;
}

uint32_t FirstTickOfStep(const std::vector<test::LogLine>& log, int step) {
  for (const test::LogLine& line : log) {
    if (line.step == step) return line.tick;
  }
  return 0;
}

TEST(KBD_Checks, EndTheShowWhereTheyStand) {
  ShowRun plain = RunShow();
  ASSERT_EQ(plain.result.exitCode, 0);
  struct Case {
    const char* what;
    ShowStep pressedInStep;
    const char* key;
    ShowStep lastStep;  // the last step that runs a tick
  } cases[] = {
      // The check after the flip-book comes within the book's last refresh.
      {"any key at the ball's end", kStepFlipBook, "x", kStepFlipBook},
      {"any key before the second object", kStepObject2, "x", kStepObject2},
      {"Escape after object scene 3", kStepObject3, "esc", kStepObject3},
      {"Escape after zoom 4", kStepZoom4, "esc", kStepZoom4},
      {"any key before the totem", kStepObject4, "x", kStepObject4},
      {"any key before the twirl", kStepTotem, "x", kStepTotem},
      {"another key dropped at an Escape check", kStepObject3, "a", kStepCredits},
      // No keyboard check follows the twirl or the credits.
      {"any key during the twirl", kStepTwirl, "x", kStepCredits},
      {"Escape during the twirl", kStepTwirl, "esc", kStepCredits},
      {"Escape during the credits", kStepCredits, "esc", kStepCredits},
  };
  std::vector<std::future<ShowRun>> runs;
  for (const Case& c : cases) {
    uint32_t tick = FirstTickOfStep(plain.log, c.pressedInStep);
    ASSERT_NE(tick, 0u) << c.what;
    std::string keys = std::to_string(tick) + ":" + c.key;
    runs.push_back(std::async(std::launch::async, [keys] { return RunShow({"--keys", keys}); }));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    ShowRun run = runs[i].get();
    EXPECT_EQ(run.result.exitCode, 0) << cases[i].what;
    ASSERT_FALSE(run.log.empty()) << cases[i].what;
    EXPECT_EQ(run.log.back().step, cases[i].lastStep) << cases[i].what;
    if (cases[i].lastStep == kStepCredits) {
      EXPECT_EQ(run.log.size(), plain.log.size()) << cases[i].what;
    }
  }
}

}  // namespace
