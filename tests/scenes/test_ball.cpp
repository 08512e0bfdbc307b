// The ball scene: the relief value over the first frames, the embossed
// shadow on both backgrounds, the ball's drift, the palette fade at its two
// ends and the flip-book's timing.
#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/transform.h"
#include "gfx/pixel.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

using scenes_test::SceneTest;

// The value is the phase divided by 100 with the fraction dropped, capped at 8: 190 still gives 1,
// 790 gives 7, and 5000 gives 8 instead of 50.
TEST(SCN_ComputeMaskValue, RisesEveryTenFramesUpToEight) {
  const struct {
    int32_t ballPhase, mask;
  } cases[] = {{10, 0}, {90, 0}, {100, 1}, {190, 1}, {790, 7}, {800, 8}, {5000, 8}};
  for (const auto& c : cases) EXPECT_EQ(SCN_ComputeMaskValue(c.ballPhase), c.mask) << "ballPhase " << c.ballPhase;
}

// Halving the refresh count picks the picture, so 47 gives 23. From 48 on, picture 24 is held.
TEST(SCN_SelectFlipBookPicture, ShowsEachPictureForTwoRefreshes) {
  const struct {
    uint32_t since;
    int picture;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {47, 23}, {48, 24}, {49, 24}, {60, 24}};
  for (const auto& c : cases) EXPECT_EQ(SCN_SelectFlipBookPicture(c.since), c.picture) << "since " << c.since;
}

class SCN_BallFrame : public SceneTest {
 protected:
  // One triangle whose shadow falls well inside the frame, mapped at
  // (u, v) = (0, 0), where the mask picture is non-zero.
  Vertex vertices[3] = {scenes_test::MakeVertex(-10, 30, 0), scenes_test::MakeVertex(10, 30, 0),
                        scenes_test::MakeVertex(0, 50, 0)};
  Face faces[1] = {};
  void SetUp() override {
    faces[0].a = 0;
    faces[0].b = 1;
    faces[0].c = 2;
    faces[0].nz = -65536;
    // This picture has two uses: the shadow triangle samples its pixel 0 as the mask, and the same
    // pixel must appear on top of the finished frame. The zeros elsewhere let the scene show
    // through.
    std::memset(introPicture, 0, kPictureBytes);
    introPicture[0] = 7;
    // Values run from 40 to 136, so adding 2 or taking away a relief of up to 8 cannot wrap a
    // byte.
    for (int i = 0; i < kFrameBytes; ++i) fadePicture[i] = static_cast<uint8_t>(i % 97 + 40);
    // Slot, angles, offset and light are globals shared by the whole test program, so each test
    // sets them again to keep the shadow in place.
    currentSlot = 0;
    meshSlots[0].angle[0] = meshSlots[0].angle[1] = meshSlots[0].angle[2] = 0;
    objectOffset[0] = objectOffset[1] = objectOffset[2] = 0;
    lightAngle[0] = lightAngle[1] = lightAngle[2] = 0;
    overlayOffset = 0;
  }
};

TEST_F(SCN_BallFrame, EmbossesTheShadowOnlyOnceTheMaskValueRises) {
  const struct {
    int phase;
    int32_t maskValue;
  } cases[] = {{1, 0}, {1, 8}, {2, 0}, {2, 3}};
  scenes_test::SlotMesh mesh(0, vertices, 3, faces, 1);
  for (const auto& c : cases) {
    // Set directly because the phase of 10 passed below corresponds to a mask value of 0.
    maskValue = c.maskValue;
    SCN_ComposeBallFrame(c.phase, 10);
    int changed = 0, fullDepth = 0, outOfRange = 0;
    for (int i = 320; i < 63680; ++i) {
      const int field = c.phase == 1 ? 190 : fadePicture[i];
      // An untouched pixel ends at the field plus 2, giving relief 0. In phase 1 with mask 8, that
      // is 192, and a fully embossed pixel is 184. The int arithmetic turns an over-bright pixel
      // negative, so it counts as out of range.
      const int relief = field + 2 - workB[i];  // how far the blur took this pixel down
      if (relief != 0) ++changed;
      if (relief == c.maskValue) ++fullDepth;
      if (relief < 0 || relief > c.maskValue) ++outOfRange;
    }
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " mask " << c.maskValue);
    EXPECT_EQ(outOfRange, 0);
    if (c.maskValue == 0) {
      EXPECT_EQ(changed, 0);
    } else {
      // Checked only for a non-zero mask, since with mask 0 every untouched pixel would count as
      // full depth.
      EXPECT_GT(fullDepth, 0);
    }
    EXPECT_EQ(workB[0], 7);    // the start picture lies over everything
    EXPECT_EQ(workB[319], 0);  // rows 0 and 199 are cleared by the blur
    EXPECT_EQ(workB[63999], 0);
  }
}

