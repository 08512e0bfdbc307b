// The twirl scene: every pixel of the star picture is fetched through a
// rotation whose angle depends on its radius and on time, over the twirl
// background.  Owns its timing, its per-frame coefficients and its ring
// lists; reads the sine and radial tables and writes only workA and the
// black bands of twirlBackground.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// product tables.  Each radius keeps its coefficients as the two pairs
// (xa, ya) and (-xb, yb), so that one 16-bit multiply-add forms both sums of
// a pixel from its (x, y) pair; a sine lies in -256..256, so -xb is exact.
//
// Two kernels give the same frame.  With SSE2 the pixels are visited in
// raster order, four at a time: the mapped points of neighbouring pixels lie
// near each other in the star picture, and each row's star values go to a
// row buffer that is laid over the background; a row and its mirror below
// the centre share one reading of radii and coefficients where their radii
// agree.  The plain kernel visits
// them ring by ring instead, so that the compiler can vectorise the
// arithmetic of a block of pixels that share one radius (below).  Every
// pixel is written exactly once, so the order of the visit does not show.
namespace {
struct TwirlCoefficients {
  int16_t xa, ya, nxb, yb;
};
}  // namespace

constexpr int kRadii = 256;
// Index of a star pixel that is always 0: the mapped points that leave the
// picture read it and so show the background, as transparent pixels do.
constexpr int32_t kOutsideStar = kFrameBytes;

// The plain kernel's ring lists: every pixel's position listed once, grouped
// by radius, each group padded to whole blocks of kBlock entries.
constexpr int kBlock = 16;
// Every radius group is padded by fewer than kBlock entries.
constexpr int kRingEntries = kFrameBytes + kRadii * kBlock;
// A padding entry's position: one byte past the frame in `mapped`.
constexpr uint16_t kPadPosition = kFrameBytes;

static struct {
  alignas(16) TwirlCoefficients byRadius[kRadii];
  uint8_t star[kFrameBytes + 1];  // twirlStar and the 0 byte
  alignas(16) uint8_t mappedRow[kScreenWidth];
  alignas(16) uint8_t mirrorRow[kScreenWidth];
  uint8_t ringRadii[kFrameBytes];  // the radial table the ring lists were built from
  bool ringsBuilt;
  int32_t blockCount;
  uint8_t blockRadius[kRingEntries / kBlock];
  alignas(16) uint16_t position[kRingEntries];  // pixel index, grouped by radius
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
    int16_t xb;
    if (variant == 1) {
      // A true rotation by t 256ths of a turn.
      const int32_t k = amplitude * sineTable[(4 * r) & 255] / 7;
      const int32_t a = (189 - r) * k >> 24;
      c.xa = c.yb = sine(a + 64, spin);
      c.ya = xb = sine(a, spin);
    } else {
      const int32_t k = amplitude * sineTable[r];
      const int32_t a = ((189 - r) * k >> 24) & 255;
      c.xa = sine(a + 64, spin);
      c.ya = sine(a, spin);
      c.yb = sine(a + 64);
      xb = sine(a, R3D_WrapSub(0, spin));
    }
    c.nxb = static_cast<int16_t>(-xb);
  }
}

// The ring lists from radialTable, built again whenever the table changes:
// a counting sort of the pixel positions by radius, each group padded to
// whole blocks.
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
  std::memcpy(twirl.ringRadii, radialTable, kFrameBytes);
  twirl.ringsBuilt = true;
}

// The star value of every pixel of one block (0 where its mapped point
// leaves the picture), into `mapped` at the pixel's position.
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
    const int32_t v = ((c.nxb * x + c.yb * y) >> 8) + 100;
    const bool inside = u >= 0 && u < kScreenWidth && v >= 0 && v < kScreenHeight;
    index[k] = static_cast<uint16_t>(inside ? v * kScreenWidth + u : kOutsideStar);
  }
  for (int k = 0; k < kBlock; ++k) mapped[position[k]] = star[index[k]];
}

