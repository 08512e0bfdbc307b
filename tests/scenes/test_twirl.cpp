// The twirl: the identity frames of both variants, the background where the
// mapped point leaves the star picture, and the spin's switch to half speed.
#include <gtest/gtest.h>

#include <cstring>

#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

using scenes_test::SceneTest;

TEST(SCN_ComputeTwirlSpin, HalvesFromPositionTwentyFour) {
  const struct {
    uint32_t since, position;
    int32_t spin;
    int variant;
  } cases[] = {{700, 21, 700, 1}, {700, 22, 700, 1}, {700, 23, 700, 2}, {700, 24, 350, 2}, {701, 25, 350, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(SCN_ComputeTwirlSpin(c.since, c.position), c.spin) << "position " << c.position;
    EXPECT_EQ(SCN_SelectTwirlVariant(c.position), c.variant) << "position " << c.position;
  }
}

class SCN_TwirlFrame : public SceneTest {
 protected:
  static constexpr uint8_t kBackground = 9;
  void SetUp() override {
    std::memset(twirlBackground, kBackground, kFrameBytes);
    for (int i = 0; i < kFrameBytes; ++i) twirlStar[i] = i % 7 == 0 ? 0 : static_cast<uint8_t>(20 + i % 200);
  }
};

TEST_F(SCN_TwirlFrame, MapsEveryPixelToItselfAtSpinZero) {
  for (int variant : {1, 2}) {
    SCN_ComposeTwirlFrame(variant, 0);
    int wrong = 0;
    for (int i = 0; i < kFrameBytes; ++i) wrong += workA[i] != (twirlStar[i] != 0 ? twirlStar[i] : kBackground);
    EXPECT_EQ(wrong, 0) << "variant " << variant;
  }
}

TEST_F(SCN_TwirlFrame, ShowsTheBackgroundWhereTheTurnedPointLeavesThePicture) {
  std::memset(twirlStar, 44, kFrameBytes);
  // Spin 180 has no twist: the picture turns rigidly by 180/256 of a turn,
  // which carries the corners outside and keeps the centre.
  SCN_ComposeTwirlFrame(1, 180);
  EXPECT_EQ(workA[0], kBackground);
  EXPECT_EQ(workA[kFrameBytes - 1], kBackground);
  EXPECT_EQ(workA[100 * 320 + 160], 44);
  int background = 0;
  for (int i = 0; i < kFrameBytes; ++i) background += workA[i] == kBackground;
  EXPECT_GT(background, 0);
  EXPECT_LT(background, kFrameBytes / 2);
}

// The spin turns the picture clockwise on the screen.  At spin 2880 the
// amplitude is 0 and the spin is 64 of the 256 steps of a turn, so in the
// first variant the screen pixel 20 right of and 40 below the centre shows
// the star pixel 40 right of and 20 above it: a quarter turn.  The second
// variant adds the spin in its first two indices only and subtracts it in
// the fourth: the same screen pixel shows the star pixel 40 right of and
// 60 below the centre.
TEST_F(SCN_TwirlFrame, TurnsThePictureByTheSpinClockwise) {
  const struct { int variant, starColumn, starRow; } cases[] = {{1, 200, 80}, {2, 200, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant);
    std::memset(twirlStar, 0, kFrameBytes);
    twirlStar[c.starRow * 320 + c.starColumn] = 77;
    SCN_ComposeTwirlFrame(c.variant, 2880);
    EXPECT_EQ(workA[140 * 320 + 180], 77);
    int shown = 0;
    for (int i = 0; i < kFrameBytes; ++i) shown += workA[i] == 77;
    EXPECT_EQ(shown, 1);
  }
}
