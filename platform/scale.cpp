// The sharp scaler.  Everything is integer arithmetic, so the same output
// size gives the same picture on every machine.
#include "platform/scale.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/vga.h"

// Blends eight lanes at a time wherever SSE2 is there (every x86-64, and
// the web build's SIMD); byte shuffles where SSSE3 is, asked at run time on
// x86 and known when the web build is compiled.
#if defined(__SSE2__)
#include <emmintrin.h>
#define SCALE_LANES 1
#endif
#if defined(SCALE_LANES) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define SCALE_SHUFFLES 1
#define SCALE_SHUFFLING __attribute__((target("ssse3")))
#elif defined(SCALE_LANES) && defined(__SSSE3__)
#include <tmmintrin.h>
#define SCALE_SHUFFLES 1
#define SCALE_SHUFFLING
#endif

namespace {
// Each pixel of the 320x200 mode is 1.2 times as tall as wide, so the whole
// picture fills a 4:3 box; whole factors of 5 by 6 keep that exactly.
constexpr int kAspectW = 4, kAspectH = 3;
constexpr int kPixelW = 5, kPixelH = 6;
}  // namespace

static ScaleRect Centred(int outputW, int outputH, int w, int h) {
  return {(outputW - w) / 2, (outputH - h) / 2, w, h};
}

static ScaleRect AspectBox(int outputW, int outputH) {
  if (static_cast<int64_t>(outputW) * kAspectH > static_cast<int64_t>(outputH) * kAspectW) {
    return Centred(outputW, outputH, std::max(1, outputH * kAspectW / kAspectH), outputH);
  }
  return Centred(outputW, outputH, outputW, std::max(1, outputW * kAspectH / kAspectW));
}

// Pixel mode's blocks may miss the pixel's shape by this much (in percent):
// a 1920x1080 screen has no room for 5 by 6, and 4 by 5 is 4 % narrower.
constexpr int kPixelShapeTolerance = 5;

// Whole factors for pixel mode: of the pairs that fit and whose shape is
// within the tolerance of 5:6, the one giving the largest picture, the
// truer shape on a tie; false when none fits (a window below 1280x1000).
static bool PixelFactors(int outputW, int outputH, int* factorX, int* factorY) {
  int maxX = outputW / kScreenWidth, maxY = outputH / kScreenHeight;
  int bestX = 0, bestY = 0;
  int64_t bestError = 0;  // |6a - 5b| / 5b, as |6a - 5b| * 1000000 / b
  for (int a = 1; a <= maxX; ++a) {
    for (int b = 1; b <= maxY; ++b) {
      int64_t off = std::abs(kPixelH * a - kPixelW * b);
      if (off * 100 > int64_t{kPixelW} * b * kPixelShapeTolerance) continue;
      int64_t error = off * 1000000 / b;
      bool better = bestX == 0 || int64_t{a} * b > int64_t{bestX} * bestY ||
                    (int64_t{a} * b == int64_t{bestX} * bestY && error < bestError);
      if (better) bestX = a, bestY = b, bestError = error;
    }
  }
  *factorX = bestX;
  *factorY = bestY;
  return bestX > 0;
}

// Where no whole blocks keep the shape: the largest 4:3 box whose width is a
// whole multiple of 320, each output pixel the nearest source pixel, so the
// picture keeps its shape, nothing is blurred, and the rows are of two
// neighbouring heights.
static ScaleRect NearestBox(int outputW, int outputH) {
  int n = std::min(outputW / kScreenWidth, outputH * kAspectW / kAspectH / kScreenWidth);
  if (n < 1) return AspectBox(outputW, outputH);
  return Centred(outputW, outputH, kScreenWidth * n, kScreenWidth * n * kAspectH / kAspectW);
}

