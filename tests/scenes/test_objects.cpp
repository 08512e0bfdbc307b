// The background fade-in, the sway path, the zoom factor, the zoom's and
// the natural-size copy's clipping, and the slide of the object.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "shell/clock.h"
#include "shell/memory.h"

using scenes_test::SceneTest;

static std::vector<std::array<uint8_t, kPaletteBytes>> fadeUploads;

static void RecordUpload(const uint8_t* palette) {
  std::array<uint8_t, kPaletteBytes> copy;
  std::memcpy(copy.data(), palette, kPaletteBytes);
  fadeUploads.push_back(copy);
}

class SCN_FadeIn : public SceneTest {};

TEST_F(SCN_FadeIn, RisesFromBlackToOneBelowInHundredAndOneSteps) {
  for (int i = 0; i < kPaletteBytes; ++i) objectPalette[i] = static_cast<uint8_t>(i % 64);
  fadeUploads.clear();
  EXPECT_EQ(SCN_RunFadeInSteps(RecordUpload), 101);
  ASSERT_EQ(fadeUploads.size(), 101u);
  for (int i = 0; i < kPaletteBytes; ++i) {
    ASSERT_EQ(fadeUploads.front()[i], 0) << "component " << i;
    ASSERT_EQ(fadeUploads.back()[i], objectPalette[i] == 0 ? 0 : objectPalette[i] - 1) << "component " << i;
    for (size_t k = 1; k < fadeUploads.size(); ++k) ASSERT_GE(fadeUploads[k][i], fadeUploads[k - 1][i]);
  }
}

TEST(SCN_ComputeObjectOffset, SwaysNearAndFarAlongItsPath) {
  const struct { int32_t sway, z; } cases[] = {{0, 100}, {90, 1000}, {180, 100}, {270, 400}, {360, 100}};
  for (const auto& c : cases) {
    int32_t offset[3] = {};
    SCN_ComputeObjectOffset(c.sway, offset);
    EXPECT_EQ(offset[2], c.z) << "sway " << c.sway;
  }
  int32_t start[3] = {};
  SCN_ComputeObjectOffset(0, start);
  EXPECT_EQ(start[0], 100);
  EXPECT_EQ(start[1], 125);  // 75 + 50 + 0
}

// x = trunc(100 cos b + 100 sin b); y = trunc(75 sin(90 cos b) +
// 50 cos(b pi / 256) + sin(b pi / 200)), the last two terms taking b pi as
// radians and the last one unscaled.  Values from an independent evaluation.
TEST(SCN_ComputeObjectOffset, SwaysAlongTheTermsOfItsPath) {
  const struct { int32_t sway, x, y; } cases[] = {{45, 141, 110}, {128, 17, -60}, {300, -36, 9}, {450, 99, 36}};
  for (const auto& c : cases) {
    int32_t offset[3] = {};
    SCN_ComputeObjectOffset(c.sway, offset);
    EXPECT_EQ(offset[0], c.x) << "sway " << c.sway;
    EXPECT_EQ(offset[1], c.y) << "sway " << c.sway;
  }
}

TEST(SCN_ComputeZoomFactor, SwingsFromOneAndAQuarterToThreeQuarters) {
  EXPECT_EQ(SCN_ComputeZoomFactor(0), 1.25f);
  EXPECT_NEAR(SCN_ComputeZoomFactor(45), 1.0f, 1e-6);
  EXPECT_EQ(SCN_ComputeZoomFactor(90), 0.75f);
  EXPECT_NEAR(SCN_ComputeZoomFactor(134), 1.0f, 0.01);
}

// Pictures are one colour, the backdrop another, so the covered rectangle
// can be read back without restating the scaler.
class SCN_ZoomAndObjectFrame : public SceneTest {
 protected:
  static constexpr uint8_t kPicture = 77;
  static constexpr uint8_t kBackdrop = 5;
  static constexpr int kEmptySlot = 6;
  struct Rect {
    int top, bottom, left, right;  // inclusive
  };
  void SetUp() override {
    std::memset(backdrop, kBackdrop, kFrameBytes);
    currentSlot = kEmptySlot;
    SCN_SetObjectCounters({-90, 0, 0});
  }
  void SetPicture(int alternation, int width, int height) {
    zoomWidth[alternation - 1] = width;
    zoomHeight[alternation - 1] = height;
    std::memset(zoomPictures[alternation - 1], kPicture, static_cast<size_t>(width) * height);
  }
  // Counts pixels that differ from a frame of the rectangle over the
  // backdrop, whose bands are black when `bands` is set.
  static int Mismatches(const uint8_t* frame, const Rect& r, bool bands) {
    int wrong = 0;
    for (int row = 0; row < 200; ++row) {
      for (int column = 0; column < 320; ++column) {
        uint8_t expected = bands && (row < 20 || row >= 180) ? 0 : kBackdrop;
        if (row >= r.top && row <= r.bottom && column >= r.left && column <= r.right) expected = kPicture;
        if (frame[row * 320 + column] != expected) ++wrong;
      }
    }
    return wrong;
  }
};

