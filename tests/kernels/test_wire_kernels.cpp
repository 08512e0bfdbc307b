// The line drawer, which tests the frame's bounds only for lines that leave
// it, against the first version that tested every pixel; the credits frame,
// which walks its lines once, against the first version that drew them
// again over the glow.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine3d/wire.h"
#include "kernel_fixture.h"
#include "platform/types.h"
#include "reference/reference.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

using kernels_test::FirstDifference;
using kernels_test::KitTest;

namespace {

// Every pair of end points from a grid that reaches past each edge of the
// frame, and lines far outside it in 16-bit coordinates.
TEST(WireKernels, DrawLineMatchesInsideAcrossAndOutsideTheFrame) {
  const int16_t xs[] = {-32768, -400, -1, 0, 1, 97, 160, 318, 319, 320, 700, 32767};
  const int16_t ys[] = {-32768, -300, -1, 0, 1, 63, 100, 198, 199, 200, 450, 32767};
  std::vector<uint8_t> expected(3 * kFrameBytes), actual(3 * kFrameBytes);
  for (int16_t x0 : xs)
    for (int16_t y0 : ys)
      for (int16_t x1 : xs)
        for (int16_t y1 : ys) {
          if ((x0 < -1000 || x0 > 1000 || y0 < -1000 || y0 > 1000) && (x1 < -1000 || y1 < -1000)) continue;
          std::fill(expected.begin(), expected.end(), 255);
          std::fill(actual.begin(), actual.end(), 255);
          ref::DrawLine(x0, y0, x1, y1, 223, expected.data() + kFrameBytes);
          R3D_DrawLine(x0, y0, x1, y1, 223, actual.data() + kFrameBytes);
          ASSERT_EQ(FirstDifference(expected.data(), actual.data(), expected.size()), "")
              << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ")";
        }
}

class CreditsKernel : public KitTest {};

// The picture with the sharp lines over their glow, and the glow frame with
// the lines, at poses across the turn (the lines crossing and leaving the
// frame as the objects move in depth).
TEST_F(CreditsKernel, SameFrameAsDrawingTheLinesTwice) {
  for (uint32_t frames : {0u, 1u, 60u, 61u, 120u, 239u, 240u, 1000u, 4321u}) {
    ref::ComposeCreditsFrame(frames);
    const std::vector<uint8_t> expectedPicture(workA, workA + kFrameBytes);
    const std::vector<uint8_t> expectedGlow(workB, workB + kFrameBytes);
    std::fill(workA, workA + kFrameBytes, 0x5A);
    std::fill(workB, workB + kFrameBytes, 0xA5);
    SCN_ComposeCreditsFrame(frames);
    EXPECT_EQ(FirstDifference(expectedPicture.data(), workA, kFrameBytes), "") << "picture, frame " << frames;
    EXPECT_EQ(FirstDifference(expectedGlow.data(), workB, kFrameBytes), "") << "glow, frame " << frames;
  }
}

}  // namespace
