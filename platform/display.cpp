// The five display operations over the emulated display memory and colour
// DAC, and the mode switch.  None of them waits: pacing is the pacing
// point's (pacing.cpp), which each present tells of its refresh.  Owns display memory,
// the DAC and the mode; the window thread reads them only through
// DSP_TakeComplete, under the display lock.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/vga.h"

static struct {
  std::mutex lock;  // display memory and DAC against the window thread
  uint8_t memory[kFrameBytes] = {};
  uint8_t dac[kPaletteBytes] = {};
  bool changed = false;  // display state differs from the last one taken or latched
  // The state as the latest completed tick left it, for the window: latched
  // when the first change of a later tick comes, so that the window never
  // shows a tick half done (a new picture still under the old palette).
  uint8_t completeMemory[kFrameBytes] = {};
  uint8_t completeDac[kPaletteBytes] = {};
  bool completeFresh = false;  // latched and not yet taken
  uint32_t changeTick = 0;     // the tick of the latest change
  bool graphics = false;       // show's thread only
} dsp;

uint8_t* const screenBase = dsp.memory;

// The adapter's power-on palette of the 256-colour mode: sixteen text
// colours, a grey ramp, then nine 24-hue rings of falling brightness and
// saturation, and eight blacks.
static void FillDefaultPalette(uint8_t* dac) {
  static const uint8_t kText[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // Each ring: its low value and the three steps up to its high value.
  static const uint8_t kRings[9][5] = {{63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
                                       {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
                                       {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
  int entry = 0;
  for (const auto& colour : kText) std::memcpy(dac + 3 * entry++, colour, 3);
  for (uint8_t grey : kGrey) {
    std::memset(dac + 3 * entry++, grey, 3);
  }
  for (const auto& ring : kRings) {
    const uint8_t hi = ring[0], lo = ring[1];
    const uint8_t up[5] = {lo, ring[2], ring[3], ring[4], hi};  // lo .. hi
    // Blue to magenta to red to yellow to green to cyan and back toward blue.
    for (int step = 0; step < 24; ++step) {
      int side = step / 4, at = step % 4;
      uint8_t rising = up[at], falling = up[4 - at];
      uint8_t rgb[3];
      switch (side) {
        case 0:
          rgb[0] = rising, rgb[1] = lo, rgb[2] = hi;
          break;
        case 1:
          rgb[0] = hi, rgb[1] = lo, rgb[2] = falling;
          break;
        case 2:
          rgb[0] = hi, rgb[1] = rising, rgb[2] = lo;
          break;
        case 3:
          rgb[0] = falling, rgb[1] = hi, rgb[2] = lo;
          break;
        case 4:
          rgb[0] = lo, rgb[1] = hi, rgb[2] = rising;
          break;
        default:
          rgb[0] = lo, rgb[1] = falling, rgb[2] = hi;
          break;
      }
      std::memcpy(dac + 3 * entry++, rgb, 3);
    }
  }
  std::memset(dac + 3 * entry, 0, static_cast<size_t>(kPaletteBytes - 3 * entry));
}

void DSP_Reset() {
  std::lock_guard<std::mutex> guard(dsp.lock);
  std::memset(dsp.memory, 0, sizeof dsp.memory);
  std::memset(dsp.dac, 0, sizeof dsp.dac);
  dsp.changed = false;
  dsp.completeFresh = false;
  dsp.changeTick = 0;
  dsp.graphics = false;
}

// Display lock held.  Without a running tick every change is a moment of its own.
static bool CurrentIsComplete() { return !TCK_Started() || dsp.changeTick != TCK_Count(); }

DspTake DSP_TakeComplete(uint8_t* pixels, uint8_t* dac) {
  if (!TIM_Live()) return DspTake::Nothing;  // a seek is under way: nothing is shown until it arrives
  std::lock_guard<std::mutex> guard(dsp.lock);
  if (CurrentIsComplete()) {
    if (!dsp.changed && !dsp.completeFresh) return DspTake::Nothing;
    std::memcpy(pixels, dsp.memory, sizeof dsp.memory);
    std::memcpy(dac, dsp.dac, sizeof dsp.dac);
    dsp.changed = dsp.completeFresh = false;
    return DspTake::Taken;
  }
  if (dsp.completeFresh) {
    std::memcpy(pixels, dsp.completeMemory, sizeof dsp.completeMemory);
    std::memcpy(dac, dsp.completeDac, sizeof dsp.completeDac);
    dsp.completeFresh = false;
    return DspTake::Taken;
  }
  return dsp.changed ? DspTake::Pending : DspTake::Nothing;
}

void DSP_MarkChanged() {
  std::lock_guard<std::mutex> guard(dsp.lock);
  dsp.changed = true;
}

// Display lock held, before a change: the first change of a new tick keeps
// the state that the ticks before it completed.  Nobody looks on the
// virtual clock (headless, or a seek on its way).
static void BeginChange() {
  if (!TIM_Live() || !TCK_Started()) return;
  uint32_t tick = TCK_Count();
  if (tick == dsp.changeTick) return;
  if (dsp.changed) {
    std::memcpy(dsp.completeMemory, dsp.memory, sizeof dsp.memory);
    std::memcpy(dsp.completeDac, dsp.dac, sizeof dsp.dac);
    dsp.completeFresh = true;
    dsp.changed = false;
  }
  dsp.changeTick = tick;
}

static void Changed() {
  dsp.changed = true;  // display lock held
}

void VGA_SetMode(int mode) {
  if (mode == kModeGraphics) {
    {
      std::lock_guard<std::mutex> guard(dsp.lock);
      BeginChange();
      std::memset(dsp.memory, 0, sizeof dsp.memory);
      FillDefaultPalette(dsp.dac);
      Changed();
    }
    if (!dsp.graphics && !PLT_Options().headless) {
      std::string error;
      bool noDisplay = false;
      if (!WIN_Open(&error, &noDisplay)) {
        PLT_Shutdown();
        std::fprintf(stderr, "demo: cannot open a window: %s\n", error.c_str());
        if (noDisplay) {
          std::fputs(
              "demo: to watch it anyway, capture it headless (--headless with --video-out FILE or "
              "--frames DIR), or run it under xvfb-run\n",
              stderr);
        }
        std::exit(1);
      }
    }
    dsp.graphics = true;
  } else if (mode == kModeText) {
    if (dsp.graphics && !PLT_Options().headless) WIN_Close();
    dsp.graphics = false;
    TRM_Clear();
  }
}

void VGA_SetPalette(const uint8_t* palette) {
  {
    std::lock_guard<std::mutex> guard(dsp.lock);
    BeginChange();
    // The DAC keeps six bits of each component, as the adapter's does.
    for (int i = 0; i < kPaletteBytes; ++i) dsp.dac[i] = palette[i] & 63;
    Changed();
  }
  if (dsp.graphics) WIN_Notify();
}

void VGA_Present(const uint8_t* frame) {
  PLT_TakeQuit();
  PAC_OnPresent();
  {
    std::lock_guard<std::mutex> guard(dsp.lock);
    BeginChange();
    std::memcpy(dsp.memory, frame, sizeof dsp.memory);
    Changed();
  }
  if (dsp.graphics) WIN_Notify();
}

void VGA_Fill(uint8_t colour) {
  {
    std::lock_guard<std::mutex> guard(dsp.lock);
    BeginChange();
    std::memset(dsp.memory, colour, sizeof dsp.memory);
    Changed();
  }
  if (dsp.graphics) WIN_Notify();
}

void VGA_WaitRetrace() { PLT_WaitTick(); }

const uint8_t* VGA_Dac() { return dsp.dac; }

bool VGA_InGraphicsMode() { return dsp.graphics; }

uint8_t VGA_ExpandComponent(uint8_t component) {
  uint8_t six = component & 63;
  return static_cast<uint8_t>((six << 2) | (six >> 4));
}

void VGA_DacToRgba(const uint8_t* dac, uint32_t* rgba) {
  for (int i = 0; i < 256; ++i) {
    uint32_t r = VGA_ExpandComponent(dac[3 * i]), g = VGA_ExpandComponent(dac[3 * i + 1]),
             b = VGA_ExpandComponent(dac[3 * i + 2]);
    rgba[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
}
