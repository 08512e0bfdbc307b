// The totem ring: projection, depths, draw order and zooms at two spin
// angles, the stage events, and the drawing of figures and window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/pixel.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "scenes/totem.h"
#include "shell/memory.h"

using scenes_test::SceneTest;

static void PlaceRing(int32_t spin) {
  tiltAngle = 10;
  spinAngle = spin;
  rollAngle = 0;
  TOT_SetModelPositions();
  TOT_RotatePoints();
  TOT_ProjectAndSort();
}

TEST(TOT_ProjectAndSort, PlacesTheRingAtSpinZero) {
  PlaceRing(0);
  const int32_t screen[4][2] = {{160, 109}, {229, 94}, {92, 95}, {161, 101}};
  const int32_t depth[4] = {68, -34, -33, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(totemPoints[i].screenX, screen[i][0]) << "item " << i;
    EXPECT_EQ(totemPoints[i].screenY, screen[i][1]) << "item " << i;
    EXPECT_EQ(totemPoints[i].depth, depth[i]) << "item " << i;
  }
  const int32_t order[4] = {1, 2, 3, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(totemDrawOrder[k], order[k]) << "place " << k;
  const int32_t zoom[3] = {70254, 43515, 43778};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SCN_ComputeFigureZoom(totemPoints[i].depth), zoom[i]) << "figure " << i;
  EXPECT_EQ(totemPoints[2].z, -34);  // 70 x cos of the stored angle lies just above -35
}

TEST(TOT_ProjectAndSort, OrdersEqualDepthsByTheExchangeProcedure) {
  PlaceRing(90);
  EXPECT_EQ(totemPoints[0].depth, 0);
  EXPECT_EQ(totemPoints[3].depth, 0);
  const int32_t order[4] = {2, 0, 3, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(totemDrawOrder[k], order[k]) << "place " << k;
}

TEST(SCN_AdvanceTotemStage, BringsItemsInAndOutAtTheirPositions) {
  const struct {
    uint32_t position, row;
    int32_t before, after;
  } cases[] = {
      {14, 0, 0, 1}, {14, 30, 1, 1}, {14, 31, 1, 2}, {15, 0, 2, 3},  {15, 31, 3, 4}, {17, 10, 4, 4},
      {19, 0, 4, 3}, {19, 31, 3, 2}, {20, 0, 2, 1},  {20, 31, 1, 0}, {20, 63, 0, 0}, {16, 40, 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SCN_AdvanceTotemStage(c.position, c.row, c.before), c.after)
        << "position " << c.position << " row " << c.row;
  }
}

class SCN_TotemFrame : public SceneTest {
 protected:
  static constexpr uint8_t kBackground = 10;
  static constexpr uint8_t kCanvas = 50;
  void SetUp() override {
    std::memset(totemBackground, kBackground, kPictureBytes);
    std::memset(animationFrame, kCanvas, kPictureBytes);
    const int widths[3] = {64, 72, 50};
    for (int i = 0; i < 3; ++i) {
      spriteWidth[i] = widths[i];
      spriteHeight[i] = 89;
      for (int y = 0; y < 89; ++y) {
        for (int x = 0; x < widths[i]; ++x) {
          // The left eighth of every figure is its transparent colour 1.
          totemSprites[i][y * widths[i] + x] = x < widths[i] / 8 ? 1 : static_cast<uint8_t>(100 + i);
        }
      }
    }
    spriteWidth[3] = 67;
    spriteHeight[3] = 181;
    // The window's transparent colour 36 in the canvas's top rows.
    std::memset(animationFrame, 36, 30 * 320);
  }
  static uint8_t At(int column, int row) { return workA[row * 320 + column]; }
};

// The animation's frame follows the refreshes since its start, halved: each
// of frames 0 .. 100 for two refreshes, then frame 0 again from the refresh
// that finds 101, counted anew; the count wraps as unsigned.
TEST(SCN_TotemAnimationFrame, ShowsEachFrameForTwoRefreshesAndLoopsAfterTheHundredth) {
  uint32_t start = 1000;
  std::vector<int> frames;
  for (uint32_t refresh = 1000; refresh < 1000 + 2 * 202; ++refresh)
    frames.push_back(SCN_TotemAnimationFrame(refresh, &start));
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i], static_cast<int>((i % 202) / 2)) << "refresh " << i;
  }
  EXPECT_EQ(start, 1000u + 2 * 202 - 202) << "restarted at the refresh that found frame 101";
  uint32_t wrapping = 0xFFFFFFFFu;
  EXPECT_EQ(SCN_TotemAnimationFrame(4, &wrapping), 2);
  EXPECT_EQ(wrapping, 0xFFFFFFFFu);
}

TEST_F(SCN_TotemFrame, DrawsTheStagedItemsBackToFront) {
  PlaceRing(0);
  const struct {
    int32_t stage;
    uint8_t figure0, figure1, figure2, window, windowTop, figure0Edge;
  } cases[] = {
      // Figure 0 is nearest and drawn last, over the window; its transparent
      // left edge shows the window where both overlap.
      {0, kBackground, kBackground, kBackground, kBackground, kBackground, kBackground},
      {1, 100, kBackground, kBackground, kBackground, kBackground, kBackground},
      {2, 100, 101, kBackground, kBackground, kBackground, kBackground},
      {3, 100, 101, 102, kBackground, kBackground, kBackground},
      {4, 100, 101, 102, kCanvas, kBackground, kCanvas},
  };
  for (const auto& c : cases) {
    SCN_ComposeTotemFrame(c.stage);
    SCOPED_TRACE(testing::Message() << "stage " << c.stage);
    EXPECT_EQ(At(160, 109), c.figure0);
    EXPECT_EQ(At(229, 94), c.figure1);
    EXPECT_EQ(At(92, 95), c.figure2);
    EXPECT_EQ(At(161, 180), c.window);
    EXPECT_EQ(At(161, 20), c.windowTop);  // canvas colour 36 lets the background through
    EXPECT_EQ(At(129, 109), c.figure0Edge);
    EXPECT_EQ(At(5, 5), kBackground);
  }
}