#if defined(__SSE2__)
// The star value of every pixel of one row (0 where its mapped point leaves
// the picture), four pixels at a time: the two coefficient pairs of a pixel
// against its (x, y, x, y) give u and v before the shift in one multiply-add
// (exact: two 16 x 16-bit products and their 32-bit sum); after the shift
// they fit 16 bits, and a second multiply-add by (1, 320) gives the index.
// The star bytes themselves are read one by one, SSE2 having no gather.
// kMirrored: the same radii also serve row `mirror`, into `mirrorMapped`.
template <bool kMirrored>
static void mapRowsSse2(int32_t row, int32_t mirror, const uint8_t* __restrict radius, const uint8_t* __restrict star,
                        uint8_t* __restrict mapped, uint8_t* __restrict mirrorMapped) {
  const int16_t y = static_cast<int16_t>(row - 100), yMirror = static_cast<int16_t>(mirror - 100);
  __m128i xy = _mm_setr_epi16(-160, y, -160, y, -159, y, -159, y);
  __m128i xyMirror = _mm_setr_epi16(-160, yMirror, -160, yMirror, -159, yMirror, -159, yMirror);
  const __m128i step = _mm_setr_epi16(2, 0, 2, 0, 2, 0, 2, 0);
  const __m128i centre = _mm_setr_epi16(160, 100, 160, 100, 160, 100, 160, 100);
  // 0 <= w < limit as a signed comparison of w and the limit, both offset
  // by 2^15.
  const __m128i bias = _mm_set1_epi16(INT16_MIN);
  const __m128i limit = _mm_setr_epi16(kScreenWidth + INT16_MIN, kScreenHeight + INT16_MIN, kScreenWidth + INT16_MIN,
                                       kScreenHeight + INT16_MIN, kScreenWidth + INT16_MIN, kScreenHeight + INT16_MIN,
                                       kScreenWidth + INT16_MIN, kScreenHeight + INT16_MIN);
  const __m128i stride = _mm_setr_epi16(1, kScreenWidth, 1, kScreenWidth, 1, kScreenWidth, 1, kScreenWidth);
  const __m128i outside = _mm_set1_epi32(kOutsideStar);
  const __m128i allSet = _mm_set1_epi32(-1);
  const auto pair = [](uint8_t r) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&twirl.byRadius[r])); };
  const auto emit = [&](__m128i c01, __m128i c23, __m128i& at, uint8_t* out) {
    const __m128i p01 = _mm_srai_epi32(_mm_madd_epi16(c01, at), 8);
    at = _mm_add_epi16(at, step);
    const __m128i p23 = _mm_srai_epi32(_mm_madd_epi16(c23, at), 8);
    at = _mm_add_epi16(at, step);
    const __m128i uv = _mm_add_epi16(_mm_packs_epi32(p01, p23), centre);
    const __m128i inside = _mm_cmpeq_epi32(_mm_cmpgt_epi16(limit, _mm_xor_si128(uv, bias)), allSet);
    const __m128i index =
        _mm_or_si128(_mm_and_si128(inside, _mm_madd_epi16(uv, stride)), _mm_andnot_si128(inside, outside));
    out[0] = star[_mm_extract_epi16(index, 0)];
    out[1] = star[_mm_extract_epi16(index, 2)];
    out[2] = star[_mm_extract_epi16(index, 4)];
    out[3] = star[_mm_extract_epi16(index, 6)];
  };
  for (int32_t column = 0; column < kScreenWidth; column += 4) {
    const __m128i c01 = _mm_unpacklo_epi64(pair(radius[column]), pair(radius[column + 1]));
    const __m128i c23 = _mm_unpacklo_epi64(pair(radius[column + 2]), pair(radius[column + 3]));
    emit(c01, c23, xy, mapped + column);
    if (kMirrored) emit(c01, c23, xyMirror, mirrorMapped + column);
  }
}
#endif

