// The page around the show: the canvas that stands for the window (display
// memory turned through the DAC into RGBA), the console panel that stands
// for the text screen, the keys the page hands in, and the set-up form that
// stands for the sound set-up screen.  Owns the canvas picture and the
// text-mode key queue; reads display state only through DSP_TakeComplete.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/sound.h"
#include "platform/vga.h"
#include "platform/web.h"

namespace {
constexpr int kTextKeys = 16;  // presses beyond this, unread, are dropped
constexpr double kKeyPollMs = 10;
}  // namespace

// The page's script side (web/page.js): the canvas, the console panel and
// the set-up form.  Each call is a no-op on a page without that part.
EM_JS(void, web_show_canvas, (int shown), {
  if (Module.web && Module.web.showCanvas) Module.web.showCanvas(shown);
});
// The picture as the canvas takes it, width x height RGBA bytes, in one step.
EM_JS(void, web_blit, (const uint32_t* rgba, int width, int height), {
  if (Module.web && Module.web.blit) Module.web.blit(HEAPU8.subarray(rgba, rgba + 4 * width * height), width, height);
});
EM_JS(void, web_clear_console, (), {
  if (Module.web && Module.web.clearConsole) Module.web.clearConsole();
});
// The form's choice: 1 confirmed (device 0 auto, 1 none; rate in Hz; mode
// 0..3 as 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo), 0 when
// the page started without it.
EM_JS(int, web_setup_choice, (int* device, int* rate, int* mode), {
  const setup = Module.web && Module.web.setup;
  if (!setup) return 0;
  HEAP32[device >> 2] = setup.device == "none" ? 1 : 0;
  HEAP32[rate >> 2] = setup.rate;
  HEAP32[mode >> 2] = setup.mode;
  return 1;
});

static struct {
  uint8_t pixels[kFrameBytes];
  uint8_t dac[kPaletteBytes];
  uint32_t colours[256];
  // The picture for the canvas, bytes R, G, B, A: at the box's size by the
  // plan, so that the browser copies it as it is, or 320x200 for smooth
  // mode, which the browser's own scaling makes.
  std::vector<uint32_t> rgba = std::vector<uint32_t>(kFrameBytes);
  ScalePlan plan;
  bool atBox = false;
  bool taken = false;  // pixels and dac hold a complete picture
  bool stale = false;  // the canvas's size changed: the last picture is drawn again
  bool canvas = false;
  int textKeys[kTextKeys] = {};
  int textHead = 0;
  int textCount = 0;
} page;

void WEB_DrawIfChanged() {
  // A tick still being drawn is shown once it is complete, at the next look.
  if (!page.canvas) return;
  if (DSP_TakeComplete(page.pixels, page.dac) == DspTake::Taken) {
    page.taken = true;
  } else if (!page.stale || !page.taken) {
    return;
  }
  page.stale = false;
  VGA_DacToRgba(page.dac, page.colours);
  for (uint32_t& colour : page.colours) {  // 0xAARRGGBB to the canvas's byte order
    uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    colour = 0xFF000000u | (b << 16) | (g << 8) | r;
  }
  if (page.atBox) {
    SCL_Draw(&page.plan, page.pixels, page.colours, page.rgba.data(), page.plan.box.w);
    web_blit(page.rgba.data(), page.plan.box.w, page.plan.box.h);
    return;
  }
  for (int i = 0; i < kFrameBytes; ++i) page.rgba[i] = page.colours[page.pixels[i]];
  web_blit(page.rgba.data(), kScreenWidth, kScreenHeight);
}

// --- the window's operations ---

bool WIN_Open(std::string*, bool* noDisplay) {
  *noDisplay = false;
  page.canvas = true;
  web_show_canvas(1);
  return true;
}

void WIN_Close() {
  if (!page.canvas) return;
  WEB_DrawIfChanged();
  page.canvas = false;
  web_show_canvas(0);
}

// The page draws when the show next lets it run; the ticks that came due
// while the frame was drawn fire now, as the tick thread would have fired them.
void WIN_Notify() { TIM_CatchUp(); }

// --- the text-mode console ---

void TRM_Save() {}
void TRM_Restore() {}
void TRM_RestoreFromSignal() {}
void TRM_SetCursesActive(bool) {}

// The panel is the text screen of a real-time run; a headless run keeps
// every line, as a console that is not a terminal does.
void TRM_Clear() {
  if (!PLT_Options().headless) web_clear_console();
}

bool TRM_KeyWaiting() { return page.textCount > 0; }

// Waits for a press on the page; headless, no keyboard is there and the
// read returns 0 at once.
int TRM_ReadKey() {
  if (PLT_Options().headless) return 0;
  while (page.textCount == 0) {
    if (PLT_QuitPending()) return -1;
    WEB_Yield(kKeyPollMs);
    WEB_CatchUpTicks();
  }
  int code = page.textKeys[page.textHead];
  page.textHead = (page.textHead + 1) % kTextKeys;
  --page.textCount;
  return code;
}

// --- the set-up screen: the page's form, filled in before the start ---

int32_t SND_ConfigScreen() {
  const PlatformOptions& options = PLT_Options();
  if (options.headless || options.noSetup) return 0;
  int device = 0, rate = 0, mode = 0;
  if (!web_setup_choice(&device, &rate, &mode)) return 0;
  SndSettings& settings = SND_Settings();
  settings.device = device == 1 ? SndDevice::None : SndDevice::Auto;
  if (rate > 0) settings.rate = rate;
  if (mode >= 0 && mode <= 3) {
    settings.bits16 = mode >= 2;
    settings.stereo = mode % 2 == 1;
  }
  return 1;
}

// --- what the page hands in ---

void WEB_Key(int code) {
  if (VGA_InGraphicsMode()) {
    KBF_Push(code);
    return;
  }
  if (page.textCount == kTextKeys) return;
  page.textKeys[(page.textHead + page.textCount) % kTextKeys] = code;
  ++page.textCount;
}

void WEB_RequestQuit(int exitCode) { PLT_RequestQuit(exitCode); }

uint32_t WEB_SeekArrival() { return PLT_SeekArrival(); }

// An area beyond the largest side the scaler takes is laid out as if it
// were that large.
void WEB_ScaleLayout(int outputW, int outputH, int* layout) {
  const ScaleMode mode = PLT_Options().scale;
  SCL_Plan(mode, std::clamp(outputW, 1, kScaleMaxSide), std::clamp(outputH, 1, kScaleMaxSide), &page.plan);
  const ScaleRect box = page.plan.box;
  const int values[] = {box.x, box.y, box.w, box.h, static_cast<int>(mode)};
  std::memcpy(layout, values, sizeof values);
  page.atBox = mode != ScaleMode::Smooth;
  SCL_CropToBox(&page.plan);
  page.rgba.assign(page.atBox ? static_cast<size_t>(box.w) * box.h : kFrameBytes, 0);
  page.stale = true;
}
