// The scaler: the window's 4:3 box, the whole-factor blocks of pixel mode
// and where sharp and smooth blend; the exact-size sharp picture of the
// screenshot and the video, from indices, words or planes of bytes.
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

// Runs of one colour along a line of the box: their count and their shortest
// and longest length.
struct Runs {
  int count = 0, shortest = 1 << 30, longest = 0;
};
Runs RunsAlong(const std::vector<uint32_t>& out, int pitch, int x, int y, int dx, int dy, int length) {
  Runs runs;
  int run = 0;
  for (int i = 0; i < length; ++i) {
    uint32_t colour = out[static_cast<size_t>(y + i * dy) * pitch + x + i * dx];
    bool ends = i + 1 == length || out[static_cast<size_t>(y + (i + 1) * dy) * pitch + x + (i + 1) * dx] != colour;
    ++run;
    if (ends) {
      ++runs.count;
      runs.shortest = std::min(runs.shortest, run);
      runs.longest = std::max(runs.longest, run);
      run = 0;
    }
  }
  return runs;
}

// Pixel mode never distorts: the picture's shape is within 5 % of 4:3 in
// any window.  Whole blocks where a pair of factors within that fits (the
// largest picture: 5 by 6 at 1600x1200, 4 by 5 on a 1920x1080 screen, 8 by
// 10 on a 3840x2160 one), else the nearest source pixel in a 4:3 box as wide
// as a whole multiple of 320, each pixel then a block of one of two
// neighbouring sizes (3 by 3 or 3 by 4 in the 960x720 window).  Every
// source pixel shows, no colour is blended, and only the box is written.
TEST(SCL_Draw, PixelModeKeepsThePixelShapeWithinFivePercent) {
  struct Case {
    int w, h;
    int factorX, factorY;  // 0: no whole blocks fit
    int boxW, boxH;
  } cases[] = {{1600, 1200, 5, 6, 1600, 1200},  {1920, 1200, 5, 6, 1600, 1200}, {1920, 1080, 4, 5, 1280, 1000},
               {3840, 2160, 8, 10, 2560, 2000}, {2560, 1440, 6, 7, 1920, 1400}, {960, 720, 0, 0, 960, 720},
               {1024, 768, 0, 0, 960, 720},     {1280, 960, 0, 0, 1280, 960},   {660, 620, 0, 0, 640, 480},
               {333, 241, 0, 0, 320, 240}};
  Source source;
  for (const Case& c : cases) {
    ScalePlan plan;
    std::vector<uint32_t> out = Draw(ScaleMode::Pixel, c.w, c.h, source, &plan);
    const ScaleRect& box = plan.box;
    ASSERT_EQ(box.w, c.boxW) << c.w << "x" << c.h;
    ASSERT_EQ(box.h, c.boxH) << c.w << "x" << c.h;
    EXPECT_LE(std::abs(box.w * 3 - box.h * 4) * 100, box.h * 4 * 5) << c.w << "x" << c.h << ": the shape within 5 %";
    EXPECT_LE(std::abs(2 * box.x + box.w - c.w), 1) << c.w << "x" << c.h;
    EXPECT_LE(std::abs(2 * box.y + box.h - c.h), 1) << c.w << "x" << c.h;
    if (c.factorX > 0) {
      EXPECT_EQ(plan.factorX, c.factorX) << c.w << "x" << c.h;
      EXPECT_EQ(plan.factorY, c.factorY) << c.w << "x" << c.h;
    }
    // The checkerboard changes colour at every source pixel: a run is one pixel's block.
    for (int y : {box.y, box.y + box.h / 2, box.y + box.h - 1}) {
      Runs across = RunsAlong(out, c.w, box.x, y, 1, 0, box.w);
      EXPECT_EQ(across.count, kScreenWidth) << c.w << "x" << c.h << " row " << y;
      EXPECT_EQ(across.shortest, box.w / kScreenWidth) << c.w << "x" << c.h;
      EXPECT_EQ(across.longest, (box.w + kScreenWidth - 1) / kScreenWidth) << c.w << "x" << c.h;
    }
    for (int x : {box.x, box.x + box.w / 2, box.x + box.w - 1}) {
      Runs down = RunsAlong(out, c.w, x, box.y, 0, 1, box.h);
      EXPECT_EQ(down.count, kScreenHeight) << c.w << "x" << c.h << " column " << x;
      EXPECT_EQ(down.shortest, box.h / kScreenHeight) << c.w << "x" << c.h;
      EXPECT_EQ(down.longest, (box.h + kScreenHeight - 1) / kScreenHeight) << c.w << "x" << c.h;
    }
    int blended = 0, outside = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        uint32_t got = out[static_cast<size_t>(y) * c.w + x];
        bool inBox = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        if (inBox) {
          blended += !IsSourceColour(got, source);
        } else {
          outside += got != kUntouched;
        }
      }
    }
    EXPECT_EQ(blended, 0) << c.w << "x" << c.h;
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

