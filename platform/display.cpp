// The five display operations over the emulated display memory and colour
// DAC, with the present pacing and the mode switch.  Owns display memory,
// the DAC and the mode; the window thread reads them only through
// DSP_TakeChanged, under the display lock.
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
  bool changed = false;
  bool graphics = false;          // show's thread only
  uint32_t lastPresentTick = 0;   // show's thread only
  bool presented = false;         // a frame has been presented since the mode switch
} dsp;

uint8_t* const screenBase = dsp.memory;

// The adapter's power-on palette of the 256-colour mode: sixteen text
// colours, a grey ramp, then nine 24-hue rings of falling brightness and
// saturation, and eight blacks.
static void FillDefaultPalette(uint8_t* dac) {
  static const uint8_t kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // Each ring: its low value and the three steps up to its high value.
  static const uint8_t kRings[9][5] = {{63, 0, 16, 31, 47},  {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
                                       {28, 0, 7, 14, 21},   {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
                                       {16, 0, 4, 8, 12},    {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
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
        case 0: rgb[0] = rising, rgb[1] = lo, rgb[2] = hi; break;
        case 1: rgb[0] = hi, rgb[1] = lo, rgb[2] = falling; break;
        case 2: rgb[0] = hi, rgb[1] = rising, rgb[2] = lo; break;
        case 3: rgb[0] = falling, rgb[1] = hi, rgb[2] = lo; break;
        case 4: rgb[0] = lo, rgb[1] = hi, rgb[2] = rising; break;
        default: rgb[0] = lo, rgb[1] = falling, rgb[2] = hi; break;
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
  dsp.graphics = false;
  dsp.presented = false;
  dsp.lastPresentTick = 0;
}

bool DSP_TakeChanged(uint8_t* pixels, uint8_t* dac) {
  if (PLT_Virtual()) return false;  // a seek is under way: nothing is shown until it arrives
  std::lock_guard<std::mutex> guard(dsp.lock);
  if (!dsp.changed) return false;
  std::memcpy(pixels, dsp.memory, sizeof dsp.memory);
  std::memcpy(dac, dsp.dac, sizeof dsp.dac);
  dsp.changed = false;
  return true;
}

void DSP_MarkChanged() {
  std::lock_guard<std::mutex> guard(dsp.lock);
  dsp.changed = true;
}

static void Changed() {
  dsp.changed = true;  // display lock held
}

void VGA_SetMode(int mode) {
  PLT_NoteCall();
  if (mode == kModeGraphics) {
    {
      std::lock_guard<std::mutex> guard(dsp.lock);
      std::memset(dsp.memory, 0, sizeof dsp.memory);
      FillDefaultPalette(dsp.dac);
      Changed();
    }
    dsp.presented = false;
    if (!dsp.graphics && !PLT_Options().headless) {
      std::string error;
      if (!WIN_Open(&error)) {
        PLT_Shutdown();
        std::fprintf(stderr, "demo: cannot open a window: %s\n", error.c_str());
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
  PLT_NoteCall();
  {
    std::lock_guard<std::mutex> guard(dsp.lock);
    // The DAC keeps six bits of each component, as the adapter's does.
    for (int i = 0; i < kPaletteBytes; ++i) dsp.dac[i] = palette[i] & 63;
    Changed();
  }
  if (dsp.graphics) WIN_Notify();
}

// One present per tick under refresh pacing: a second one within the same
// tick waits for the next.  Headless, waiting is the virtual clock's jump.
static void PaceBeforePresent() {
  const PlatformOptions& options = PLT_Options();
  if (options.pace == Pace::Free) {
    if (PLT_Virtual()) HLS_ChargeFreePresent();
    return;
  }
  if (!dsp.presented || dsp.lastPresentTick != TCK_Count()) return;
  if (PLT_Virtual()) {
    HLS_WaitTick();
  } else if (TCK_Started()) {
    TCK_WaitNext();
  }
  PLT_TakeQuit();
}

void VGA_Present(const uint8_t* frame) {
  PLT_TakeQuit();
  PLT_NoteCall();
  PaceBeforePresent();
  {
    std::lock_guard<std::mutex> guard(dsp.lock);
    std::memcpy(dsp.memory, frame, sizeof dsp.memory);
    Changed();
  }
  dsp.presented = true;
  dsp.lastPresentTick = TCK_Count();
  if (dsp.graphics) WIN_Notify();
}

void VGA_Fill(uint8_t colour) {
  PLT_NoteCall();
  {
    std::lock_guard<std::mutex> guard(dsp.lock);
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
