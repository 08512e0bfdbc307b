// Sharp 4:3 scaling on the CPU, in integers so that the same frame gives the
// same bits everywhere.  Owns only the tables and scratch of each scaler.
#include "gfx/scale.h"

#include <algorithm>
#include <cstring>

#include "platform/vga.h"

// Output position p of `outSize` sampled at its centre on the pre-scaled
// axis of `whole` x `sourceSize` cells, then linearly between the two
// nearest cells.  Where both cells come from one source pixel the blend is a
// copy, so the whole-multiple blocks keep hard edges.
static std::vector<ScaleTap> Taps(int outSize, int sourceSize, int whole) {
  std::vector<ScaleTap> taps(static_cast<size_t>(outSize));
  const int64_t cells = static_cast<int64_t>(sourceSize) * whole;
  for (int p = 0; p < outSize; ++p) {
    // (p + 1/2) * cells / outSize - 1/2, in 1/256 of a cell.
    int64_t at = (2 * p + 1) * cells * 128 / outSize - 128;
    at = std::clamp<int64_t>(at, 0, (cells - 1) * 256);
    const int64_t cell = at >> 8;
    const int64_t next = std::min(cell + 1, cells - 1);
    ScaleTap& tap = taps[static_cast<size_t>(p)];
    tap.first = static_cast<uint16_t>(cell / whole);
    tap.second = static_cast<uint16_t>(next / whole);
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint16_t>(at & 255);
  }
  return taps;
}

bool SCL_Plan(int width, int height, SharpScaler* scaler) {
  if (width < 1 || height < 1 || width > kScaleMaxSide || height > kScaleMaxSide) return false;
  scaler->width = width;
  scaler->height = height;
  scaler->wholeX = std::max(1, width / kScreenWidth);
  scaler->wholeY = std::max(1, height / kScreenHeight);
  scaler->columns = Taps(width, kScreenWidth, scaler->wholeX);
  scaler->rows = Taps(height, kScreenHeight, scaler->wholeY);
  scaler->spans.assign(static_cast<size_t>(width) * kScreenHeight, 0);
  return true;
}

// (a * (256 - w) + b * w) / 256, rounded, on each of the four bytes; the
// two byte pairs of a word are blended in one multiply each.
static inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t redBlue = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t alphaGreen = ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u)) &
                              0xFF00FF00u;
  return redBlue | alphaGreen;
}

void SCL_ScaleRgb(SharpScaler* scaler, const uint32_t* source, uint32_t* out, int stride) {
  const size_t width = static_cast<size_t>(scaler->width);
  const ScaleTap* columns = scaler->columns.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint32_t* line = source + y * kScreenWidth;
    uint32_t* span = scaler->spans.data() + y * width;
    for (size_t x = 0; x < width; ++x) {
      const ScaleTap& tap = columns[x];
      span[x] = tap.weight == 0 ? line[tap.first] : Blend(line[tap.first], line[tap.second], tap.weight);
    }
  }
  for (int y = 0; y < scaler->height; ++y) {
    const ScaleTap& tap = scaler->rows[static_cast<size_t>(y)];
    const uint32_t* first = scaler->spans.data() + tap.first * width;
    uint32_t* row = out + static_cast<ptrdiff_t>(y) * stride;
    if (tap.weight == 0) {
      std::memcpy(row, first, width * sizeof *row);
      continue;
    }
    const uint32_t* second = scaler->spans.data() + tap.second * width;
    for (size_t x = 0; x < width; ++x) row[x] = Blend(first[x], second[x], tap.weight);
  }
}

void SCL_ScaleIndexed(SharpScaler* scaler, const uint8_t* pixels, const uint8_t* dac, uint32_t* out, int stride) {
  uint32_t colours[256];
  VGA_DacToRgba(dac, colours);
  scaler->picture.resize(kFrameBytes);
  uint32_t* picture = scaler->picture.data();
  for (int i = 0; i < kFrameBytes; ++i) picture[i] = colours[pixels[i]];
  SCL_ScaleRgb(scaler, picture, out, stride);
}

static inline uint8_t BlendByte(uint32_t a, uint32_t b, uint32_t w) {
  return static_cast<uint8_t>((a * (256 - w) + b * w + 128) >> 8);
}

void SCL_ScalePlane(SharpScaler* scaler, const uint8_t* source, uint8_t* out, int stride) {
  const size_t width = static_cast<size_t>(scaler->width);
  scaler->planeSpans.resize(width * kScreenHeight);
  const ScaleTap* columns = scaler->columns.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* line = source + y * kScreenWidth;
    uint8_t* span = scaler->planeSpans.data() + y * width;
    for (size_t x = 0; x < width; ++x) {
      const ScaleTap& tap = columns[x];
      span[x] = BlendByte(line[tap.first], line[tap.second], tap.weight);
    }
  }
  for (int y = 0; y < scaler->height; ++y) {
    const ScaleTap& tap = scaler->rows[static_cast<size_t>(y)];
    const uint8_t* first = scaler->planeSpans.data() + tap.first * width;
    uint8_t* row = out + static_cast<ptrdiff_t>(y) * stride;
    if (tap.weight == 0) {
      std::memcpy(row, first, width);
      continue;
    }
    const uint8_t* second = scaler->planeSpans.data() + tap.second * width;
    for (size_t x = 0; x < width; ++x) row[x] = BlendByte(first[x], second[x], tap.weight);
  }
}
