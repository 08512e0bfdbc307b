// The keyed copies and the shifted overlay written as selections over whole
// runs, against their first versions, on the kit's pictures and on frames
// held in blocks with their margins.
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

}  // namespace