// The mapped star values over the background, 0 transparent.
static void layOver(const uint8_t* __restrict mapped, const uint8_t* __restrict background, uint8_t* __restrict out,
                    int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t transparent = static_cast<uint8_t>(mapped[i] == 0 ? 0xFF : 0);
    out[i] = static_cast<uint8_t>(mapped[i] | (background[i] & transparent));
  }
}

// The coefficients of the frame and the star picture with its 0 byte.
static void beginFrame(int variant, int32_t spin) {
  const int32_t amplitude = R3D_Trunc(std::sin(spin * kShowPi / 180.0) * 0.9 * 65536.0);
  computeCoefficients(variant, spin, amplitude);
  std::memcpy(twirl.star, twirlStar, kFrameBytes);
  twirl.star[kOutsideStar] = 0;
}

void SCN_ComposeTwirlFramePlain(int variant, int32_t spin) {
  beginFrame(variant, spin);
  if (!twirl.ringsBuilt || std::memcmp(twirl.ringRadii, radialTable, kFrameBytes) != 0) buildRings();
  for (int32_t b = 0; b < twirl.blockCount; ++b) {
    mapBlock(twirl.byRadius[twirl.blockRadius[b]], twirl.position + b * kBlock, twirl.star, twirl.mapped);
  }
  layOver(twirl.mapped, twirlBackground, workA, kFrameBytes);
}

void SCN_ComposeTwirlFrame(int variant, int32_t spin) {
#if defined(__SSE2__) && !defined(DEMO_PLAIN_KERNELS)
  beginFrame(variant, spin);
  // Rows 100 - k and 100 + k lie at the same distance from the centre: where
  // their radii agree, as they do for a radial table of distances, one pass
  // reads the radii and coefficients for both.
  for (int32_t row = 0; row <= kScreenHeight / 2; ++row) {
    const int32_t mirror = kScreenHeight - row;
    const int32_t at = row * kScreenWidth, mirrorAt = mirror * kScreenWidth;
    const bool hasMirror = mirror < kScreenHeight && mirror != row;
    if (hasMirror && std::memcmp(radialTable + at, radialTable + mirrorAt, kScreenWidth) == 0) {
      mapRowsSse2<true>(row, mirror, radialTable + at, twirl.star, twirl.mappedRow, twirl.mirrorRow);
    } else {
      mapRowsSse2<false>(row, row, radialTable + at, twirl.star, twirl.mappedRow, nullptr);
      if (hasMirror) mapRowsSse2<false>(mirror, mirror, radialTable + mirrorAt, twirl.star, twirl.mirrorRow, nullptr);
    }
    layOver(twirl.mappedRow, twirlBackground + at, workA + at, kScreenWidth);
    if (hasMirror) layOver(twirl.mirrorRow, twirlBackground + mirrorAt, workA + mirrorAt, kScreenWidth);
  }
#else
  SCN_ComposeTwirlFramePlain(variant, spin);
#endif
}

void SCN_Twirl() {
  VGA_Fill(0);
  VGA_SetPalette(twirlPalette);
  std::memset(twirlBackground, 0, kBandBytes);
  std::memset(twirlBackground + kFrameBytes - kBandBytes, 0, kBandBytes);
  VGA_Present(twirlBackground);
  SCN_WaitUntil(kCueTwirl.position, kCueTwirl.row);
  const uint32_t twirlStart = frameCount;
  ScenePacing pacing;
  while (!MUS_Reached(kCueTwirlEnd.position, kCueTwirlEnd.row)) {
    CLK_BeginPass(&pacing);
    const uint32_t position = playPosition.position;
    SCN_ComposeTwirlFrame(SCN_SelectTwirlVariant(position), SCN_ComputeTwirlSpin(frameCount - twirlStart, position));
    VGA_Present(workA);
    MUS_PollPosition();
  }
}
