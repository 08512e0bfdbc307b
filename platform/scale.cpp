// The window's scaler.  Everything is integer arithmetic, so the same
// window size gives the same picture on every machine.
#include "platform/scale.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/vga.h"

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

// Whole factors for pixel mode: 5n by 6n where that fits, else the pair
// whose shape comes nearest to 5:6, the larger picture on a tie.
static void PixelFactors(int outputW, int outputH, int* factorX, int* factorY) {
  int maxX = outputW / kScreenWidth, maxY = outputH / kScreenHeight;
  int n = std::min(maxX / kPixelW, maxY / kPixelH);
  if (n >= 1) {
    *factorX = kPixelW * n;
    *factorY = kPixelH * n;
    return;
  }
  // Error of a / b against 5 / 6 as |6a - 5b| / (5b), compared by cross-multiplication.
  int bestX = 0, bestY = 0;
  int64_t bestErrorNum = 0, bestErrorDen = 1;
  for (int a = 1; a <= maxX; ++a) {
    for (int b = 1; b <= maxY; ++b) {
      int64_t num = std::abs(kPixelH * a - kPixelW * b), den = static_cast<int64_t>(kPixelW) * b;
      bool better = bestX == 0 || num * bestErrorDen < bestErrorNum * den ||
                    (num * bestErrorDen == bestErrorNum * den && a * b > bestX * bestY);
      if (better) bestX = a, bestY = b, bestErrorNum = num, bestErrorDen = den;
    }
  }
  *factorX = bestX;
  *factorY = bestY;
}

// For each of `boxSize` output positions, the two source pixels of a line of
// `sourceSize` pixels pre-scaled by `factor`, and the second one's weight:
// sampling at the output pixel's centre, linear between pre-scaled pixels.
static void Taps(int boxSize, int sourceSize, int factor, std::vector<uint16_t>* first, std::vector<uint16_t>* second,
                 std::vector<uint8_t>* weight) {
  first->resize(static_cast<size_t>(boxSize));
  second->resize(static_cast<size_t>(boxSize));
  weight->resize(static_cast<size_t>(boxSize));
  const int64_t scaled = static_cast<int64_t>(sourceSize) * factor;
  for (int i = 0; i < boxSize; ++i) {
    // The centre of output pixel i in pre-scaled pixels, in 256ths, less half a pixel.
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

void SCL_Plan(ScaleMode mode, int outputW, int outputH, ScalePlan* plan) {
  outputW = std::max(1, outputW);
  outputH = std::max(1, outputH);
  plan->mode = mode;
  plan->outputW = outputW;
  plan->outputH = outputH;
  int factorX = 1, factorY = 1;
  if (mode == ScaleMode::Pixel) PixelFactors(outputW, outputH, &factorX, &factorY);
  if (mode == ScaleMode::Pixel && factorX > 0) {
    plan->box = Centred(outputW, outputH, kScreenWidth * factorX, kScreenHeight * factorY);
  } else {
    // An output too small for whole factors takes the smooth box.
    plan->box = AspectBox(outputW, outputH);
    if (mode == ScaleMode::Sharp) {
      factorX = std::max(1, plan->box.w / kScreenWidth);
      factorY = std::max(1, plan->box.h / kScreenHeight);
    } else {
      factorX = factorY = 1;
    }
  }
  plan->factorX = factorX;
  plan->factorY = factorY;
  Taps(plan->box.w, kScreenWidth, factorX, &plan->column0, &plan->column1, &plan->columnWeight);
  Taps(plan->box.h, kScreenHeight, factorY, &plan->row0, &plan->row1, &plan->rowWeight);
  plan->scaledRows.assign(static_cast<size_t>(plan->box.w) * kScreenHeight, 0);
}

// a + (b - a) * w / 256 on each of the three colour bytes; alpha stays opaque.
static inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t v = 256 - w;
  uint32_t redBlue = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  uint32_t green = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return 0xFF000000u | redBlue | green;
}

// Blend() over a row, two pixels a 64-bit word: each 16-bit lane holds one
// colour byte, the lanes never carry into each other, and alpha 255 stays
// 255, so this is the same sum.
static void BlendRow(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* target, size_t pixels) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  const uint64_t second = w, first = 256 - w;
  size_t i = 0;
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

void SCL_Draw(ScalePlan* plan, const uint8_t* pixels, const uint32_t* colours, uint32_t* output, int pitch) {
  const ScaleRect box = plan->box;
  // The picture may overhang a very small output: only the visible part is written.
  const int x0 = std::max(0, -box.x), x1 = std::min(box.w, plan->outputW - box.x);
  const int y0 = std::max(0, -box.y), y1 = std::min(box.h, plan->outputH - box.y);
  if (x0 >= x1 || y0 >= y1) return;
  const size_t width = static_cast<size_t>(box.w);
  // First across: each source row once, at the box's width.
  std::vector<bool> needed(kScreenHeight, false);
  for (int y = y0; y < y1; ++y) {
    needed[plan->row0[static_cast<size_t>(y)]] = true;
    needed[plan->row1[static_cast<size_t>(y)]] = true;
  }
  for (int row = 0; row < kScreenHeight; ++row) {
    if (!needed[static_cast<size_t>(row)]) continue;
    const uint8_t* source = pixels + row * kScreenWidth;
    uint32_t* scaled = plan->scaledRows.data() + static_cast<size_t>(row) * width;
    for (int x = x0; x < x1; ++x) {
      uint32_t a = colours[source[plan->column0[static_cast<size_t>(x)]]];
      uint32_t w = plan->columnWeight[static_cast<size_t>(x)];
      scaled[x] = w == 0 ? a : Blend(a, colours[source[plan->column1[static_cast<size_t>(x)]]], w);
    }
  }
  // Then down: each output row a copy of one scaled row or a blend of two.
  for (int y = y0; y < y1; ++y) {
    uint32_t* target = output + static_cast<ptrdiff_t>(box.y + y) * pitch + box.x;
    const uint32_t* a = plan->scaledRows.data() + plan->row0[static_cast<size_t>(y)] * width;
    uint32_t w = plan->rowWeight[static_cast<size_t>(y)];
    if (w == 0) {
      std::memcpy(target + x0, a + x0, sizeof(uint32_t) * static_cast<size_t>(x1 - x0));
      continue;
    }
    const uint32_t* b = plan->scaledRows.data() + plan->row1[static_cast<size_t>(y)] * width;
    BlendRow(a + x0, b + x0, w, target + x0, static_cast<size_t>(x1 - x0));
  }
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
