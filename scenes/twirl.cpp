// The twirl scene: every pixel of the star picture is fetched through a
// rotation whose angle depends on its radius and on time, over the twirl
// background.  Owns its timing, its per-frame coefficients and its ring
// lists; reads the sine and radial tables and writes only workA and the
// black bands of twirlBackground.
#include <cmath>
#include <cstring>

#include "engine3d/fixed.h"
#include "platform/types.h"
#include "platform/vga.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/memory.h"

constexpr int kBandBytes = 20 * kScreenWidth;

// The twist depends on the radius alone, so the four sines of each radius
// are looked up once per frame: u = (xa x + ya y) >> 8 and
// v = (yb y - xb x) >> 8.  The products are those of sineByX and sineByY
// (exact 32-bit products of a sine and a centred coordinate), formed here
// from the per-radius coefficients instead of read from the half-megabyte
// product tables.
//
// The pixels are visited ring by ring: every pixel's position is listed once,
// grouped by radius, each group padded to whole blocks of kBlock entries so
// that a block shares one set of coefficients and its arithmetic runs in
// vector registers.  Each pixel's star value lands in `mapped` at its own
// position; a last pass lays that over the background.  Every pixel is
// written exactly once, so the order of the visit does not show.
namespace {
struct TwirlCoefficients {
  int16_t xa, ya, yb, xb;
};
}  // namespace

constexpr int kBlock = 16;
constexpr int kRadii = 256;
// Every radius group is padded by fewer than kBlock entries.
constexpr int kRingEntries = kFrameBytes + kRadii * kBlock;
// A padding entry's position: one byte past the frame in `mapped`.
constexpr uint16_t kPadPosition = kFrameBytes;
// Index of a star pixel that is always 0: the mapped points that leave the
// picture read it and so show the background, as transparent pixels do.
constexpr int32_t kOutsideStar = kFrameBytes;

static struct {
  TwirlCoefficients byRadius[kRadii];
  bool ringsBuilt;
  int32_t blockCount;
  uint8_t blockRadius[kRingEntries / kBlock];
  alignas(16) uint16_t position[kRingEntries];  // pixel index, grouped by radius
  uint8_t star[kFrameBytes + 1];                // twirlStar and the 0 byte
  alignas(16) uint8_t mapped[kFrameBytes + kBlock];
} twirl;

int32_t SCN_ComputeTwirlSpin(uint32_t sinceStart, uint32_t position) {
  if (position < kTwirlHalfSpinPosition) return static_cast<int32_t>(sinceStart);
  return R3D_Trunc(sinceStart * 0.5);
}

int SCN_SelectTwirlVariant(uint32_t position) { return position < kTwirlSecondVariantPosition ? 1 : 2; }

// S[a + b] for any integers a and b, the remainder taken in 0..255 (the sum
// is formed modulo 2^32, which keeps its low 8 bits exact for any spin).
static inline int16_t sine(int32_t a, int32_t b = 0) {
  return static_cast<int16_t>(sineTable[(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)) & 255]);
}

static void computeCoefficients(int variant, int32_t spin, int32_t amplitude) {
  for (int32_t r = 0; r < kRadii; ++r) {
    TwirlCoefficients& c = twirl.byRadius[r];
    if (variant == 1) {
      // A true rotation by t 256ths of a turn.
      const int32_t k = amplitude * sineTable[(4 * r) & 255] / 7;
      const int32_t a = (189 - r) * k >> 24;
      c.xa = c.yb = sine(a + 64, spin);
      c.ya = c.xb = sine(a, spin);
    } else {
      const int32_t k = amplitude * sineTable[r];
      const int32_t a = ((189 - r) * k >> 24) & 255;
      c.xa = sine(a + 64, spin);
      c.ya = sine(a, spin);
      c.yb = sine(a + 64);
      c.xb = sine(a, R3D_WrapSub(0, spin));
    }
  }
}

// The ring lists from radialTable, once: a counting sort of the pixel
// positions by radius, each group padded to whole blocks.
static void buildRings() {
  int32_t count[kRadii] = {};
  for (int32_t i = 0; i < kFrameBytes; ++i) ++count[radialTable[i]];
  int32_t start[kRadii];
  int32_t entries = 0;
  for (int32_t r = 0; r < kRadii; ++r) {
    start[r] = entries;
    const int32_t blocks = (count[r] + kBlock - 1) / kBlock;
    for (int32_t b = 0; b < blocks; ++b) twirl.blockRadius[entries / kBlock + b] = static_cast<uint8_t>(r);
    for (int32_t e = entries + count[r]; e < entries + blocks * kBlock; ++e) twirl.position[e] = kPadPosition;
    entries += blocks * kBlock;
  }
  for (int32_t i = 0; i < kFrameBytes; ++i) twirl.position[start[radialTable[i]]++] = static_cast<uint16_t>(i);
  twirl.blockCount = entries / kBlock;
  twirl.ringsBuilt = true;
}

// The star value of every pixel of one block, into `mapped` at the pixel's
// position.
static void mapBlock(const TwirlCoefficients& c, const uint16_t* __restrict position, const uint8_t* __restrict star,
                     uint8_t* __restrict mapped) {
  alignas(16) uint16_t index[kBlock];
  for (int k = 0; k < kBlock; ++k) {
    const uint16_t row = static_cast<uint16_t>((position[k] >> 6) / 5);  // position / 320
    // Centred coordinates as 16-bit values, so that the products are the
    // 16 x 16 -> 32-bit multiplications the vector unit has.
    const int16_t x = static_cast<int16_t>(position[k] - row * kScreenWidth - 160);
    const int16_t y = static_cast<int16_t>(row - 100);
    const int32_t u = ((c.xa * x + c.ya * y) >> 8) + 160;
    const int32_t v = ((c.yb * y - c.xb * x) >> 8) + 100;
    const bool inside = u >= 0 && u < kScreenWidth && v >= 0 && v < kScreenHeight;
    index[k] = static_cast<uint16_t>(inside ? v * kScreenWidth + u : kOutsideStar);
  }
  for (int k = 0; k < kBlock; ++k) mapped[position[k]] = star[index[k]];
}

// The mapped star values over the background, 0 transparent.
static void layOver(const uint8_t* __restrict mapped, const uint8_t* __restrict background, uint8_t* __restrict out) {
  for (int32_t i = 0; i < kFrameBytes; ++i) {
    const uint8_t transparent = static_cast<uint8_t>(mapped[i] == 0 ? 0xFF : 0);
    out[i] = static_cast<uint8_t>(mapped[i] | (background[i] & transparent));
  }
}

void SCN_ComposeTwirlFrame(int variant, int32_t spin) {
  const int32_t amplitude = R3D_Trunc(std::sin(spin * kShowPi / 180.0) * 0.9 * 65536.0);
  computeCoefficients(variant, spin, amplitude);
  if (!twirl.ringsBuilt) buildRings();
  std::memcpy(twirl.star, twirlStar, kFrameBytes);
  twirl.star[kOutsideStar] = 0;
  for (int32_t b = 0; b < twirl.blockCount; ++b) {
    mapBlock(twirl.byRadius[twirl.blockRadius[b]], twirl.position + b * kBlock, twirl.star, twirl.mapped);
  }
  layOver(twirl.mapped, twirlBackground, workA);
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
