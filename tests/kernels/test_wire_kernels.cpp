// The line drawer, which tests the frame's bounds only for lines that leave
// it, against the first version that tested every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine3d/wire.h"
#include "kernel_fixture.h"
#include "platform/types.h"
#include "reference/reference.h"

using kernels_test::FirstDifference;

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

}  // namespace
