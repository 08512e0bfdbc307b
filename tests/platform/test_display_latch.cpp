// What the window takes from display memory and the DAC: the state as the
// latest completed refresh tick left it, never a tick half done.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/vga.h"

namespace {

struct State {
  uint8_t pixels[kFrameBytes];
  uint8_t dac[kPaletteBytes];
};

void Make(State* state, uint8_t seed) {
  for (int i = 0; i < kFrameBytes; ++i) state->pixels[i] = static_cast<uint8_t>(i * 7 + seed);
  for (int i = 0; i < kPaletteBytes; ++i) state->dac[i] = static_cast<uint8_t>((i + seed) & 63);
}

bool Same(const State& a, const uint8_t* pixels, const uint8_t* dac) {
  return std::memcmp(a.pixels, pixels, kFrameBytes) == 0 && std::memcmp(a.dac, dac, kPaletteBytes) == 0;
}

// A new picture's palette is uploaded and the picture presented in one
// tick: until that tick is over the window gets the previous tick's picture
// and palette (never the old picture under the new palette), then both new
// ones together.
TEST(DSP_TakeComplete, GivesTheLatestCompletedTickNeverAHalfDoneOne) {
  PlatformOptions options;
  options.noSetup = true;  // the real tick thread, no window
  PLT_Init(options);
  SND_SyncToRefresh(14285, nullptr, nullptr, nullptr);
  static State a, b;
  Make(&a, 1);
  Make(&b, 2);
  static uint8_t pixels[kFrameBytes], dac[kPaletteBytes];
  bool ran = false;
  // A tick boundary falling inside a step makes that attempt say nothing; a
  // loaded machine gets a few tries.
  for (int attempt = 0; attempt < 20 && !ran; ++attempt) {
    PLT_WaitTick();
    uint32_t first = TCK_Count();
    VGA_SetPalette(a.dac);
    VGA_Present(a.pixels);
    DSP_TakeComplete(pixels, dac);  // whatever came before
    PLT_WaitTick();
    uint32_t second = TCK_Count();
    VGA_SetPalette(b.dac);  // the next tick: a new palette, its picture still to come
    DspTake during = DSP_TakeComplete(pixels, dac);
    bool tookA = Same(a, pixels, dac);
    VGA_Present(b.pixels);
    DspTake beforeEnd = DSP_TakeComplete(pixels, dac);
    if (TCK_Count() != second || second != first + 1) continue;
    EXPECT_EQ(during, DspTake::Taken);
    EXPECT_TRUE(tookA) << "the completed tick's picture with its own palette";
    EXPECT_EQ(beforeEnd, DspTake::Pending) << "the new picture waits for its tick to end";
    PLT_WaitTick();
    EXPECT_EQ(DSP_TakeComplete(pixels, dac), DspTake::Taken);
    EXPECT_TRUE(Same(b, pixels, dac)) << "picture and palette of the completed tick together";
    EXPECT_EQ(DSP_TakeComplete(pixels, dac), DspTake::Nothing);
    ran = true;
  }
  EXPECT_TRUE(ran) << "no attempt fitted in its ticks";
  SND_Close();
}

}  // namespace
