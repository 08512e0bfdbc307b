// The twirl scene: every pixel of the star picture is fetched through a
// rotation whose angle depends on its radius and on time, over the twirl
// background.  Owns its timing; reads the sine, product and radial tables
// and writes only workA and the black bands of twirlBackground.
#include <cmath>
#include <cstring>

#include "platform/vga.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/memory.h"

constexpr int kBandBytes = 20 * kScreenWidth;

// The twist depends on the radius alone, so the four sine indices of each
// radius are formed once per frame: u = (S[xa] x + S[ya] y) >> 8 and
// v = (S[yb] y - S[xb] x) >> 8.
static struct {
  uint8_t xa[256], ya[256], yb[256], xb[256];
} twirl;

int32_t SCN_ComputeTwirlSpin(uint32_t sinceStart, uint32_t position) {
  if (position < kTwirlHalfSpinPosition) return static_cast<int32_t>(sinceStart);
  return SCN_Truncate(sinceStart * 0.5);
}

int SCN_SelectTwirlVariant(uint32_t position) { return position < kTwirlSecondVariantPosition ? 1 : 2; }

// S[i] for any integer i, the remainder taken in 0..255.
static inline int32_t wrap(int32_t i) { return i & 255; }

void SCN_ComposeTwirlFrame(int variant, int32_t spin) {
  std::memcpy(workA, twirlBackground, kFrameBytes);
  const int32_t amplitude = SCN_Truncate(std::sin(spin * kScenePi / 180.0) * 0.9 * 65536.0);
  uint8_t* const xa = twirl.xa;
  uint8_t* const ya = twirl.ya;
  uint8_t* const yb = twirl.yb;
  uint8_t* const xb = twirl.xb;
  for (int32_t r = 0; r < 256; ++r) {
    if (variant == 1) {
      const int32_t k = (amplitude * sineTable[wrap(4 * r)]) / 7;
      const int32_t t = wrap(((189 - r) * k) >> 24) + spin;
      xa[r] = static_cast<uint8_t>(wrap(t + 64));
      ya[r] = static_cast<uint8_t>(wrap(t));
      yb[r] = static_cast<uint8_t>(wrap(t + 64));
      xb[r] = static_cast<uint8_t>(wrap(t));
    } else {
      const int32_t k = amplitude * sineTable[r];
      const int32_t a = wrap(((189 - r) * k) >> 24);
      xa[r] = static_cast<uint8_t>(wrap(a + 64 + spin));
      ya[r] = static_cast<uint8_t>(wrap(a + spin));
      yb[r] = static_cast<uint8_t>(wrap(a + 64));
      xb[r] = static_cast<uint8_t>(wrap(a - spin));
    }
  }
  for (int32_t row = 0; row < kScreenHeight; ++row) {
    const int32_t rowStart = row * kScreenWidth;
    for (int32_t column = 0; column < kScreenWidth; ++column) {
      const int32_t r = radialTable[rowStart + column];
      const int32_t u = (sineByX[xa[r]][column] + sineByY[ya[r]][row]) >> 8;
      const int32_t v = (sineByY[yb[r]][row] - sineByX[xb[r]][column]) >> 8;
      if (u < -160 || u >= 160 || v < -100 || v >= 100) continue;
      const uint8_t star = twirlStar[(v + 100) * kScreenWidth + u + 160];
      if (star != 0) workA[rowStart + column] = star;
    }
  }
}

void SCN_Twirl() {
  VGA_Fill(0);
  VGA_SetPalette(twirlPalette);
  std::memset(twirlBackground, 0, kBandBytes);
  std::memset(twirlBackground + kFrameBytes - kBandBytes, 0, kBandBytes);
  VGA_Present(twirlBackground);
  SCN_WaitUntil(kCueTwirl.position, kCueTwirl.row);
  const uint32_t twirlStart = frameCount;
  while (!MUS_Reached(kCueTwirlEnd.position, kCueTwirlEnd.row)) {
    const uint32_t position = playPosition.position;
    SCN_ComposeTwirlFrame(SCN_SelectTwirlVariant(position), SCN_ComputeTwirlSpin(frameCount - twirlStart, position));
    VGA_Present(workA);
    MUS_PollPosition();
  }
}
