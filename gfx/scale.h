// The sharp 4:3 picture: the 320x200 frame widened through the DAC and
// enlarged to any size, first by whole multiples on each axis (nearest, so
// every pixel stays a crisp block), then by one linear pass to the exact
// size.  At 1600x1200 the second pass is the identity and each pixel is a
// 5x6 block.  Used by the screenshot's 4:3 copy and by the video frames.
#pragma once

#include <cstdint>
#include <vector>

// One output column (or row): the two source columns it blends and the
// weight of the second, 0..256.
struct ScaleTap {
  uint16_t first, second;
  uint16_t weight;
};

// The tables for one output size, and the scratch of the horizontal pass.
// One scaler per thread: SCL_Scale writes its scratch.
struct SharpScaler {
  int width = 0, height = 0;  // the output
  int wholeX = 1, wholeY = 1;  // the whole multiples of the first pass
  std::vector<ScaleTap> columns, rows;
  std::vector<uint32_t> spans;    // 200 source rows after the horizontal pass
  std::vector<uint8_t> planeSpans;  // the same for SCL_ScalePlane
  std::vector<uint32_t> picture;  // SCL_ScaleIndexed: the frame through the DAC
};

constexpr int kScaleMaxSide = 8192;

// Builds the tables for a width x height output (each 1..kScaleMaxSide);
// false for a size outside that range.
bool SCL_Plan(int width, int height, SharpScaler* scaler);
// Scales 320x200 words 0xAARRGGBB into width x height words of the same form
// (alpha 255), row-major, `stride` words from one row to the next.
void SCL_ScaleRgb(SharpScaler* scaler, const uint32_t* source, uint32_t* out, int stride);
// The same from palette indices and a 6-bit DAC.
void SCL_ScaleIndexed(SharpScaler* scaler, const uint8_t* pixels, const uint8_t* dac, uint32_t* out, int stride);
// One 320x200 plane of bytes (a video's luma or chroma) into width x height
// bytes, `stride` bytes from one row to the next.
void SCL_ScalePlane(SharpScaler* scaler, const uint8_t* source, uint8_t* out, int stride);
