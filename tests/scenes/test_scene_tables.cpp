// Each scene's own numbers over the whole show on the kit's data, read from
// the in-process probe: how many refreshes a counted scene lasts, the
// palette each step shows, the pictures of the holds, the counters each
// object scene starts with and the per-frame steps of its slide, and the
// totem's sprite sizes after start-up.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scenes/show_probe.h"
#include "scenes/timeline.h"

namespace {

using scenes_test::OfStep;
using scenes_test::ProbeRecord;
using scenes_test::ProbeRun;

const ProbeRun& Show() { return scenes_test::KitProbe(Pace::Refresh); }

uint32_t Ref(const std::string& name) {
  auto found = Show().references.find(name);
  EXPECT_NE(found, Show().references.end()) << "no reference " << name;
  return found == Show().references.end() ? 0 : found->second;
}

class SceneTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Show().ok) << "the probe run failed"; }
};

// The counted steps last their refreshes exactly; each step shows the
// palette the timeline gives it at every tick (the start-up uploads the
// intro's palette and then the fade picture's, and the second is the one
// on screen until the fade).
TEST_F(SceneTable, EveryStepLastsAndShowsWhatItsTableSays) {
  struct Case {
    int step;
    size_t ticks;         // 0: ends on a sync point
    const char* palette;  // at every tick of the step; nullptr: changes within it
  };
  const Case cases[] = {
      {kStepIntro, 200, "fadePalette2"},
      {kStepBall, 0, "fadePalette2"},
      {kStepBallFade, 0, nullptr},
      {kStepBallSlide, 200, "fade-last"},
      {kStepFlipBook, 50, "picturePalette1"},
      {kStepBackground, 101, nullptr},
      {kStepZoomsWait, 0, "objectPalette"},
      {kStepZoom1, 135, "objectPalette"},
      {kStepObject1, 0, "objectPalette"},
      {kStepZoom2, 135, "objectPalette"},
      {kStepObject2, 0, "objectPalette"},
      {kStepZoom3, 135, "objectPalette"},
      {kStepObject3, 0, "objectPalette"},
      {kStepZoom4, 135, "objectPalette"},
      {kStepObject4, 0, "objectPalette"},
      {kStepTotem, 0, "totemPalette"},
      {kStepTwirl, 0, "twirlPalette"},
      {kStepCreditsEntry, 0, "twirlPalette"},
      {kStepCredits, 0, "creditsPalette"},
  };
  for (const Case& c : cases) {
    const std::vector<ProbeRecord> ticks = OfStep(Show().ticks, c.step);
    ASSERT_FALSE(ticks.empty()) << "step " << c.step;
    if (c.ticks) {
      EXPECT_EQ(ticks.size(), c.ticks) << "step " << c.step;
    }
    if (!c.palette) continue;
    const uint32_t palette = Ref(c.palette);
    for (const ProbeRecord& t : ticks) {
      ASSERT_EQ(t.dacCrc, palette) << "step " << c.step << " tick " << t.tick << ": not " << c.palette;
    }
  }
}

// Start-up uploads the intro's palette and then the fade picture's: the
// second is in force when the show begins.
TEST_F(SceneTable, StartUpLeavesTheSecondOfItsTwoPalettesInForce) {
  ASSERT_NE(Ref("introPalette"), Ref("fadePalette2")) << "the kit's two palettes must differ for this test";
  ASSERT_FALSE(Show().ticks.empty());
  EXPECT_EQ(Show().ticks.front().dacCrc, Ref("fadePalette2"));
}

// The ball fade begins with the first fade picture's colours and, once its
// 279 refreshes are over, holds the second's (less one where it rose).
TEST_F(SceneTable, BallFadeRunsFromItsFirstPaletteToItsLast) {
  const std::vector<ProbeRecord> ticks = OfStep(Show().ticks, kStepBallFade);
  ASSERT_GT(ticks.size(), 300u);
  EXPECT_EQ(ticks.front().dacCrc, Ref("fade-first"));
  EXPECT_NE(ticks[1].dacCrc, ticks[0].dacCrc) << "the fade moves from its first refresh on";
  EXPECT_NE(ticks[200].dacCrc, Ref("fade-last")) << "still fading at refresh 200";
  for (size_t i = 279; i < ticks.size(); ++i) {
    ASSERT_EQ(ticks[i].dacCrc, Ref("fade-last")) << "refresh " << i << " of the fade";
  }
}

// The background fade-in: its 101 palette steps, one a refresh, from black,
// the last still below the object palette, then the exact object palette.
TEST_F(SceneTable, BackgroundFadeInTakesOneStepARefreshFromBlack) {
  const std::vector<ProbeRecord> ticks = OfStep(Show().ticks, kStepBackground);
  ASSERT_EQ(ticks.size(), 101u);
  EXPECT_EQ(Ref("fade-in-0"), Ref("black"));
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].dacCrc, Ref("fade-in-" + std::to_string(i))) << "refresh " << i << " of the fade-in";
  }
  EXPECT_EQ(Show().references.count("fade-in-101"), 0u) << "more than 101 steps";
  EXPECT_NE(Ref("fade-in-100"), Ref("objectPalette"));
  const std::vector<ProbeRecord> after = OfStep(Show().ticks, kStepZoomsWait);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().dacCrc, Ref("objectPalette"));
}

