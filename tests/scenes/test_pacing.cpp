// The refresh pacing over the whole show on the kit's data, each rule of it
// checked against the run under --pace free, where every loop that never
// waits draws four passes a refresh: one pass a refresh in every loop, none
// lost at a cut, the frame of each refresh computed in it, the flip-book's
// two refreshes a picture, the scene cuts where free pacing puts them, and a
// pacing that never looks at display memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "scenes/show_probe.h"
#include "scenes/timeline.h"
#include "support/test_support.h"

namespace {

using scenes_test::KitProbe;
using scenes_test::OfStep;
using scenes_test::ProbeRecord;
using scenes_test::ProbeRun;

constexpr int kIntro = kStepIntro, kBallFade = kStepBallFade, kFlipBook = kStepFlipBook;
constexpr int kBackground = kStepBackground, kZoom1 = kStepZoom1, kObject1 = kStepObject1, kZoom2 = kStepZoom2;
constexpr int kZoom3 = kStepZoom3, kObject3 = kStepObject3, kZoom4 = kStepZoom4, kObject4 = kStepObject4;
constexpr int kTotem = kStepTotem, kTwirl = kStepTwirl, kCreditsEntry = kStepCreditsEntry, kCredits = kStepCredits;

const ProbeRun& Refresh() { return KitProbe(Pace::Refresh); }
const ProbeRun& Free() { return KitProbe(Pace::Free); }

// The presents of a step that are passes of its loop: a step that presents
// its first picture in its set-up has one present more.
std::vector<ProbeRecord> PassesOf(const ProbeRun& run, int step) {
  std::vector<ProbeRecord> presents = OfStep(run.presents, step);
  static const std::set<int> kSetUpPresent = {kFlipBook, kBackground, kTotem, kTwirl, kCreditsEntry};
  if (kSetUpPresent.count(step) && !presents.empty()) presents.erase(presents.begin());
  return presents;
}

std::map<uint32_t, const ProbeRecord*> ByTick(const std::vector<ProbeRecord>& ticks) {
  std::map<uint32_t, const ProbeRecord*> by;
  for (const ProbeRecord& t : ticks) by[t.tick] = &t;
  return by;
}

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Refresh().ok) << "the refresh-paced probe run failed";
    ASSERT_TRUE(Free().ok) << "the free-paced probe run failed";
  }
};

// Zoom 1 waits for the next refresh after each pass: 135 passes in its 135
// refreshes, one in each, so it ends with the sway and light counters at
// 135 and 45, and at every tick it shows its own zoom size (the frame free
// pacing, which runs the same one pass a refresh, shows).
TEST_F(Pacing, ZoomOneRunsOnePassEveryRefreshWithItsOwnZoomSize) {
  const std::vector<ProbeRecord> passes = PassesOf(Refresh(), kZoom1);
  ASSERT_EQ(passes.size(), 135u);
  for (size_t i = 0; i < passes.size(); ++i) {
    EXPECT_EQ(passes[i].tick, passes[0].tick + i) << "pass " << i;
    EXPECT_EQ(passes[i].swayPhase, static_cast<int32_t>(i) + 1) << "pass " << i;
  }
  const std::vector<ProbeRecord> objectTicks = OfStep(Refresh().ticks, kObject1);
  ASSERT_FALSE(objectTicks.empty());
  EXPECT_EQ(objectTicks.front().swayPhase, 135);
  EXPECT_EQ(objectTicks.front().lightPhase, 45);

  const auto free = ByTick(Free().ticks);
  const std::vector<ProbeRecord> ticks = OfStep(Refresh().ticks, kZoom1);
  ASSERT_EQ(ticks.size(), 135u);
  for (const ProbeRecord& t : ticks) {
    ASSERT_TRUE(free.count(t.tick)) << "tick " << t.tick;
    EXPECT_EQ(t.frameCrc, free.at(t.tick)->frameCrc) << "tick " << t.tick;
  }
}

// A loop entered in the refresh in which the loop before it drew its last
// pass loses no pass: each zoom draws 135, object scenes 3 and 4 as many as
// under free pacing, one a refresh.
TEST_F(Pacing, WaitPacedLoopsLoseNoPassOnEntry) {
  struct Case {
    int step;
    size_t passes;
  };
  for (const Case c :
       {Case{kZoom2, 135}, Case{kZoom3, 135}, Case{kZoom4, 135}, Case{kObject3, 1733}, Case{kObject4, 985}}) {
    const std::vector<ProbeRecord> passes = PassesOf(Refresh(), c.step);
    ASSERT_EQ(passes.size(), c.passes) << "step " << c.step;
    EXPECT_EQ(passes.back().tick - passes.front().tick + 1, c.passes) << "step " << c.step << ": one a refresh";
    EXPECT_EQ(passes.back().swayPhase - passes.front().swayPhase + 1, static_cast<int32_t>(c.passes))
        << "step " << c.step;
    if (c.step == kObject3 || c.step == kObject4) {
      EXPECT_EQ(PassesOf(Free(), c.step).size(), c.passes) << "step " << c.step << " under free pacing";
    }
  }
}

