// The intro scroll: the start picture slides down over a colour-192 field,
// one row per refresh, for 200 refreshes.  Owns no state beyond driving
// overlayOffset from -200 to 0; never polls the music or waits.
#include <cstring>

#include "gfx/pixel.h"
#include "platform/vga.h"
#include "scenes/scenes.h"
#include "shell/clock.h"
#include "shell/memory.h"

constexpr uint32_t kIntroRefreshes = 200;
constexpr uint8_t kIntroField = 192;

int32_t SCN_ComputeIntroOffset(uint32_t sinceStart) {
  // The reading may already lie past the end: such a frame is drawn at rest.
  if (sinceStart >= kIntroRefreshes) return 0;
  return static_cast<int32_t>(sinceStart) - static_cast<int32_t>(kIntroRefreshes);
}

void SCN_ComposeIntroFrame(int32_t offset) {
  overlayOffset = offset;
  std::memset(workA, kIntroField, kFrameBytes);
  PIX_OverlayShifted(introPicture, workA);
  // The first and last rows stay black, as in every frame the blurs make later.
  std::memset(workA, 0, kScreenWidth);
  std::memset(workA + kFrameBytes - kScreenWidth, 0, kScreenWidth);
}

void SCN_IntroScroll() {
  overlayOffset = -200;
  const uint32_t introStart = frameCount;
  ScenePacing pacing;
  while (CLK_BeginCountedPass(&pacing, introStart, kIntroRefreshes)) {
    SCN_ComposeIntroFrame(SCN_ComputeIntroOffset(frameCount - introStart));
    VGA_Present(workA);
  }
  overlayOffset = 0;
}