// The window's left edge is its point's x minus 33 and its top edge the
// point's y minus 90 (half of 67 and of 181, divided as integers).
TEST_F(SCN_TotemFrame, PlacesTheWindowThirtyThreeLeftAndNinetyAboveItsPoint) {
  PlaceRing(0);
  for (int i = 0; i < 3; ++i) std::memset(totemSprites[i], 1, kSpriteBytes);  // figures all transparent
  std::memset(animationFrame, kCanvas, kPictureBytes);
  totemPoints[3].screenX = 161;
  totemPoints[3].screenY = 101;
  SCN_ComposeTotemFrame(4);
  const struct {
    int column, row;
    uint8_t shown;
  } pixels[] = {{127, 100, kBackground}, {128, 100, kCanvas}, {194, 100, kCanvas}, {195, 100, kBackground},
                {161, 10, kBackground},  {161, 11, kCanvas},  {161, 191, kCanvas}, {161, 192, kBackground}};
  for (const auto& p : pixels) EXPECT_EQ(At(p.column, p.row), p.shown) << p.column << ", " << p.row;
}

TEST_F(SCN_TotemFrame, KeepsFiguresAndWindowInsideTheFrame) {
  PlaceRing(0);
  totemPoints[0].screenX = -20;
  totemPoints[0].screenY = 190;
  totemPoints[3].screenX = 310;
  totemPoints[3].screenY = 5;
  uint8_t* const blockStart = workA - kFrameBytes;
  std::memset(blockStart, 0xA5, 3 * kFrameBytes);
  SCN_ComposeTotemFrame(4);
  int marginWrites = 0;
  for (int i = 0; i < kFrameBytes; ++i) marginWrites += (blockStart[i] != 0xA5) + (workA[kFrameBytes + i] != 0xA5);
  EXPECT_EQ(marginWrites, 0);
  EXPECT_EQ(At(0, 199), 100);
  EXPECT_EQ(At(319, 50), kCanvas);
}

namespace {

// The ring's rotation of one point with its sines, cosines, matrix entries
// and dot products each rounded to single precision (`single`), or kept in
// double throughout, as a compiler that drops the roundings would.
void RotateModel(bool single, int32_t tilt, int32_t spin, int32_t roll, const int32_t point[3], int32_t out[3]) {
  const auto round = [single](double value) {
    volatile float rounded = static_cast<float>(value);
    return single ? static_cast<double>(rounded) : value;
  };
  const auto radians = [](int32_t degrees) { return degrees * 3.141592654 / 180.0; };
  const double sT = round(std::sin(radians(tilt))), cT = round(std::cos(radians(tilt)));
  const double sS = round(std::sin(radians(spin))), cS = round(std::cos(radians(spin)));
  const double sR = round(std::sin(radians(roll))), cR = round(std::cos(radians(roll)));
  const double m[3][3] = {
      {round(cS * cR + sT * sS * sR), round(cT * sR), round(sT * cS * sR - sS * cR)},
      {round(sT * sS * cR - cS * sR), round(cT * cR), round(sT * cS * cR + sS * sR)},
      {round(cT * sS), round(-sT), round(cT * cS)},
  };
  for (int r = 0; r < 3; ++r) {
    const double dot = round(m[r][0] * point[0] + m[r][1] * point[1] + m[r][2] * point[2]);
    out[r] = static_cast<int32_t>(dot);
  }
}

}  // namespace

// The ring turns through single-precision sines, cosines and products: at
// the angles where keeping any of them in double gives another point, the
// ring gives the single-precision one, so a compiler or a flag that drops a
// rounding cannot pass unseen.
TEST(TOT_RotatePoints, RoundsEveryStepToSinglePrecision) {
  const int32_t point[3] = {2000003, -1500007, 1700011};
  int found = 0;
  for (int32_t spin = 0; spin < 720 && found < 8; spin += 7) {
    for (int32_t tilt : {10, 33}) {
      for (int32_t roll : {0, 21}) {
        int32_t single[3], wide[3];
        RotateModel(true, tilt, spin, roll, point, single);
        RotateModel(false, tilt, spin, roll, point, wide);
        if (std::memcmp(single, wide, sizeof single) == 0) continue;
        ++found;
        tiltAngle = tilt;
        spinAngle = spin;
        rollAngle = roll;
        for (TotemPoint& p : totemPoints) p = TotemPoint{point[0], point[1], point[2], 0, 0, 0, 0, 0, 0};
        TOT_RotatePoints();
        EXPECT_EQ(totemPoints[0].rx, single[0]) << "spin " << spin << " tilt " << tilt << " roll " << roll;
        EXPECT_EQ(totemPoints[0].ry, single[1]) << "spin " << spin << " tilt " << tilt << " roll " << roll;
        EXPECT_EQ(totemPoints[0].rz, single[2]) << "spin " << spin << " tilt " << tilt << " roll " << roll;
      }
    }
  }
  EXPECT_GE(found, 8) << "too few angles where the rounding shows";
}
