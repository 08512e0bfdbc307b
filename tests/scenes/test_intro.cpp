// The intro scroll's offset and frames: the colour-192 field, the black
// first and last rows, and the picture sliding down from above.
#include <gtest/gtest.h>

#include "scene_fixture.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

using scenes_test::SceneTest;

TEST(SCN_ComputeIntroOffset, FollowsTheRefreshCountAndRestsAtZero) {
  const struct {
    uint32_t since;
    int32_t offset;
  } cases[] = {{0, -200}, {1, -199}, {100, -100}, {199, -1}, {200, 0}, {5000, 0}};
  for (const auto& c : cases) EXPECT_EQ(SCN_ComputeIntroOffset(c.since), c.offset) << "since " << c.since;
}

class SCN_IntroFrame : public SceneTest {
 protected:
  // Picture value of a pixel: some zeros, so that the field shows through.
  static uint8_t PictureAt(int row, int column) { return (row + column) % 5 == 0 ? 0 : 1 + (row * 3 + column) % 200; }
  void SetUp() override {
    for (int row = 0; row < 240; ++row) {
      for (int column = 0; column < 320; ++column) introPicture[row * 320 + column] = PictureAt(row, column);
    }
  }
};

TEST_F(SCN_IntroFrame, ShowsTheSourceRowsThatHaveSlidIn) {
  for (uint32_t elapsed : {0u, 1u, 100u, 199u}) {
    SCN_ComposeIntroFrame(SCN_ComputeIntroOffset(elapsed));
    int wrong = 0;
    for (int row = 0; row < 200; ++row) {
      for (int column = 0; column < 320; ++column) {
        uint8_t expected = 192;
        // Screen row r shows source row r + 200 - elapsed once it has slid in.
        if (row < static_cast<int>(elapsed)) {
          const uint8_t source = PictureAt(row + 200 - static_cast<int>(elapsed), column);
          if (source != 0) expected = source;
        }
        if (row == 0 || row == 199) expected = 0;
        if (workA[row * 320 + column] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "elapsed " << elapsed;
  }
}