// Before the totem's ring and the twirl begin to turn, and while the credits
// wait for their point, the screen holds the scene's background.
TEST_F(SceneTable, HoldsShowTheirBackground) {
  struct Case {
    int step;
    const char* picture;
    size_t atLeast;  // ticks of the hold
  };
  for (const Case c : {Case{kStepTotem, "totemBackground", 100}, Case{kStepTwirl, "twirl-background", 100},
                       Case{kStepCreditsEntry, "twirl-background", 100}}) {
    const std::vector<ProbeRecord> ticks = OfStep(Show().ticks, c.step);
    const uint32_t picture = Ref(c.picture);
    size_t held = 0;
    while (held < ticks.size() && ticks[held].frameCrc == picture) ++held;
    EXPECT_GE(held, c.atLeast) << "step " << c.step;
    if (c.step != kStepCreditsEntry) {
      EXPECT_LT(held, ticks.size()) << "step " << c.step << " never leaves its hold";
    } else {
      EXPECT_EQ(held, ticks.size()) << "the credits' entry holds to its end";
    }
  }
}

// The object scenes' counters: every zoom starts its light at -90 (so its
// first frame uses -89), object scene 1 goes on from zoom 1's 45 after using
// it, the sway never restarts, and the slide runs -99 .. 0 in object scene 1
// (one a frame, then held) and 1 .. 50 in zoom 4, held through object scene 4.
TEST_F(SceneTable, ObjectScenesStartWithTheirPhasesAndSlideOneAFrame) {
  struct Case {
    int step;
    int32_t firstLight;
    int32_t firstSlide, slideStep, slideLimit;
  };
  const Case cases[] = {
      {kStepZoom1, -89, 0, 0, 0},  {kStepObject1, 46, -99, 1, 0}, {kStepZoom2, -89, 0, 0, 0},
      {kStepObject2, 46, 0, 0, 0}, {kStepZoom3, -89, 0, 0, 0},    {kStepObject3, 46, 0, 0, 0},
      {kStepZoom4, -89, 1, 1, 50}, {kStepObject4, 46, 50, 0, 50},
  };
  int32_t sway = 0;
  for (const Case& c : cases) {
    const std::vector<ProbeRecord> presents = OfStep(Show().presents, c.step);
    ASSERT_FALSE(presents.empty()) << "step " << c.step;
    EXPECT_EQ(presents.front().lightPhase, c.firstLight) << "step " << c.step;
    for (size_t i = 0; i < presents.size(); ++i) {
      const ProbeRecord& p = presents[i];
      ASSERT_EQ(p.swayPhase, ++sway) << "step " << c.step << " frame " << i;
      ASSERT_EQ(p.lightPhase, c.firstLight + static_cast<int32_t>(i)) << "step " << c.step << " frame " << i;
      int32_t slide = c.firstSlide + c.slideStep * static_cast<int32_t>(i);
      if (c.slideStep) slide = std::min(slide, c.slideLimit);
      ASSERT_EQ(p.slideShift, slide) << "step " << c.step << " frame " << i;
    }
  }
}

// What each object scene and zoom draws with, at every frame: its slot and
// texture, and the light's angles (all 0 through object scene 1; from zoom 2
// on the third counts up 5 a frame without a reset, the others stay 0).
TEST_F(SceneTable, ObjectScenesDrawWithTheirSlotTextureAndLightAngles) {
  struct Case {
    int step;
    int32_t slot, texture;
  };
  const Case cases[] = {
      {kStepObject1, 1, 1}, {kStepZoom2, 1, 1}, {kStepObject2, 1, 1}, {kStepZoom3, 2, 1},
      {kStepObject3, 2, 1}, {kStepZoom4, 2, 1}, {kStepObject4, 2, 1},
  };
  int32_t angle = 0;
  for (const Case& c : cases) {
    const std::vector<ProbeRecord> presents = OfStep(Show().presents, c.step);
    ASSERT_FALSE(presents.empty()) << "step " << c.step;
    for (size_t i = 0; i < presents.size(); ++i) {
      const ProbeRecord& p = presents[i];
      if (c.step != kStepObject1) angle += 5;
      ASSERT_EQ(p.slot, c.slot) << "step " << c.step << " frame " << i;
      ASSERT_EQ(p.texture, c.texture) << "step " << c.step << " frame " << i;
      ASSERT_EQ(p.lightAngle[0], 0) << "step " << c.step << " frame " << i;
      ASSERT_EQ(p.lightAngle[1], 0) << "step " << c.step << " frame " << i;
      ASSERT_EQ(p.lightAngle[2], angle) << "step " << c.step << " frame " << i;
    }
  }
}

// After start-up the three figures and the animation window have the
// sizes cut from the totem picture.
TEST_F(SceneTable, TotemSpriteSizesAfterStartUp) {
  const int widths[4] = {64, 72, 50, 67}, heights[4] = {89, 89, 89, 181};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Ref("spriteWidth" + std::to_string(i)), static_cast<uint32_t>(widths[i])) << "sprite " << i;
    EXPECT_EQ(Ref("spriteHeight" + std::to_string(i)), static_cast<uint32_t>(heights[i])) << "sprite " << i;
  }
}

}  // namespace
