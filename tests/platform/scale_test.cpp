// The window's scaler: the 4:3 box, the whole-factor blocks of pixel mode,
// and where sharp and smooth blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/scale.h"
#include "platform/vga.h"

namespace {

// Index i shows colour i * 0x010203 (opaque), so every source pixel's colour says which index it was.
struct Source {
  uint8_t pixels[kFrameBytes];
  uint32_t colours[256];
  Source() {
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (static_cast<uint32_t>(i) * 0x010203u & 0xFFFFFFu);
    // A single-pixel checkerboard of indices 0 and 255: every seam is an edge.
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) pixels[y * kScreenWidth + x] = ((x + y) & 1) ? 255 : 0;
    }
  }
};

constexpr uint32_t kUntouched = 0x12345678u;

std::vector<uint32_t> Draw(ScaleMode mode, int w, int h, const Source& source, ScalePlan* plan) {
  SCL_Plan(mode, w, h, plan);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, kUntouched);
  SCL_Draw(plan, source.pixels, source.colours, out.data(), w);
  return out;
}

bool IsSourceColour(uint32_t c, const Source& s) { return c == s.colours[0] || c == s.colours[255]; }

struct Size {
  int w, h;
};
const Size kSizes[] = {{960, 720}, {1024, 768}, {1920, 1080}, {1600, 1200}, {640, 1000}, {333, 241}, {3840, 2160}};

// The picture keeps 4:3 in any window: the box is the largest 4:3 rectangle, centred.
TEST(SCL_Plan, SharpAndSmoothFillTheLargestCentred4To3Box) {
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Smooth}) {
    for (Size size : kSizes) {
      ScalePlan plan;
      SCL_Plan(mode, size.w, size.h, &plan);
      const ScaleRect& box = plan.box;
      EXPECT_TRUE(box.w == size.w || box.h == size.h) << size.w << "x" << size.h;
      EXPECT_LE(std::abs(box.w * 3 - box.h * 4), 4) << size.w << "x" << size.h;
      EXPECT_LE(std::abs(2 * box.x + box.w - size.w), 1);
      EXPECT_LE(std::abs(2 * box.y + box.h - size.h), 1);
    }
  }
}

// Sharp pre-scales by the largest whole factors that fit the box; smooth by none.
TEST(SCL_Plan, SharpPrescalesByTheLargestWholeFactorsThatFit) {
  struct Case {
    int w, h, factorX, factorY;
  } cases[] = {{960, 720, 3, 3}, {1024, 768, 3, 3}, {1920, 1080, 4, 5}, {1600, 1200, 5, 6}, {400, 300, 1, 1}};
  for (const Case& c : cases) {
    ScalePlan plan;
    SCL_Plan(ScaleMode::Sharp, c.w, c.h, &plan);
    EXPECT_EQ(plan.factorX, c.factorX) << c.w << "x" << c.h;
    EXPECT_EQ(plan.factorY, c.factorY) << c.w << "x" << c.h;
    SCL_Plan(ScaleMode::Smooth, c.w, c.h, &plan);
    EXPECT_EQ(plan.factorX * plan.factorY, 1);
  }
}

// Pixel mode: every source pixel a whole block, 5 by 6 where it fits, else
// the whole factors nearest that shape; black borders are the caller's.
TEST(SCL_Draw, PixelModeDrawsEverySourcePixelAsAWholeBlock) {
  struct Case {
    int w, h, factorX, factorY;
  } cases[] = {{1600, 1200, 5, 6}, {1920, 1200, 5, 6}, {3840, 2160, 5, 6}, {1920, 1080, 4, 5}, {960, 720, 3, 3},
               {1024, 768, 3, 3}, {660, 620, 2, 3}};
  Source source;
  source.pixels[0] = 7;
  for (const Case& c : cases) {
    ScalePlan plan;
    std::vector<uint32_t> out = Draw(ScaleMode::Pixel, c.w, c.h, source, &plan);
    ASSERT_EQ(plan.factorX, c.factorX) << c.w << "x" << c.h;
    ASSERT_EQ(plan.factorY, c.factorY) << c.w << "x" << c.h;
    const ScaleRect& box = plan.box;
    ASSERT_EQ(box.w, kScreenWidth * c.factorX);
    ASSERT_EQ(box.h, kScreenHeight * c.factorY);
    int wrong = 0, outside = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        uint32_t got = out[static_cast<size_t>(y) * c.w + x];
        bool inBox = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        if (!inBox) {
          outside += got != kUntouched;
          continue;
        }
        int sx = (x - box.x) / c.factorX, sy = (y - box.y) / c.factorY;
        wrong += got != source.colours[source.pixels[sy * kScreenWidth + sx]];
      }
    }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    EXPECT_EQ(outside, 0) << c.w << "x" << c.h << ": only the box is written";
  }
}

