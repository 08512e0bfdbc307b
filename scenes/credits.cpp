// The credits: three wireframe objects turn and move in depth over the
// credits picture, sharp lines over a soft glow, until the music's end;
// then text mode and the orderly shutdown.  Owns nothing that carries from
// frame to frame; writes the angles of slots 3..5, wireDepth and currentSlot.
#include <cmath>
#include <cstring>

#include "engine3d/fixed.h"
#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "engine3d/wire.h"
#include "gfx/pixel.h"
#include "platform/types.h"
#include "platform/vga.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/exit.h"
#include "shell/memory.h"

constexpr int kFirstWireSlot = 3;
constexpr int kWireSlots = 3;
constexpr uint8_t kLineBackground = 255;  // background of the line frames and key of the final copy

int32_t SCN_ComputeCreditsAngle(uint32_t frames) { return R3D_Trunc(frames * 1.5); }

void SCN_SetCreditsPose(int32_t a) {
  const int32_t angles[kWireSlots][3] = {
      {a, -a, 90 - a},
      {90 - a, a + 180, -a},
      {a + 180, a, a + 90},
  };
  for (int k = 0; k < kWireSlots; ++k) {
    for (int j = 0; j < 3; ++j) meshSlots[kFirstWireSlot + k].angle[j] = angles[k][j];
  }
  const double sa = std::sin(a * kShowPi / 180.0);
  const double ca = std::cos(a * kShowPi / 180.0);
  wireDepth[0] = R3D_Trunc((ca * 10.0 + 30.0) * 65536.0);
  wireDepth[1] = R3D_Trunc((-sa * 10.0 + 30.0) * 65536.0);
  wireDepth[2] = R3D_Trunc(sa * 10.0 * 65536.0);
}

// Sharp lines over their own glow.  Drawn again from the same projection
// they would mark exactly the pixels that they mark in the line frame, where
// they are the only pixels of the wire colour (its background is another):
// so the line frame selects them, and the lines are walked once a frame.
static_assert(kWireColour != kLineBackground);
static void layLinesOverGlow(const uint8_t* __restrict lines, uint8_t* __restrict glow) {
  for (int32_t i = 0; i < kFrameBytes; ++i) glow[i] = lines[i] == kWireColour ? kWireColour : glow[i];
}

void SCN_ComposeCreditsFrame(uint32_t frames) {
  currentSlot = kFirstWireSlot;
  SCN_SetCreditsPose(SCN_ComputeCreditsAngle(frames));
  // The glow reads one byte before and one after the line frame; they take
  // the background too, so that the frame's corner pixels glow only next to
  // a line, never from what an earlier scene left in the margins.
  std::memset(workA - 1, kLineBackground, kFrameBytes + 2);
  for (int k = 0; k < kWireSlots; ++k) {
    currentSlot = kFirstWireSlot + k;
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_ProjectWire();
    R3D_DrawWire(workA);
  }
  PIX_Blur(workA, workB);
  layLinesOverGlow(workA, workB);
  std::memcpy(workA, creditsPicture, kFrameBytes);
  PIX_CopyKeyed(workB, workA, kLineBackground);
}

void SCN_Credits() {
  timelineStep = kStepCreditsEntry;
  VGA_Present(twirlBackground);
  SCN_WaitUntil(kCueCredits.position, kCueCredits.row);
  timelineStep = kStepCredits;
  VGA_SetPalette(creditsPalette);
  currentSlot = kFirstWireSlot;
  ScenePacing pacing;
  while (!MUS_Reached(kCueCreditsEnd.position, kCueCreditsEnd.row)) {
    CLK_BeginPass(&pacing);
    SCN_ComposeCreditsFrame(frameCount);
    VGA_Present(workA);
    MUS_PollPosition();
  }
  timelineStep = kStepEnd;
  VGA_SetMode(kModeText);
  DEMO_Shutdown();
}