// Where a loop that never waits draws a function of frameCount, the frame
// (or, in the ball fade, the palette) at every tick is the one free pacing
// shows: the pass shown after refresh n was computed in refresh n.
TEST_F(Pacing, FreeRunningLoopsShowThePassComputedInItsRefresh) {
  const auto free = ByTick(Free().ticks);
  struct Case {
    int step;
    bool frame, palette;
  };
  for (const Case c : {Case{kIntro, true, true}, Case{kBallFade, false, true}, Case{kFlipBook, true, true}}) {
    const std::vector<ProbeRecord> ticks = OfStep(Refresh().ticks, c.step);
    ASSERT_FALSE(ticks.empty()) << "step " << c.step;
    for (const ProbeRecord& t : ticks) {
      ASSERT_TRUE(free.count(t.tick)) << "tick " << t.tick;
      if (c.frame) {
        EXPECT_EQ(t.frameCrc, free.at(t.tick)->frameCrc) << "step " << c.step << " tick " << t.tick;
      }
      if (c.palette) {
        EXPECT_EQ(t.dacCrc, free.at(t.tick)->dacCrc) << "step " << c.step << " tick " << t.tick;
      }
    }
  }
  // The ball's first faded frame, the first tick whose palette is not the
  // one the fade began with, is the fade's second refresh: the tick after
  // the cut shows the fade's first step, as under free pacing.
  const auto firstFaded = [](const ProbeRun& run) {
    const std::vector<ProbeRecord> fade = OfStep(run.ticks, kBallFade);
    for (const ProbeRecord& t : fade) {
      if (t.dacCrc != fade.front().dacCrc) return t.tick - fade.front().tick;
    }
    return uint32_t{0};
  };
  EXPECT_EQ(firstFaded(Refresh()), 1u);
  EXPECT_EQ(firstFaded(Refresh()), firstFaded(Free()));
}

// Flip-book picture k is on screen for refreshes 2k and 2k + 1 of the book,
// all under the palette uploaded with its first picture.
TEST_F(Pacing, FlipBookShowsEachPictureForTwoRefreshes) {
  const std::vector<ProbeRecord> ticks = OfStep(Refresh().ticks, kFlipBook);
  ASSERT_EQ(ticks.size(), 50u);
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].dacCrc, ticks[0].dacCrc) << "refresh " << i;
    if (i % 2 == 1) {
      EXPECT_EQ(ticks[i].frameCrc, ticks[i - 1].frameCrc) << "refresh " << i << ": the second of its picture";
    } else if (i > 0) {
      EXPECT_NE(ticks[i].frameCrc, ticks[i - 1].frameCrc) << "refresh " << i << ": a new picture";
    }
  }
}

// Each scene composes at most one frame a refresh, over the whole show.
// The figures, compositions against the refreshes the scene's step lasts,
// are printed for each scene that composes.
TEST_F(Pacing, EachSceneComposesAtMostOneFramePerRefresh) {
  std::printf("%-20s %12s %10s\n", "scene (step)", "compositions", "refreshes");
  for (int step = kStepIntro; step <= kStepEnd; ++step) {
    const std::vector<ProbeRecord> passes = PassesOf(Refresh(), step);
    if (passes.empty()) continue;
    std::map<uint32_t, int> perRefresh;
    for (const ProbeRecord& p : passes) ++perRefresh[p.tick];
    for (const auto& [refresh, count] : perRefresh) {
      EXPECT_EQ(count, 1) << "step " << step << " composed " << count << " frames in refresh " << refresh;
    }
    const char* name = "";
    for (int i = 0; i < kSceneNameCount; ++i) {
      if (kSceneNames[i].step == step) name = kSceneNames[i].name;
    }
    std::printf("%-15s (%2d) %12zu %10zu\n", name, step, passes.size(), OfStep(Refresh().ticks, step).size());
  }
  // The three scenes that once composed about two frames a refresh compose
  // exactly one in every refresh from their first pass to their last.
  for (int step : {kTotem, kTwirl, kCredits}) {
    const std::vector<ProbeRecord> passes = PassesOf(Refresh(), step);
    ASSERT_FALSE(passes.empty()) << "step " << step;
    EXPECT_EQ(passes.size(), passes.back().tick - passes.front().tick + 1) << "step " << step;
  }
}

// Every scene begins at the tick free pacing begins it at: a loop that ends
// on a sync point sees it as the refresh of its last pass ends, and one that
// ends on a count at the refresh the count is reached.
TEST_F(Pacing, SceneCutsFallWhereFreePacingPutsThem) {
  std::map<int, uint32_t> refresh, free;
  for (const ProbeRecord& t : Refresh().ticks) refresh.emplace(t.step, t.tick);
  for (const ProbeRecord& t : Free().ticks) free.emplace(t.step, t.tick);
  EXPECT_EQ(refresh, free);
  EXPECT_EQ(Refresh().ticks.size(), Free().ticks.size());
}

// The pacing keeps its own record: display memory overwritten behind its back
// after every tick changes no pass and no cut.
TEST_F(Pacing, NeverReadsDisplayMemory) {
  const ProbeRun poisoned = scenes_test::RunShowProbe(test::KitData(), Pace::Refresh, kObject1, true);
  ASSERT_TRUE(poisoned.ok);
  std::vector<ProbeRecord> expected;
  for (const ProbeRecord& p : Refresh().presents) {
    if (p.step <= kObject1 && p.tick <= poisoned.ticks.back().tick) expected.push_back(p);
  }
  ASSERT_LE(expected.size(), poisoned.presents.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(poisoned.presents[i].tick, expected[i].tick) << "present " << i;
    EXPECT_EQ(poisoned.presents[i].step, expected[i].step) << "present " << i;
    EXPECT_EQ(poisoned.presents[i].swayPhase, expected[i].swayPhase) << "present " << i;
    if (HasFailure()) break;
  }
}

}  // namespace