TEST_F(SCN_ZoomAndObjectFrame, ZoomClipsTheScaledPictureToRowsAndColumnsFromOne) {
  const struct {
    int alternation, width, height;
    uint32_t since;
    Rect covered;
  } cases[] = {
      {1, 100, 80, 0, {50, 149, 13, 137}},   // 125 x 100 centred on column 75
      {1, 100, 80, 90, {70, 129, 38, 112}},  // 75 x 60
      {1, 320, 200, 0, {1, 199, 1, 274}},    // 400 x 250, cut at row 1 and column 1
      {2, 100, 80, 0, {50, 149, 170, 294}},  // left edge at column 170
      {2, 320, 200, 0, {1, 199, 170, 319}},
      // 500 x 375: longer than the frame and the margin after it, still clipped and drawn.
      {1, 400, 300, 0, {1, 199, 1, 319}},
      {2, 400, 300, 0, {1, 199, 170, 319}},
      // 625 x 500 cannot be scaled into the work block at all: left out ...
      {1, 500, 400, 0, {-1, -1, -1, -1}},
      // ... until the zoom has shrunk it to 375 x 300.
      {1, 500, 400, 90, {1, 199, 1, 262}},
  };
  for (const auto& c : cases) {
    SetPicture(c.alternation, c.width, c.height);
    SCN_ComposeZoomFrame(c.alternation, c.since);
    EXPECT_EQ(Mismatches(workB, c.covered, c.alternation >= 2), 0)
        << "alternation " << c.alternation << ", " << c.width << " x " << c.height << ", since " << c.since;
  }
}

TEST_F(SCN_ZoomAndObjectFrame, ObjectSceneLaysThePictureAtItsPlaceAndKeepsItInsideTheFrame) {
  const struct {
    int alternation, width, height;
    Rect covered;
  } cases[] = {
      {1, 100, 80, {60, 139, 25, 124}},  // centred on column 75
      {2, 100, 80, {60, 139, 170, 269}}, {4, 100, 80, {60, 139, 0, 99}},
      {3, 200, 240, {0, 199, 170, 319}},  // larger than the frame: cut at its edges
      {4, 330, 220, {0, 199, 0, 319}},
  };
  uint8_t* const blockStart = workA - kFrameBytes;
  for (const auto& c : cases) {
    SetPicture(c.alternation, c.width, c.height);
    std::memset(blockStart, 0xA5, 3 * kFrameBytes);
    SCN_ComposeObjectFrame(c.alternation);
    SCOPED_TRACE(testing::Message() << "alternation " << c.alternation << ", " << c.width << " x " << c.height);
    EXPECT_EQ(Mismatches(workA, c.covered, true), 0);
    int marginWrites = 0;
    for (int i = 0; i < kFrameBytes; ++i) marginWrites += (blockStart[i] != 0xA5) + (workA[kFrameBytes + i] != 0xA5);
    EXPECT_EQ(marginWrites, 0);
  }
}

// Object scene 1 runs its own pipeline order: the transform first, so its
// shadow comes from this frame's pose.  The later alternations project the
// shadow first, from the pose of the frame before.
TEST_F(SCN_ZoomAndObjectFrame, ObjectSceneOneShadowsThisFramesPoseTheOthersTheLastOne) {
  Vertex vertices[3] = {scenes_test::MakeVertex(30, 0, 0), scenes_test::MakeVertex(0, 30, 0),
                        scenes_test::MakeVertex(0, 0, 30)};
  Face faces[1] = {};
  faces[0].b = 1;
  faces[0].c = 2;
  scenes_test::SlotMesh mesh(kEmptySlot, vertices, 3, faces, 1);
  for (int alternation = 1; alternation <= 4; ++alternation) {
    SCOPED_TRACE(testing::Message() << "alternation " << alternation);
    frameCount = 100;
    SCN_ComposeObjectFrame(alternation);
    frameCount = 137;  // a new pose
    SCN_ComposeObjectFrame(alternation);
    Vertex cast[3];
    std::memcpy(cast, shadowVertices, sizeof cast);
    R3D_ProjectShadow();  // the shadow of the pose now in the slot, under the same light
    bool fromThisPose = true;
    for (int i = 0; i < 3; ++i) {
      fromThisPose = fromThisPose && cast[i].x == shadowVertices[i].x && cast[i].y == shadowVertices[i].y &&
                     cast[i].z == shadowVertices[i].z;
    }
    EXPECT_EQ(fromThisPose, alternation == 1);
  }
  frameCount = 0;
}

TEST_F(SCN_ZoomAndObjectFrame, SlidesTheObjectInDuringSceneOneAndOutDuringZoomFour) {
  SetPicture(1, 10, 10);
  SetPicture(4, 10, 10);
  lightAngle[2] = 35;
  SCN_BeginObjectCounters(1);
  EXPECT_EQ(lightAngle[2], 0);
  EXPECT_EQ(SCN_GetObjectCounters().slideShift, -100);
  const struct {
    int frames;
    int32_t shift;
  } sceneOne[] = {{1, -99}, {97, -2}, {1, -1}, {1, 0}, {20, 0}};
  for (const auto& step : sceneOne) {
    for (int i = 0; i < step.frames; ++i) SCN_ComposeObjectFrame(1);
    EXPECT_EQ(SCN_GetObjectCounters().slideShift, step.shift);
  }
  EXPECT_EQ(lightAngle[2], 0);  // object scene 1 keeps its light angles at 0

  SCN_SetObjectCounters({-90, 500, 0});
  const struct {
    int frames;
    int32_t shift;
  } zoomFour[] = {{1, 1}, {49, 50}, {10, 50}};
  for (const auto& step : zoomFour) {
    for (int i = 0; i < step.frames; ++i) SCN_ComposeZoomFrame(4, 0);
    EXPECT_EQ(SCN_GetObjectCounters().slideShift, step.shift);
  }
  EXPECT_EQ(SCN_GetObjectCounters().swayPhase, 560);
  EXPECT_EQ(SCN_GetObjectCounters().lightPhase, -30);
}