// Tiny outputs: the exact-size picture stays inside its output too, for
// words and for planes of bytes alike.
TEST(SCL_DrawPlane, WritesOnlyInsideTheOutputAtAnySize) {
  Source source;
  for (Size size : {Size{1, 1}, Size{5, 300}, Size{300, 5}, Size{319, 199}, Size{321, 201}}) {
    ScalePlan plan;
    ASSERT_TRUE(SCL_PlanExact(size.w, size.h, &plan));
    const size_t used = static_cast<size_t>(size.w) * size.h;
    std::vector<uint32_t> words(used + 64, kUntouched);
    std::vector<uint32_t> picture(kFrameBytes);
    for (int i = 0; i < kFrameBytes; ++i) picture[i] = source.colours[source.pixels[i]];
    SCL_DrawWords(&plan, picture.data(), words.data(), size.w);
    std::vector<uint8_t> bytes(used + 64, 0xEE);
    SCL_DrawPlane(&plan, source.pixels, bytes.data(), size.w);
    for (size_t i = 0; i < used; ++i) ASSERT_NE(words[i], kUntouched) << "the box fills the output";
    for (size_t i = used; i < words.size(); ++i) ASSERT_EQ(words[i], kUntouched);
    for (size_t i = used; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xEE);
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

// The exact-size sharp picture: a 4:3 output takes the very plan the
// window's sharp mode gives it (box, factors and blends), any other shape is
// filled whole rather than framed in black.
TEST(SCL_PlanExact, IsTheWindowsSharpPlanWhenTheOutputIs4To3) {
  for (Size size : {Size{1600, 1200}, Size{1440, 1080}, Size{960, 720}, Size{720, 540}, Size{400, 300}}) {
    ScalePlan exact, sharp;
    ASSERT_TRUE(SCL_PlanExact(size.w, size.h, &exact));
    SCL_Plan(ScaleMode::Sharp, size.w, size.h, &sharp);
    EXPECT_EQ(exact.box.x, 0);
    EXPECT_EQ(exact.box.y, 0);
    EXPECT_EQ(exact.box.w, sharp.box.w) << size.w << "x" << size.h;
    EXPECT_EQ(exact.box.h, sharp.box.h) << size.w << "x" << size.h;
    EXPECT_EQ(exact.factorX, sharp.factorX);
    EXPECT_EQ(exact.factorY, sharp.factorY);
    EXPECT_EQ(exact.column0, sharp.column0);
    EXPECT_EQ(exact.column1, sharp.column1);
    EXPECT_EQ(exact.columnWeight, sharp.columnWeight);
    EXPECT_EQ(exact.row0, sharp.row0);
    EXPECT_EQ(exact.row1, sharp.row1);
    EXPECT_EQ(exact.rowWeight, sharp.rowWeight);
  }
  ScalePlan wide;
  ASSERT_TRUE(SCL_PlanExact(1920, 1080, &wide));
  EXPECT_EQ(wide.box.w, 1920);
  EXPECT_EQ(wide.box.h, 1080);
  EXPECT_EQ(wide.factorX, 6);
  EXPECT_EQ(wide.factorY, 5);
}

TEST(SCL_PlanExact, RefusesSizesOutsideItsRange) {
  ScalePlan plan;
  EXPECT_FALSE(SCL_PlanExact(0, 200, &plan));
  EXPECT_FALSE(SCL_PlanExact(320, -1, &plan));
  EXPECT_FALSE(SCL_PlanExact(kScaleMaxSide + 1, 200, &plan));
  EXPECT_TRUE(SCL_PlanExact(1, 1, &plan));
  EXPECT_TRUE(SCL_PlanExact(kScaleMaxSide, 2, &plan));
}

using Words = std::vector<uint32_t>;

// A picture in which every pixel differs from its neighbours.
Words Checker() {
  Words source(kFrameBytes);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      source[y * kScreenWidth + x] =
          0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | (x & 1 ? 0xFF : 0);
  return source;
}

uint8_t Channel(uint32_t word, int shift) { return static_cast<uint8_t>(word >> shift); }

// At whole multiples of 320x200 the picture is made of exact blocks, and at
// 1600x1200 each pixel is 5 wide and 6 tall.
TEST(SCL_DrawWords, WholeMultiplesAreExactBlocks) {
  const Words source = Checker();
  struct Case {
    int width, height, blockX, blockY;
  };
  for (Case c : {Case{320, 200, 1, 1}, Case{1600, 1200, 5, 6}, Case{640, 400, 2, 2}}) {
    ScalePlan plan;
    ASSERT_TRUE(SCL_PlanExact(c.width, c.height, &plan));
    Words out(static_cast<size_t>(c.width) * c.height);
    SCL_DrawWords(&plan, source.data(), out.data(), c.width);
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
TEST(SCL_DrawWords, BlendsOnlyAcrossBlockEdges) {
  Words source(kFrameBytes);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) source[y * kScreenWidth + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  ScalePlan plan;
  ASSERT_TRUE(SCL_PlanExact(1440, 1080, &plan));
  EXPECT_EQ(plan.factorX, 4);
  EXPECT_EQ(plan.factorY, 5);
  Words out(1440 * 1080);
  SCL_DrawWords(&plan, source.data(), out.data(), 1440);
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
    ScalePlan other;
    ASSERT_TRUE(SCL_PlanExact(w, h, &other));
    Words scaled(static_cast<size_t>(w) * h);
    SCL_DrawWords(&other, flat.data(), scaled.data(), w);
    for (uint32_t word : scaled) ASSERT_EQ(word, 0xFF123456u) << w << "x" << h;
  }
}

// Words and indices through their colours give the same picture, opaque
// even where a word's alpha was not.
TEST(SCL_DrawWords, MatchesTheIndicesThroughTheirColours) {
  Source source;
  for (int i = 0; i < kFrameBytes; ++i) source.pixels[i] = static_cast<uint8_t>(i * 7 + i / kScreenWidth * 3);
  Words picture(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) picture[i] = source.colours[source.pixels[i]] & 0x00FFFFFFu;
  for (Size size : {Size{1440, 1080}, Size{333, 211}}) {
    ScalePlan plan;
    ASSERT_TRUE(SCL_PlanExact(size.w, size.h, &plan));
    Words fromIndices(static_cast<size_t>(size.w) * size.h), fromWords(fromIndices.size());
    SCL_Draw(&plan, source.pixels, source.colours, fromIndices.data(), size.w);
    SCL_DrawWords(&plan, picture.data(), fromWords.data(), size.w);
    EXPECT_EQ(fromWords, fromIndices) << size.w << "x" << size.h;
  }
}

// Every pixel of the box is the plan's two passes, worked out here one
// pixel at a time: across, each column blends its two source pixels by its
// weight; down, each row blends its two scaled rows, every colour byte
// alone as a + (b - a) * w / 256, alpha made opaque.  The passes in lanes
// and byte shuffles (where the processor has them) give exactly this, also
// where a box overhangs its output or a row ends in the plain pass.
TEST(SCL_DrawWords, EachPixelIsThePlansTwoBlendsWorkedOutAlone) {
  Words source = Checker();
  for (int i = 0; i < kFrameBytes; i += 7) source[i] &= 0x00FFFFFFu;  // some not opaque
  const auto blend = [](uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) out |= ((Channel(a, shift) * (256 - w) + Channel(b, shift) * w) >> 8) << shift;
    return out;
  };
  struct Case {
    ScaleMode mode;
    int w, h;
    bool exact;     // SCL_PlanExact, else SCL_Plan for the mode
    bool inBlocks;  // the pass across takes word blocks, where the processor can
  };
  for (Case c : {Case{ScaleMode::Sharp, 768, 576, true, true}, Case{ScaleMode::Sharp, 1440, 1080, true, true},
                 Case{ScaleMode::Sharp, 1926, 7, true, true}, Case{ScaleMode::Sharp, 321, 201, true, true},
                 Case{ScaleMode::Sharp, 333, 211, true, true}, Case{ScaleMode::Sharp, 160, 100, true, false},
                 Case{ScaleMode::Smooth, 1280, 720, false, true}, Case{ScaleMode::Pixel, 1000, 700, false, true},
                 Case{ScaleMode::Sharp, 200, 600, false, false}}) {
    ScalePlan plan;
    if (c.exact) {
      ASSERT_TRUE(SCL_PlanExact(c.w, c.h, &plan));
    } else {
      SCL_Plan(c.mode, c.w, c.h, &plan);
    }
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("ssse3")) {
      EXPECT_EQ(!plan.wordBlockSource.empty(), c.inBlocks) << c.w << "x" << c.h;
    }
#endif
    Words out(static_cast<size_t>(c.w) * c.h, kUntouched);
    SCL_DrawWords(&plan, source.data(), out.data(), c.w);
    const ScaleRect box = plan.box;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int bx = x - box.x, by = y - box.y;
        uint32_t want = kUntouched;
        if (bx >= 0 && bx < box.w && by >= 0 && by < box.h) {
          const auto across = [&](int row) {
            const uint32_t* line = source.data() + row * kScreenWidth;
            return blend(line[plan.column0[bx]], line[plan.column1[bx]], plan.columnWeight[bx]);
          };
          want = blend(across(plan.row0[by]), across(plan.row1[by]), plan.rowWeight[by]);
        }
        ASSERT_EQ(out[static_cast<size_t>(y) * c.w + x], want) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
  }
}

// Indices go through the DAC with its 6-to-8-bit widening before scaling.
TEST(SCL_Draw, ColoursComeThroughTheDac) {
  std::vector<uint8_t> pixels(kFrameBytes), dac(kPaletteBytes, 0);
  for (int i = 0; i < kFrameBytes; ++i) pixels[i] = static_cast<uint8_t>(i % 320 < 160 ? 1 : 2);
  dac[3] = 63, dac[4] = 0, dac[5] = 32;   // entry 1
  dac[6] = 1, dac[7] = 2, dac[8] = 0xC3;  // entry 2, top bits ignored
  ScalePlan plan;
  ASSERT_TRUE(SCL_PlanExact(1600, 1200, &plan));
  uint32_t colours[256];
  VGA_DacToRgba(dac.data(), colours);
  Words out(1600 * 1200);
  SCL_Draw(&plan, pixels.data(), colours, out.data(), 1600);
  EXPECT_EQ(out[0], 0xFFFF0082u);
  EXPECT_EQ(out[1599], 0xFF04080Cu);
}

// A plane of bytes (a video's luma or chroma) is scaled exactly as each
// channel of the words, and rows land `pitch` apart: the pass across in
// blocks of byte shuffles (taken at the video's sizes where the processor
// has them) gives the same bytes as the plain pass does, up to the box's
// last column, and where a block would reach too far the plain pass runs.
TEST(SCL_DrawPlane, MatchesEachChannelOfTheWords) {
  const Words source = Checker();
  std::vector<uint8_t> red(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) red[i] = Channel(source[i], 16);
  struct Case {
    int w, h;
    bool blocks;  // the pass across in blocks, where the processor can
  };
  for (auto [w, h, blocks] :
       {Case{1440, 1080, true}, Case{720, 540, true}, Case{333, 211, false}, Case{2560, 1440, true},
        Case{1926, 7, true}, Case{321, 201, false}, Case{160, 100, false}}) {
    ScalePlan plan;
    ASSERT_TRUE(SCL_PlanExact(w, h, &plan));
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("ssse3")) {
      EXPECT_EQ(!plan.blockSource.empty(), blocks) << w << "x" << h;
    }
#endif
    Words words(static_cast<size_t>(w) * h);
    SCL_DrawWords(&plan, source.data(), words.data(), w);
    const int stride = w + 7;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * h, 0xEE);
    SCL_DrawPlane(&plan, red.data(), plane.data(), stride);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ASSERT_EQ(plane[y * stride + x], Channel(words[y * w + x], 16)) << x << "," << y;
      for (int x = w; x < stride; ++x) ASSERT_EQ(plane[y * stride + x], 0xEE) << "padding at row " << y;
    }
  }
}

}  // namespace
