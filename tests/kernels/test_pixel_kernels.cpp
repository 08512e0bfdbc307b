// The keyed copies (whole frames, spans and clipped blocks) and the shifted
// overlay written as selections over whole runs, against their first
// versions, on the kit's pictures and on frames held in blocks with their
// margins.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/pixel.h"
#include "kernel_fixture.h"
#include "reference/reference.h"
#include "shell/memory.h"

using kernels_test::FirstDifference;
using kernels_test::KitTest;

namespace {

// A frame in the middle of a block three times its size, as the work frames are.
struct MarginFrame {
  std::vector<uint8_t> block = std::vector<uint8_t>(3 * kFrameBytes);
  explicit MarginFrame(uint8_t seed) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
  }
  uint8_t* frame() { return block.data() + kFrameBytes; }
};

class PixelKernels : public KitTest {};

// Destination row r shows source row r - offset, 0 transparent; rows above
// the margin's 200 are not drawn and the rows below the frame never are.
TEST_F(PixelKernels, OverlayShiftedMatchesAtEveryEdgeOfTheOffset) {
  for (int32_t offset : {-201, -200, -1, 0, 1, 199, 200}) {
    for (const uint8_t* picture : {static_cast<const uint8_t*>(introPicture), static_cast<const uint8_t*>(twirlStar)}) {
      MarginFrame expected(3), actual(3);
      ref::OverlayShifted(picture, expected.frame(), offset);
      overlayOffset = offset;
      PIX_OverlayShifted(picture, actual.frame());
      overlayOffset = 0;
      EXPECT_EQ(FirstDifference(expected.block.data(), actual.block.data(), expected.block.size()), "")
          << "offset " << offset;
    }
  }
}

// Every destination byte whose source byte differs from the key takes it;
// the key's low 8 bits count.
TEST_F(PixelKernels, CopyKeyedMatchesForEveryKeyTheShowUses) {
  for (int key : {0, 1, 36, 255, 256 + 36, -1}) {
    MarginFrame expected(5), actual(5);
    ref::CopyKeyed(creditsPicture, expected.frame(), key);
    PIX_CopyKeyed(creditsPicture, actual.frame(), key);
    EXPECT_EQ(FirstDifference(expected.block.data(), actual.block.data(), expected.block.size()), "") << "key " << key;
  }
}

// Spans of any length, whole runs and a tail.
TEST_F(PixelKernels, CopyKeyedSpanMatchesForLengthsAroundTheRun) {
  for (int count : {0, 1, 15, 16, 17, 33, 320, 319}) {
    MarginFrame expected(9), actual(9);
    const uint8_t* source = twirlStar + 1000;
    for (int i = 0; i < count; ++i)
      if (source[i] != 0) expected.frame()[i] = source[i];
    PIX_CopyKeyedSpan(source, actual.frame(), count, 0);
    EXPECT_EQ(FirstDifference(expected.block.data(), actual.block.data(), expected.block.size()), "")
        << "count " << count;
  }
}

// The block lands where it is placed, clipped at every edge of the frame;
// only the visible pixels' source bytes are read (a window block reads the
// picture under it, a figure its own packed picture).
TEST_F(PixelKernels, CopyKeyedBlockMatchesAtEveryEdgeOfTheFrame) {
  struct Placement {
    int32_t left, top, width, height;
  };
  const Placement kPlacements[] = {{10, 10, 64, 89}, {0, 0, 320, 200},  {-5, 20, 40, 30},     {300, 20, 40, 30},
                                   {20, -7, 40, 30}, {20, 185, 40, 30}, {-20, -20, 67, 181},  {290, 180, 67, 181},
                                   {320, 10, 5, 5},  {-5, 10, 5, 5},    {10, 200, 5, 5},      {10, -5, 5, 5},
                                   {10, 10, 0, 9},   {10, 10, 9, 0},    {-100, -100, 30, 30}, {1, 1, 319, 199}};
  for (const Placement& p : kPlacements) {
    for (int key : {1, 36}) {
      // A figure: a packed picture of its own size.
      MarginFrame expected(11), actual(11);
      ref::CopyKeyedBlock(twirlStar, p.width, 0, 0, p.width, p.height, p.left, p.top, expected.frame(),
                          static_cast<uint8_t>(key));
      PIX_CopyKeyedBlock(twirlStar, p.width, 0, 0, p.width, p.height, p.left, p.top, actual.frame(), key);
      EXPECT_EQ(FirstDifference(expected.block.data(), actual.block.data(), expected.block.size()), "")
          << "packed at " << p.left << "," << p.top << " " << p.width << "x" << p.height << ", key " << key;
      // A window: the picture under the block, at the same place.
      if (p.left + p.width > kScreenWidth || p.top + p.height > kScreenHeight) continue;
      MarginFrame windowExpected(13), windowActual(13);
      ref::CopyKeyedBlock(creditsPicture, kScreenWidth, p.left, p.top, p.width, p.height, p.left, p.top,
                          windowExpected.frame(), static_cast<uint8_t>(key));
      PIX_CopyKeyedBlock(creditsPicture, kScreenWidth, p.left, p.top, p.width, p.height, p.left, p.top,
                         windowActual.frame(), key);
      EXPECT_EQ(FirstDifference(windowExpected.block.data(), windowActual.block.data(), windowExpected.block.size()),
                "")
          << "window at " << p.left << "," << p.top << " " << p.width << "x" << p.height << ", key " << key;
    }
  }
}

}  // namespace
