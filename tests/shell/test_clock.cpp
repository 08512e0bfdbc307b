// The frame clock, the sync test and the keyboard checks, on the headless platform.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/vga.h"
#include "shell/clock.h"

TEST(MUS_Reached, ComparesPositionAndRowSeparately) {
  struct Case {
    PlayPosition at;
    uint32_t position, row;
    bool reached;
  } cases[] = {
      {{30, 61}, 30, 61, true},
      // A later position in an early row does not count.
      {{31, 10}, 30, 61, false},
      {{31, 61}, 30, 61, true},
      {{29, 63}, 30, 61, false},
      // (9, row >= 1) is not reached at row 0, nor at row 0 of any later position.
      {{9, 0}, 9, 1, false},
      {{10, 0}, 9, 1, false},
      {{9, 1}, 9, 1, true},
      {{7, 5}, 6, 20, false},
      {{7, 20}, 6, 20, true},
      {{0, 0}, 0, 0, true},
      // The comparison is unsigned.
      {{0xFFFFFFFFu, 0}, 3, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MUS_ReachedAt(c.at, c.position, c.row), c.reached)
        << "at (" << c.at.position << ", " << c.at.row << ") for (" << c.position << ", " << c.row << ")";
  }
}

class HeadlessClock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PlatformOptions options;
    options.headless = true;
    options.keys = {{2, 'x'}, {4, 27}, {6, 'q'}};
    PLT_Init(options);
    SND_SetDefaults();
    int32_t period = 0;
    ASSERT_EQ(SND_MeasureRefresh(&period), 0);
    ASSERT_EQ(SND_Init(), 0);
    ASSERT_EQ(SND_SyncToRefresh(period, CLK_OnRefresh, nullptr, nullptr), 0);
    VGA_SetMode(kModeGraphics);  // the key buffer of the graphics mode
  }
};

TEST_F(HeadlessClock, WaitNextFrameReturnsAtTheNextTick) {
  for (int i = 0; i < 3; ++i) {
    uint32_t before = frameCount.load();
    CLK_WaitNextFrame();
    EXPECT_EQ(frameCount.load(), before + 1);
  }
}

TEST_F(HeadlessClock, KeyboardChecks) {
  while (frameCount.load() < 2) CLK_WaitNextFrame();
  // The any-key check would end the program; the key is still there after a look.
  ASSERT_TRUE(KEY_Waiting());
  EXPECT_EXIT(KBD_AbortOnAnyKey(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(KEY_Waiting());
  // The Escape check consumes any other key and goes on.
  KBD_AbortOnEscape();
  EXPECT_FALSE(KEY_Waiting());
  KBD_AbortOnAnyKey();  // nothing waiting: returns
  while (frameCount.load() < 4) CLK_WaitNextFrame();
  EXPECT_EXIT(KBD_AbortOnEscape(), ::testing::ExitedWithCode(0), "");
}