TEST_F(SCN_BallFrame, DriftsTheBallOneUnitPerFrameInTheSlideOutOnly) {
  scenes_test::SlotMesh mesh(0, vertices, 3, faces, 1);
  maskValue = 8;
  const int32_t before = vertices[2].y;
  SCN_ComposeBallFrame(2, 10);
  EXPECT_EQ(vertices[2].y, before);
  SCN_ComposeBallFrame(3, 20);
  SCN_ComposeBallFrame(3, 30);
  // The slot points at the fixture's own array, so the drift is visible here: two phase 3 frames
  // add 65536 each to y.
  EXPECT_EQ(vertices[2].y, before + 2 * 65536);
  EXPECT_EQ(vertices[0].x, -10 * 65536);
}

class SCN_FadePalette : public SceneTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < kPaletteBytes; ++i) {
      fadePalette1[i] = static_cast<uint8_t>(i % 64);
      // No component equals its partner in the first palette, so each one either rises or falls.
      fadePalette2[i] = static_cast<uint8_t>((i * 7 + 5) % 64);
      // 99 lies outside the 0 to 63 range of both palettes, which exposes any write outside the
      // fading colours.
      introPalette[i] = 99;
    }
  }
  // Colours 144 to 175 fade, which are components 432 to 527.
  static bool Fading(int i) { return i >= 144 * 3 && i < 176 * 3; }
};

TEST_F(SCN_FadePalette, StartsAtTheFirstPaletteExactly) {
  SCN_ComputeFadePalette(0);
  for (int i = 0; i < kPaletteBytes; ++i) {
    EXPECT_EQ(introPalette[i], Fading(i) ? fadePalette1[i] : 99) << "component " << i;
  }
}

TEST_F(SCN_FadePalette, EndsAtTheSecondPaletteOrOneBelowWhereItRises) {
  for (uint32_t since : {279u, 280u, 100000u}) {
    SCN_ComputeFadePalette(since);
    for (int i = 0; i < kPaletteBytes; ++i) {
      int expected = 99;
      // Component 438 rises from 54 to 63 and stops at 62, while component 432 falls from 48 to
      // exactly 21.
      if (Fading(i)) expected = fadePalette1[i] < fadePalette2[i] ? fadePalette2[i] - 1 : fadePalette2[i];
      ASSERT_EQ(introPalette[i], expected) << "since " << since << " component " << i;
    }
  }
}

TEST_F(SCN_FadePalette, MovesEachComponentMonotonicallyBetweenTheTwo) {
  uint8_t previous[kPaletteBytes];
  SCN_ComputeFadePalette(0);
  std::memcpy(previous, introPalette, kPaletteBytes);
  // Running past 279 also covers the hold at the end.
  for (uint32_t since = 1; since <= 290; ++since) {
    SCN_ComputeFadePalette(since);
    for (int i = 144 * 3; i < 176 * 3; ++i) {
      const bool rising = fadePalette2[i] > fadePalette1[i];
      if (rising) {
        ASSERT_GE(introPalette[i], previous[i]) << "since " << since << " component " << i;
      } else {
        ASSERT_LE(introPalette[i], previous[i]) << "since " << since << " component " << i;
      }
    }
    // Comparing with the preceding step catches a brief reversal that the end points would hide.
    std::memcpy(previous, introPalette, kPaletteBytes);
  }
}