// Sharp: where the box is a whole multiple across (960 = 3 x 320) no column
// is blended, and the rows blend only across the seams between blocks: an
// output row is soft only when it samples between the last pre-scaled row of
// one source row and the first of the next, one in each factorY.
TEST(SCL_Draw, SharpBlendsOnlyAtTheSeamsBetweenBlocks) {
  Source source;
  ScalePlan plan;
  std::vector<uint32_t> out = Draw(ScaleMode::Sharp, 960, 720, source, &plan);
  int softRows = 0, softPixelsOffSeam = 0;
  for (int y = 0; y < 720; ++y) {
    int soft = 0;
    for (int x = 0; x < 960; ++x) soft += !IsSourceColour(out[static_cast<size_t>(y) * 960 + x], source);
    if (soft > 0) ++softRows;
    if (soft > 0 && soft < 960) ++softPixelsOffSeam;  // a blended row is blended all along
  }
  EXPECT_GT(softRows, 0) << "600 rows reach 720 through a linear pass";
  EXPECT_LE(softRows, plan.box.h / plan.factorY + 1);
  EXPECT_EQ(softPixelsOffSeam, 0) << "no column is blended at a whole factor across";
}

// Smooth: one linear pass, so a checkerboard is soft nearly everywhere,
// where sharp's pre-scale keeps the inside of every block crisp.
TEST(SCL_Draw, SmoothBlendsFarMoreThanSharp) {
  Source source;
  auto softCount = [&](ScaleMode mode) {
    ScalePlan plan;
    std::vector<uint32_t> out = Draw(mode, 1024, 768, source, &plan);
    int soft = 0;
    for (int y = plan.box.y; y < plan.box.y + plan.box.h; ++y) {
      for (int x = plan.box.x; x < plan.box.x + plan.box.w; ++x) soft += !IsSourceColour(out[y * 1024 + x], source);
    }
    return soft;
  };
  int smooth = softCount(ScaleMode::Smooth), sharp = softCount(ScaleMode::Sharp);
  // A blend of two colours stays opaque and lies between them in every channel.
  Source twoTone;
  twoTone.colours[0] = 0xFF102030u;
  twoTone.colours[255] = 0xFFF0E0D1u;
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Smooth}) {
    ScalePlan plan;
    std::vector<uint32_t> out = Draw(mode, 1024, 768, twoTone, &plan);
    uint32_t lo = twoTone.colours[0], hi = twoTone.colours[255];
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) {
        if (x < plan.box.x || x >= plan.box.x + plan.box.w) out[static_cast<size_t>(y) * 1024 + x] = lo;
      }
    }
    int outOfRange = 0;
    for (uint32_t c : out) {
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t v = (c >> shift) & 255, a = (lo >> shift) & 255, b = (hi >> shift) & 255;
        outOfRange += v < std::min(a, b) || v > std::max(a, b);
      }
    }
    EXPECT_EQ(outOfRange, 0);
  }
  EXPECT_GT(smooth, 1024 * 768 * 95 / 100);
  EXPECT_LT(sharp * 3, smooth * 2);
}

// Tiny outputs and pictures larger than the window stay inside the output.
TEST(SCL_Draw, WritesOnlyInsideTheOutputAtAnySize) {
  Source source;
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Pixel, ScaleMode::Smooth}) {
    for (Size size : {Size{1, 1}, Size{5, 300}, Size{300, 5}, Size{319, 199}, Size{321, 201}}) {
      ScalePlan plan;
      SCL_Plan(mode, size.w, size.h, &plan);
      // Guard words after the output catch a write past its end.
      std::vector<uint32_t> out(static_cast<size_t>(size.w) * size.h + 64, kUntouched);
      SCL_Draw(&plan, source.pixels, source.colours, out.data(), size.w);
      for (size_t i = static_cast<size_t>(size.w) * size.h; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched);
    }
  }
}

// The renderer's half: the palette lookup and the whole-factor blocks.
TEST(SCL_Prescale, RepeatsEachPixelFactorTimesEachWay) {
  Source source;
  for (int i = 0; i < kFrameBytes; ++i) source.pixels[i] = static_cast<uint8_t>(i * 31 + i / kScreenWidth);
  const int fx = 3, fy = 2, w = kScreenWidth * fx;
  std::vector<uint32_t> out(static_cast<size_t>(w) * kScreenHeight * fy);
  SCL_Prescale(source.pixels, source.colours, fx, fy, out.data(), w);
  int wrong = 0;
  for (int y = 0; y < kScreenHeight * fy; ++y) {
    for (int x = 0; x < w; ++x) {
      wrong += out[static_cast<size_t>(y) * w + x] != source.colours[source.pixels[(y / fy) * kScreenWidth + x / fx]];
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