// For each of `boxSize` output positions, the two source pixels of a line of
// `sourceSize` pixels pre-scaled by `factor`, and the second one's weight:
// sampling at the output pixel's centre, linear between pre-scaled pixels.
// With `nearest`, each output position takes the source pixel under its centre.
static void Taps(int boxSize, int sourceSize, int factor, bool nearest, std::vector<uint16_t>* first,
                 std::vector<uint16_t>* second, std::vector<uint8_t>* weight) {
  first->resize(static_cast<size_t>(boxSize));
  second->resize(static_cast<size_t>(boxSize));
  weight->resize(static_cast<size_t>(boxSize));
  const int64_t scaled = static_cast<int64_t>(sourceSize) * factor;
  for (int i = 0; i < boxSize; ++i) {
    // The centre of output pixel i in pre-scaled pixels, in 256ths, less half a pixel.
    if (nearest) {
      int64_t under = std::min<int64_t>((2 * static_cast<int64_t>(i) + 1) * sourceSize / (2 * boxSize), sourceSize - 1);
      (*first)[static_cast<size_t>(i)] = (*second)[static_cast<size_t>(i)] = static_cast<uint16_t>(under);
      (*weight)[static_cast<size_t>(i)] = 0;
      continue;
    }
    int64_t at = (2 * static_cast<int64_t>(i) + 1) * scaled * 128 / boxSize - 128;
    at = std::max<int64_t>(at, 0);
    int64_t left = at >> 8;
    int w = static_cast<int>(at & 255);
    if (left >= scaled - 1) left = scaled - 1, w = 0;
    int a = static_cast<int>(left / factor), b = static_cast<int>((left + 1) / factor);
    if (w == 0 || b == a) b = a, w = 0;
    (*first)[static_cast<size_t>(i)] = static_cast<uint16_t>(a);
    (*second)[static_cast<size_t>(i)] = static_cast<uint16_t>(b);
    (*weight)[static_cast<size_t>(i)] = static_cast<uint8_t>(w);
  }
}

// Byte shuffles (SSSE3), where the processor has them; asked once.
static bool HasShuffles() {
#if defined(__SSSE3__)
  return true;
#elif defined(SCALE_SHUFFLES)
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

// The blocks of SCL_DrawPlane's pass across, where every block's columns
// take their pixels from 16 neighbouring source pixels; the columns of the
// last block past the box repeat the box's last one into the padding.
static void LayBlocks(ScalePlan* plan) {
  plan->blockSource.clear();
  plan->blockTaps.clear();
  if (!HasShuffles()) return;
  const int blocks = (plan->box.w + kPlaneBlock - 1) / kPlaneBlock;
  std::vector<uint16_t> source(static_cast<size_t>(blocks));
  std::vector<uint8_t> taps(static_cast<size_t>(blocks) * kPlaneBlockBytes);
  for (int block = 0; block < blocks; ++block) {
    const int first = block * kPlaneBlock;
    const int from = std::min<int>(plan->column0[static_cast<size_t>(first)], kScreenWidth - kPlaneBlock);
    source[static_cast<size_t>(block)] = static_cast<uint16_t>(from);
    uint8_t* tap = taps.data() + static_cast<size_t>(block) * kPlaneBlockBytes;
    for (int k = 0; k < kPlaneBlock; ++k) {
      const auto x = static_cast<size_t>(std::min(first + k, plan->box.w - 1));
      const int a = plan->column0[x] - from, b = plan->column1[x] - from;
      if (b >= kPlaneBlock) return;  // the plain pass
      tap[k] = static_cast<uint8_t>(a);
      tap[kPlaneBlock + k] = static_cast<uint8_t>(b);
      tap[2 * kPlaneBlock + k] = plan->columnWeight[x];
    }
  }
  plan->blockSource = std::move(source);
  plan->blockTaps = std::move(taps);
}

// The blocks of the pass across words: a block's first pixels come from the
// 4 source pixels from its first column's, its second ones from the 4 after
// that (a column that takes one pixel alone, weight 0, takes any second),
// and the loads stay within the source row.
static void LayWordBlocks(ScalePlan* plan) {
  plan->wordBlockSource.clear();
  plan->wordBlockTaps.clear();
  if (!HasShuffles()) return;
  for (int first = 0; first + kWordBlock <= plan->box.w; first += kWordBlock) {
    const int from = plan->column0[static_cast<size_t>(first)];
    if (from + 1 + kWordBlock > kScreenWidth) return;
    uint8_t tap[kPlaneBlockBytes];
    for (int k = 0; k < kWordBlock; ++k) {
      const auto x = static_cast<size_t>(first + k);
      const int a = plan->column0[x] - from, w = plan->columnWeight[x];
      const int b = w == 0 ? 0 : plan->column1[x] - from - 1;
      if (a >= kWordBlock || b < 0 || b >= kWordBlock) return;
      for (int byte = 0; byte < 4; ++byte) {
        tap[4 * k + byte] = static_cast<uint8_t>(4 * a + byte);
        tap[kPlaneBlock + 4 * k + byte] = static_cast<uint8_t>(4 * b + byte);
        tap[2 * kPlaneBlock + 4 * k + byte] = static_cast<uint8_t>(w);
      }
    }
    plan->wordBlockSource.push_back(static_cast<uint16_t>(from));
    plan->wordBlockTaps.insert(plan->wordBlockTaps.end(), tap, tap + kPlaneBlockBytes);
  }
}

// The tables and scratch for plan->box and the given pre-scale.
static void Lay(ScalePlan* plan, int factorX, int factorY, bool nearest = false) {
  plan->factorX = factorX;
  plan->factorY = factorY;
  plan->nearest = nearest;
  Taps(plan->box.w, kScreenWidth, factorX, nearest, &plan->column0, &plan->column1, &plan->columnWeight);
  Taps(plan->box.h, kScreenHeight, factorY, nearest, &plan->row0, &plan->row1, &plan->rowWeight);
  plan->scaledRows.assign(static_cast<size_t>(plan->box.w) * kScreenHeight, 0);
  plan->scaledPlane.clear();  // sized by the first plane drawn
  LayBlocks(plan);
  LayWordBlocks(plan);
}

void SCL_Plan(ScaleMode mode, int outputW, int outputH, ScalePlan* plan) {
  outputW = std::max(1, outputW);
  outputH = std::max(1, outputH);
  plan->mode = mode;
  plan->outputW = outputW;
  plan->outputH = outputH;
  int factorX = 1, factorY = 1;
  if (mode == ScaleMode::Pixel) {
    if (PixelFactors(outputW, outputH, &factorX, &factorY)) {
      plan->box = Centred(outputW, outputH, kScreenWidth * factorX, kScreenHeight * factorY);
      Lay(plan, factorX, factorY);
    } else {
      plan->box = NearestBox(outputW, outputH);
      Lay(plan, 1, 1, true);
    }
    return;
  }
  plan->box = AspectBox(outputW, outputH);
  if (mode == ScaleMode::Sharp) {
    factorX = std::max(1, plan->box.w / kScreenWidth);
    factorY = std::max(1, plan->box.h / kScreenHeight);
  }
  Lay(plan, factorX, factorY);
}

bool SCL_PlanExact(int outputW, int outputH, ScalePlan* plan) {
  if (outputW < 1 || outputH < 1 || outputW > kScaleMaxSide || outputH > kScaleMaxSide) return false;
  plan->mode = ScaleMode::Sharp;
  plan->outputW = outputW;
  plan->outputH = outputH;
  plan->box = {0, 0, outputW, outputH};
  Lay(plan, std::max(1, outputW / kScreenWidth), std::max(1, outputH / kScreenHeight));
  return true;
}

// a + (b - a) * w / 256 on each of the three colour bytes; alpha stays opaque.
static inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t v = 256 - w;
  uint32_t redBlue = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  uint32_t green = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return 0xFF000000u | redBlue | green;
}

