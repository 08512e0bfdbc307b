// The sharp 4:3 scaler: whole-multiple blocks stay crisp, the linear pass
// only blends neighbours at block edges, and colours come through the DAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/scale.h"
#include "platform/types.h"

namespace {
using Words = std::vector<uint32_t>;

// A picture in which every pixel differs from its neighbours.
Words Checker() {
  Words source(kFrameBytes);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      source[y * kScreenWidth + x] = 0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | (x & 1 ? 0xFF : 0);
  return source;
}

uint8_t Channel(uint32_t word, int shift) { return static_cast<uint8_t>(word >> shift); }
}  // namespace

// At whole multiples of 320x200 the picture is made of exact blocks, and at
// 1600x1200 each pixel is 5 wide and 6 tall.
TEST(SCL_ScaleRgb, WholeMultiplesAreExactBlocks) {
  const Words source = Checker();
  struct Case {
    int width, height, blockX, blockY;
  };
  for (Case c : {Case{320, 200, 1, 1}, Case{1600, 1200, 5, 6}, Case{640, 400, 2, 2}}) {
    SharpScaler scaler;
    ASSERT_TRUE(SCL_Plan(c.width, c.height, &scaler));
    Words out(static_cast<size_t>(c.width) * c.height);
    SCL_ScaleRgb(&scaler, source.data(), out.data(), c.width);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(out[y * c.width + x], source[(y / c.blockY) * kScreenWidth + x / c.blockX])
            << c.width << "x" << c.height << " at " << x << "," << y;
  }
}

// Between whole multiples (1440x1080 from 4x5 blocks) only the output
// pixels that straddle a block edge are blended, at most two per edge, and
// only from the two pixels either side of it: the picture stays sharp and
// keeps its colours.  (One linear pass from 320x200 would blend nearly every
// column of this checkerboard.)
TEST(SCL_ScaleRgb, BlendsOnlyAcrossBlockEdges) {
  Words source(kFrameBytes);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) source[y * kScreenWidth + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  SharpScaler scaler;
  ASSERT_TRUE(SCL_Plan(1440, 1080, &scaler));
  EXPECT_EQ(scaler.wholeX, 4);
  EXPECT_EQ(scaler.wholeY, 5);
  Words out(1440 * 1080);
  SCL_ScaleRgb(&scaler, source.data(), out.data(), 1440);
  auto blendedRuns = [&](int count, int stride, int* blended) {
    int run = 0, longest = 0;
    for (int i = 0; i < count; ++i) {
      const bool mixed = Channel(out[i * stride + (stride == 1 ? 0 : 1)], 16) % 255 != 0;
      *blended += mixed;
      run = mixed ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  };
  int blendedColumns = 0, blendedRows = 0;
  EXPECT_LE(blendedRuns(1440, 1, &blendedColumns), 2);
  EXPECT_LE(blendedRuns(1080, 1440, &blendedRows), 2);
  EXPECT_LE(blendedColumns, 2 * 319);
  EXPECT_LE(blendedRows, 2 * 199);
  EXPECT_GT(blendedColumns, 0);  // 1440 is not a whole multiple: some blending must happen
  for (uint32_t word : out) {
    ASSERT_EQ(word >> 24, 0xFFu);
    ASSERT_TRUE(Channel(word, 16) == Channel(word, 8) && Channel(word, 8) == Channel(word, 0)) << std::hex << word;
  }
  // A flat picture stays flat at every size, edges included.
  Words flat(kFrameBytes, 0xFF123456u);
  for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1000, 750}, std::pair{200, 150}}) {
    SharpScaler other;
    ASSERT_TRUE(SCL_Plan(w, h, &other));
    Words scaled(static_cast<size_t>(w) * h);
    SCL_ScaleRgb(&other, flat.data(), scaled.data(), w);
    for (uint32_t word : scaled) ASSERT_EQ(word, 0xFF123456u) << w << "x" << h;
  }
}

TEST(SCL_Plan, RefusesSizesOutsideItsRange) {
  SharpScaler scaler;
  EXPECT_FALSE(SCL_Plan(0, 200, &scaler));
  EXPECT_FALSE(SCL_Plan(320, -1, &scaler));
  EXPECT_FALSE(SCL_Plan(kScaleMaxSide + 1, 200, &scaler));
  EXPECT_TRUE(SCL_Plan(1, 1, &scaler));
}

// Indices go through the DAC with its 6-to-8-bit widening before scaling.
TEST(SCL_ScaleIndexed, ColoursComeThroughTheDac) {
  std::vector<uint8_t> pixels(kFrameBytes), dac(kPaletteBytes, 0);
  for (int i = 0; i < kFrameBytes; ++i) pixels[i] = static_cast<uint8_t>(i % 320 < 160 ? 1 : 2);
  dac[3] = 63, dac[4] = 0, dac[5] = 32;  // entry 1
  dac[6] = 1, dac[7] = 2, dac[8] = 0xC3;  // entry 2, top bits ignored
  SharpScaler scaler;
  ASSERT_TRUE(SCL_Plan(1600, 1200, &scaler));
  Words out(1600 * 1200);
  SCL_ScaleIndexed(&scaler, pixels.data(), dac.data(), out.data(), 1600);
  EXPECT_EQ(out[0], 0xFFFF0082u);
  EXPECT_EQ(out[1599], 0xFF04080Cu);
}

// A plane of bytes (a video's luma or chroma) is scaled exactly as each
// channel of the words, and rows land `stride` apart.
TEST(SCL_ScalePlane, MatchesEachChannelOfTheWords) {
  const Words source = Checker();
  std::vector<uint8_t> red(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) red[i] = Channel(source[i], 16);
  for (auto [w, h] : {std::pair{1440, 1080}, std::pair{720, 540}, std::pair{333, 211}}) {
    SharpScaler scaler;
    ASSERT_TRUE(SCL_Plan(w, h, &scaler));
    Words words(static_cast<size_t>(w) * h);
    SCL_ScaleRgb(&scaler, source.data(), words.data(), w);
    const int stride = w + 7;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * h, 0xEE);
    SCL_ScalePlane(&scaler, red.data(), plane.data(), stride);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ASSERT_EQ(plane[y * stride + x], Channel(words[y * w + x], 16)) << x << "," << y;
      for (int x = w; x < stride; ++x) ASSERT_EQ(plane[y * stride + x], 0xEE) << "padding at row " << y;
    }
  }
}
