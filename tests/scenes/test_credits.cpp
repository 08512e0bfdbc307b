// The credits: the pose of the three objects, and the composition of the
// picture with the keyed lines and their glow.
#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

using scenes_test::SceneTest;

TEST(SCN_ComputeCreditsAngle, TurnsOneAndAHalfDegreesPerRefresh) {
  const struct {
    uint32_t frames;
    int32_t angle;
  } cases[] = {{0, 0}, {1, 1}, {3, 4}, {60, 90}, {4000000000u, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(SCN_ComputeCreditsAngle(c.frames), c.angle) << "frames " << c.frames;
}

TEST(SCN_SetCreditsPose, SetsTheAnglesAndDepthsOfTheThreeSlots) {
  SCN_SetCreditsPose(0);
  const int32_t angles[3][3] = {{0, 0, 90}, {90, 180, 0}, {180, 0, 90}};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(meshSlots[3 + k].angle[j], angles[k][j]) << "slot " << 3 + k;
  }
  EXPECT_EQ(wireDepth[0], 40 * 65536);
  EXPECT_EQ(wireDepth[1], 30 * 65536);
  EXPECT_EQ(wireDepth[2], 0);
  SCN_SetCreditsPose(90);
  EXPECT_EQ(meshSlots[3].angle[2], 0);
  EXPECT_EQ(meshSlots[4].angle[1], 270);
  EXPECT_EQ(meshSlots[5].angle[2], 180);
  const int32_t depths[3] = {30, 20, 10};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(wireDepth[k], depths[k] * 65536, 1) << "slot " << 3 + k;
}

class SCN_CreditsFrame : public SceneTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < kFrameBytes; ++i) creditsPicture[i] = static_cast<uint8_t>(i % 211);
  }
};

// A frame with no line pixels shows the credits picture unchanged except for
// black rows 0 and 199, whatever an earlier scene left in the margins that
// the glow reads (the byte before and the byte after the line frame).
TEST_F(SCN_CreditsFrame, WithoutLinesShowsThePictureWithBlackFirstAndLastRows) {
  workA[-1] = 3;
  workA[kFrameBytes] = 0;
  SCN_ComposeCreditsFrame(0);
  int wrong = 0;
  for (int i = 0; i < kFrameBytes; ++i) {
    const bool edgeRow = i < 320 || i >= 63680;
    wrong += workA[i] != (edgeRow ? 0 : creditsPicture[i]);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(currentSlot, 5);
}

TEST_F(SCN_CreditsFrame, DrawsSharpLinesOverTheirGlow) {
  // One face of slot 3 with one flagged edge, 64 units long.
  Vertex vertices[3] = {scenes_test::MakeVertex(0, 0, 0), scenes_test::MakeVertex(64, 0, 0),
                        scenes_test::MakeVertex(0, 64, 0)};
  Face faces[1] = {};
  faces[0].a = 0;
  faces[0].b = 1;
  faces[0].c = 2;
  faces[0].edgeAB = 1;
  scenes_test::SlotMesh mesh(3, vertices, 3, faces, 1);
  SCN_ComposeCreditsFrame(0);
  int line = 0, glow = 0, other = 0;
  for (int i = 320; i < 63680; ++i) {
    if (workA[i] == creditsPicture[i]) continue;
    if (workA[i] == 223) {
      ++line;
    } else if (workA[i] > 223 && workA[i] < 255) {
      ++glow;
    } else {
      ++other;
    }
  }
  EXPECT_GT(line, 5);
  EXPECT_GT(glow, line);
  EXPECT_EQ(other, 0);
}