#if defined(SCALE_LANES)
// Blend() on eight bytes widened to 16-bit lanes, which never overflow
// (255 * 256 at most).
static inline __m128i BlendLanes(__m128i a, __m128i b, __m128i w) {
  const __m128i first = _mm_mullo_epi16(a, _mm_sub_epi16(_mm_set1_epi16(256), w));
  return _mm_srli_epi16(_mm_add_epi16(first, _mm_mullo_epi16(b, w)), 8);
}

// Sixteen bytes of a and b blended, each by its own byte of w; each byte's
// sum alone.
static inline __m128i BlendBytes(__m128i a, __m128i b, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = BlendLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(w, zero));
  const __m128i high = BlendLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(w, zero));
  return _mm_packus_epi16(low, high);
}

// Whole blocks of 16 bytes of a row blended by one weight (1 to 255);
// returns how many bytes it did.
static size_t BlendBlocks(const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* target, size_t bytes) {
  const __m128i weight = _mm_set1_epi8(static_cast<char>(w));
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), BlendBytes(x, y, weight));
  }
  return i;
}
#endif

// Blend() over a row: four pixels at a time in 16-bit lanes where there
// are, else two pixels a 64-bit word.  Each 16-bit lane holds one colour
// byte, the lanes never carry into each other, and alpha 255 stays 255, so
// this is the same sum.
static void BlendRow(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* target, size_t pixels) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  const uint64_t second = w, first = 256 - w;
  size_t i = 0;
#if defined(SCALE_LANES)
  i = BlendBlocks(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), w,
                  reinterpret_cast<uint8_t*>(target), 4 * pixels) /
      4;
