// The video frame's picture path: split over any number of bands it gives
// the bits of one pass over the whole frame, in both of the encoders' forms,
// leaving the strides' padding alone; and its colours are BT.709 limited
// range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "capture/planes.h"
#include "platform/scale.h"
#include "platform/types.h"
#include "platform/vga.h"

namespace {

struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFrameBytes);
  std::vector<uint8_t> dac = std::vector<uint8_t>(kPaletteBytes);
  Frame() {
    for (int i = 0; i < kFrameBytes; ++i) pixels[i] = static_cast<uint8_t>((i % 320) * 7 / 9 + (i / 320) * 3 + i % 5);
    for (int i = 0; i < kPaletteBytes; ++i) dac[i] = static_cast<uint8_t>((i * 37 + i / 3) % 64);
  }
};

// Planes of a frame at width x height with the encoder's strides (wider than the picture).
struct Planes {
  int strides[3];
  std::vector<uint8_t> bytes[3];
  Planes(int width, int height, bool yuv) {
    strides[0] = yuv ? width + 32 : 4 * width + 64;
    strides[1] = strides[2] = width / 2 + 16;
    bytes[0].assign(static_cast<size_t>(strides[0]) * height, 0xAB);
    for (int c = 1; c < 3; ++c) bytes[c].assign(yuv ? static_cast<size_t>(strides[c]) * height / 2 : 0, 0xAB);
  }
  VideoPicture Picture(bool yuv) {
    VideoPicture picture;
    picture.yuv = yuv;
    for (int c = 0; c < 3; ++c) {
      picture.planes[c] = bytes[c].empty() ? nullptr : bytes[c].data();
      picture.strides[c] = strides[c];
    }
    return picture;
  }
};

// The frame as one pass over the whole of it gives it: the words straight
// through the scaler's plan for the full size; each plane looked up whole
// through BT.709's limited-range formula and scaled with the full plan (the
// luma) or the half-size one (the chroma).
Planes OnePass(const Frame& frame, int width, int height, bool yuv) {
  Planes out(width, height, yuv);
  if (!yuv) {
    ScalePlan plan;
    EXPECT_TRUE(SCL_PlanExact(width, height, &plan));
    uint32_t colours[256];
    VGA_DacToRgba(frame.dac.data(), colours);
    SCL_Draw(&plan, frame.pixels.data(), colours, reinterpret_cast<uint32_t*>(out.bytes[0].data()), out.strides[0] / 4);
    return out;
  }
  uint8_t table[3][256];
  for (int i = 0; i < 256; ++i) {
    const double r = VGA_ExpandComponent(frame.dac[3 * i]), g = VGA_ExpandComponent(frame.dac[3 * i + 1]),
                 b = VGA_ExpandComponent(frame.dac[3 * i + 2]);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double values[3] = {16 + y * 219 / 255, 128 + (b - y) * 224 / (1.8556 * 255),
                              128 + (r - y) * 224 / (1.5748 * 255)};
    for (int c = 0; c < 3; ++c) table[c][i] = static_cast<uint8_t>(std::clamp(std::lround(values[c]), 0L, 255L));
  }
  ScalePlan luma, chroma;
  EXPECT_TRUE(SCL_PlanExact(width, height, &luma));
  EXPECT_TRUE(SCL_PlanExact(width / 2, height / 2, &chroma));
  std::vector<uint8_t> plane(kFrameBytes);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < kFrameBytes; ++i)
      plane[static_cast<size_t>(i)] = table[c][frame.pixels[static_cast<size_t>(i)]];
    SCL_DrawPlane(c == 0 ? &luma : &chroma, plane.data(), out.bytes[c].data(), out.strides[c]);
  }
  return out;
}

}  // namespace

TEST(PLN_Fill, AnyNumberOfBandsGivesTheOnePassFrame) {
  const Frame frame;
  struct Case {
    int width, height;
  } sizes[] = {{1440, 1080}, {320, 240}, {642, 482}, {1920, 1080}};
  for (const Case& size : sizes) {
    for (bool yuv : {true, false}) {
      const Planes expected = OnePass(frame, size.width, size.height, yuv);
      for (int parts : {1, 2, 3, 5, 8}) {
        Planes got(size.width, size.height, yuv);
        ASSERT_TRUE(PLN_Start(size.width, size.height, parts));
        PLN_Fill(frame.pixels.data(), frame.dac.data(), got.Picture(yuv));
        PLN_Fill(frame.pixels.data(), frame.dac.data(), got.Picture(yuv));  // a second frame on the same bands
        PLN_Stop();
        for (int c = 0; c < (yuv ? 3 : 1); ++c) {
          ASSERT_EQ(got.bytes[c], expected.bytes[c]) << size.width << "x" << size.height << (yuv ? " planes" : " words")
                                                     << ", " << parts << " bands, plane " << c;
        }
      }
    }
  }
}

// Black, white and the primaries at the DAC's full scale land on BT.709's
// limited-range values.
TEST(PLN_Fill, ColoursAreBt709LimitedRange) {
  struct Case {
    uint8_t r, g, b;
    uint8_t y, cb, cr;
  } cases[] = {
      {0, 0, 0, 16, 128, 128}, {63, 63, 63, 235, 128, 128}, {63, 0, 0, 63, 102, 240},
      {0, 63, 0, 173, 42, 26}, {0, 0, 63, 32, 240, 118},
  };
  for (const Case& c : cases) {
    Frame flat;
    std::fill(flat.pixels.begin(), flat.pixels.end(), 9);
    flat.dac[27] = c.r;
    flat.dac[28] = c.g;
    flat.dac[29] = c.b;
    Planes out(320, 240, true);
    ASSERT_TRUE(PLN_Start(320, 240, 3));
    PLN_Fill(flat.pixels.data(), flat.dac.data(), out.Picture(true));
    PLN_Stop();
    const int row = 100;
    EXPECT_EQ(out.bytes[0][static_cast<size_t>(row) * out.strides[0] + 50], c.y)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out.bytes[1][static_cast<size_t>(row / 2) * out.strides[1] + 25], c.cb) << int(c.r) << "," << int(c.g);
    EXPECT_EQ(out.bytes[2][static_cast<size_t>(row / 2) * out.strides[2] + 25], c.cr) << int(c.r) << "," << int(c.g);
  }
}
