// The key buffer of graphics mode (filled by the headless key schedule), the
// emulated display memory and DAC, and the DAC's conversion to 8-bit colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/vga.h"

namespace {

// Written by the tick observer, so a test can read how far the virtual clock has run without
// moving it.
uint32_t lastTick = 0;
void RecordTick(uint32_t tick) { lastTick = tick; }

// No tick fires before SND_SyncToRefresh, so the observer and the zeroed lastTick must be in place
// before that call. Tests that use this end with SND_Close.
void StartHeadless(std::vector<ScheduledKey> keys = {}) {
  PlatformOptions options;
  options.headless = true;
  options.keys = std::move(keys);
  PLT_Init(options);
  PLT_SetTickObserver(RecordTick);
  lastTick = 0;
  SND_SyncToRefresh(14285, nullptr, nullptr, nullptr);
}

TEST(KEY_Buffer, KeysArriveInOrderAndWaitingDoesNotConsume) {
  // Two presses share tick 2 to check order within one tick; the gap before tick 4 gives the
  // blocking read a wait to cross.
  StartHeadless({{2, 'a'}, {2, 'B'}, {4, 27}});
  VGA_SetMode(kModeGraphics);
  EXPECT_FALSE(KEY_Waiting());
  PLT_WaitTick();
  EXPECT_FALSE(KEY_Waiting());
  PLT_WaitTick();
  EXPECT_TRUE(KEY_Waiting());
  EXPECT_TRUE(KEY_Waiting());  // testing leaves the press in the buffer
  EXPECT_EQ(KEY_Read(), 'a');
  EXPECT_EQ(KEY_Read(), 'B');
  EXPECT_FALSE(KEY_Waiting());
  EXPECT_EQ(lastTick, 2u);
  // A blocking read lets the clock run to the next scheduled press ...
  EXPECT_EQ(KEY_Read(), 27);
  // No PLT_WaitTick ran since tick 2: KEY_Read itself moved the clock on.
  EXPECT_EQ(lastTick, 4u);
  // ... and with none left returns 0 at once.
  EXPECT_EQ(KEY_Read(), 0);
  EXPECT_EQ(lastTick, 4u);
  SND_Close();
}

TEST(KEY_Buffer, FullBufferDropsTheNewestPresses) {
  std::vector<ScheduledKey> keys;
  // All 100 presses fall on tick 1, so a single wait delivers them with no read in between.
  for (int i = 0; i < 100; ++i) keys.push_back({1, 'a' + i % 26});
  StartHeadless(keys);
  VGA_SetMode(kModeGraphics);
  PLT_WaitTick();
  int read = 0;
  while (KEY_Waiting()) {
    // The keys kept must be the earliest ones: had the first ten been dropped, this would read 'k'
    // instead of 'a'.
    EXPECT_EQ(KEY_Read(), 'a' + read % 26);
    ++read;
  }
  EXPECT_GT(read, 0);
  EXPECT_LT(read, 100);
  SND_Close();
}

TEST(VGA_ExpandComponent, ScalesSixBitsToEight) {
  struct Case {
    uint8_t six, eight;
  };
  // The top bits refill the low ones, v * 4 + v / 16: 32 gives 128 + 2 = 130, and 63 reaches the
  // full 255. Bits above the sixth are ignored, so 65 counts as 1.
  for (Case c : {Case{0, 0}, Case{1, 4}, Case{16, 65}, Case{32, 130}, Case{62, 251}, Case{63, 255}, Case{64 + 1, 4}}) {
    EXPECT_EQ(VGA_ExpandComponent(c.six), c.eight) << int(c.six);
  }
}

TEST(VGA_DacToRgba, PacksEachEntryAsOpaqueRgb) {
  uint8_t dac[kPaletteBytes] = {};
  dac[3 * 5 + 0] = 63;
  dac[3 * 5 + 1] = 32;
  dac[3 * 5 + 2] = 1;
  uint32_t rgba[256];
  VGA_DacToRgba(dac, rgba);
  // From the top byte down: alpha FF, red 63 as FF, green 32 as 82, blue 1 as 04.
  EXPECT_EQ(rgba[5], 0xFFFF8204u);
  EXPECT_EQ(rgba[0], 0xFF000000u);
}

TEST(VGA_Display, ModePaletteFillAndPresentReachTheDisplayState) {
  StartHeadless();
  EXPECT_FALSE(VGA_InGraphicsMode());
  // Filled before graphics mode is set; none of these 9s may show in the all-zero check below.
  VGA_Fill(9);
  VGA_SetMode(kModeGraphics);
  EXPECT_TRUE(VGA_InGraphicsMode());
  EXPECT_TRUE(std::all_of(screenBase, screenBase + kFrameBytes, [](uint8_t b) { return b == 0; }));
  struct Entry {
    int index;
    uint8_t r, g, b;
  };
  // The adapter's default palette until the first upload.
  for (Entry e : {Entry{1, 0, 0, 42}, Entry{15, 63, 63, 63}, Entry{31, 63, 63, 63}, Entry{32, 0, 0, 63},
                  Entry{40, 63, 0, 0}, Entry{255, 0, 0, 0}}) {
    const uint8_t* at = VGA_Dac() + 3 * e.index;
    EXPECT_EQ(at[0], e.r) << e.index;
    EXPECT_EQ(at[1], e.g) << e.index;
    EXPECT_EQ(at[2], e.b) << e.index;
  }

  uint8_t palette[kPaletteBytes];
  // Values stay below 64, within the DAC's six bits, so the upload can be compared byte for byte.
  for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
  VGA_SetPalette(palette);
  EXPECT_TRUE(std::equal(palette, palette + kPaletteBytes, VGA_Dac()));

  static uint8_t frame[kFrameBytes];
  std::iota(frame, frame + kFrameBytes, 0);
  VGA_Present(frame);
  EXPECT_TRUE(std::equal(frame, frame + kFrameBytes, screenBase));
  VGA_Fill(200);
  EXPECT_TRUE(std::all_of(screenBase, screenBase + kFrameBytes, [](uint8_t b) { return b == 200; }));

  VGA_SetMode(kModeText);
  EXPECT_FALSE(VGA_InGraphicsMode());
  SND_Close();
}

}  // namespace