#endif
  for (; i + 2 <= pixels; i += 2) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    uint64_t low = (((x & kLanes) * first + (y & kLanes) * second) >> 8) & kLanes;
    uint64_t high = (((x >> 8) & kLanes) * first + ((y >> 8) & kLanes) * second) & ~kLanes;
    uint64_t z = low | high;
    std::memcpy(target + i, &z, 8);
  }
  for (; i < pixels; ++i) target[i] = Blend(a[i], b[i], w);
}

// The same sum on one byte.
static inline uint8_t Blend(uint8_t a, uint8_t b, uint32_t w) {
  return static_cast<uint8_t>((a * (256 - w) + b * w) >> 8);
}

static void BlendRow(const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* target, size_t pixels) {
  size_t i = 0;
#if defined(SCALE_LANES)
  i = BlendBlocks(a, b, w, target, pixels);
#endif
  for (; i < pixels; ++i) target[i] = Blend(a[i], b[i], w);
}

#if defined(SCALE_SHUFFLES)

// The pass across for the blocks [first, end) of one row of bytes: each
// block's 16 source pixels loaded once, each column's two picked out by a
// shuffle and blended as Blend() blends them.
SCALE_SHUFFLING static void AcrossInBlocks(const ScalePlan& plan, const uint8_t* line, uint8_t* scaled, int first,
                                           int end) {
  const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  for (int block = first; block < end; ++block) {
    const uint8_t* tap = plan.blockTaps.data() + static_cast<size_t>(block) * kPlaneBlockBytes;
    const __m128i pixels = load(line + plan.blockSource[static_cast<size_t>(block)]);
    const __m128i a = _mm_shuffle_epi8(pixels, load(tap));
    const __m128i b = _mm_shuffle_epi8(pixels, load(tap + kPlaneBlock));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scaled + static_cast<ptrdiff_t>(block) * kPlaneBlock),
                     BlendBytes(a, b, load(tap + 2 * kPlaneBlock)));
  }
}

// The pass across for the first `blocks` word blocks of one row: each
// block's pixels loaded twice (from its first pixel and the one after),
// each column's two picked out by shuffles and blended as Blend() blends
// them, alpha made opaque.
SCALE_SHUFFLING static void AcrossWordsInBlocks(const ScalePlan& plan, const uint32_t* line, uint32_t* scaled,
                                                int blocks) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
  for (int block = 0; block < blocks; ++block) {
    const uint8_t* tap = plan.wordBlockTaps.data() + static_cast<size_t>(block) * kPlaneBlockBytes;
    const uint32_t* from = line + plan.wordBlockSource[static_cast<size_t>(block)];
    const __m128i a = _mm_shuffle_epi8(load(from), load(tap));
    const __m128i b = _mm_shuffle_epi8(load(from + 1), load(tap + kPlaneBlock));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scaled + static_cast<ptrdiff_t>(block) * kWordBlock),
                     _mm_or_si128(BlendBytes(a, b, load(tap + 2 * kPlaneBlock)), opaque));
  }
}
#endif

// The two passes over a 320x200 `source` whose elements `convert` turns
// into output pixels; `scaledRows` holds the source rows at the box's
// width (a plane of bytes with blocks: at whole blocks).
template <typename Pixel, typename Source, typename Convert>
static void Scale(const ScalePlan& plan, std::vector<Pixel>* scaledRows, const Source* source, Convert convert,
                  Pixel* output, int pitch) {
  const ScaleRect box = plan.box;
  // The picture may overhang a very small output: only the visible part is written.
  const int x0 = std::max(0, -box.x), x1 = std::min(box.w, plan.outputW - box.x);
  const int y0 = std::max(0, -box.y), y1 = std::min(box.h, plan.outputH - box.y);
  if (x0 >= x1 || y0 >= y1) return;
  constexpr bool kBytes = std::is_same_v<Pixel, uint8_t>;
  const bool inBlocks = kBytes && !plan.blockSource.empty();
  const size_t width = inBlocks ? plan.blockSource.size() * kPlaneBlock : static_cast<size_t>(box.w);
  scaledRows->resize(width * kScreenHeight);
  Pixel* scaledBase = scaledRows->data();
  // First across: each source row once, at the box's width.
  bool needed[kScreenHeight] = {};
  for (int y = y0; y < y1; ++y) {
    needed[plan.row0[static_cast<size_t>(y)]] = true;
    needed[plan.row1[static_cast<size_t>(y)]] = true;
  }
  // The tables in locals: the stores below cannot then make the compiler
  // fetch them again for every pixel.
  const uint16_t* column0 = plan.column0.data();
  const uint16_t* column1 = plan.column1.data();
  const uint8_t* columnWeight = plan.columnWeight.data();
  for (int row = 0; row < kScreenHeight; ++row) {
    if (!needed[row]) continue;
    const Source* line = source + row * kScreenWidth;
    Pixel* scaled = scaledBase + static_cast<size_t>(row) * width;
    int x = x0;
#if defined(SCALE_SHUFFLES)
    if constexpr (kBytes) {
      if (inBlocks) {
        AcrossInBlocks(plan, line, scaled, x0 / kPlaneBlock, (x1 + kPlaneBlock - 1) / kPlaneBlock);
        continue;
      }
    } else {
      // Words come out opaque, as each of their conversions makes them.
      if (x0 == 0) {
        const int blocks = std::min(static_cast<int>(plan.wordBlockSource.size()), x1 / kWordBlock);
        AcrossWordsInBlocks(plan, line, scaled, blocks);
        x = blocks * kWordBlock;
      }
    }
#endif
    for (; x < x1; ++x) {
      Pixel a = convert(line[column0[x]]);
      uint32_t w = columnWeight[x];
      scaled[x] = w == 0 ? a : Blend(a, convert(line[column1[x]]), w);
    }
  }
  // Then down: each output row a copy of one scaled row or a blend of two.
  for (int y = y0; y < y1; ++y) {
    Pixel* target = output + static_cast<ptrdiff_t>(box.y + y) * pitch + box.x;
    const Pixel* a = scaledBase + plan.row0[static_cast<size_t>(y)] * width;
    uint32_t w = plan.rowWeight[static_cast<size_t>(y)];
    if (w == 0) {
      std::memcpy(target + x0, a + x0, sizeof(Pixel) * static_cast<size_t>(x1 - x0));
      continue;
    }
    const Pixel* b = scaledBase + plan.row1[static_cast<size_t>(y)] * width;
    BlendRow(a + x0, b + x0, w, target + x0, static_cast<size_t>(x1 - x0));
  }
}

void SCL_CropToBox(ScalePlan* plan) {
  plan->outputW = plan->box.w;
  plan->outputH = plan->box.h;
  plan->box.x = plan->box.y = 0;
}

void SCL_Draw(ScalePlan* plan, const uint8_t* pixels, const uint32_t* colours, uint32_t* output, int pitch) {
  // Each index looked up once, not once for every output column it
  // reaches; opaque, as every blended pixel is.
  plan->picture.resize(kFrameBytes);
  uint32_t* picture = plan->picture.data();
  for (int i = 0; i < kFrameBytes; ++i) picture[i] = colours[pixels[i]] | 0xFF000000u;
  const auto asItIs = [](uint32_t word) { return word; };
  Scale(*plan, &plan->scaledRows, picture, asItIs, output, pitch);
}

void SCL_DrawWords(ScalePlan* plan, const uint32_t* words, uint32_t* output, int pitch) {
  // Blending makes alpha opaque; a copied word must be opaque too.
  const auto opaque = [](uint32_t word) { return word | 0xFF000000u; };
  Scale(*plan, &plan->scaledRows, words, opaque, output, pitch);
}

void SCL_DrawPlane(ScalePlan* plan, const uint8_t* plane, uint8_t* output, int pitch) {
  const auto asItIs = [](uint8_t value) { return value; };
  Scale(*plan, &plan->scaledPlane, plane, asItIs, output, pitch);
}

void SCL_Prescale(const uint8_t* pixels, const uint32_t* colours, int factorX, int factorY, uint32_t* output,
                  int pitch) {
  const int width = kScreenWidth * factorX;
  for (int row = 0; row < kScreenHeight; ++row) {
    uint32_t* target = output + static_cast<ptrdiff_t>(row) * factorY * pitch;
    const uint8_t* source = pixels + row * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      uint32_t colour = colours[source[x]];
      for (int k = 0; k < factorX; ++k) target[x * factorX + k] = colour;
    }
    for (int k = 1; k < factorY; ++k) {
      std::memcpy(target + static_cast<ptrdiff_t>(k) * pitch, target, sizeof(uint32_t) * static_cast<size_t>(width));
    }
  }
}
