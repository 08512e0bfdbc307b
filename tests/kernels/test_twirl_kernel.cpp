// The twirl frame from per-radius coefficients against the first version
// that read the sine-product tables, over the kit's star picture and a
// picture with scattered transparent pixels: the show's kernel (SSE2 on
// x86-64) and the plain one that other machines use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel_fixture.h"
#include "reference/reference.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

using kernels_test::FirstDifference;
using kernels_test::KitTest;

namespace {

class TwirlKernel : public KitTest {
 protected:
  void SetUp() override {
    kitStar_.assign(twirlStar, twirlStar + kFrameBytes);
    kitBackground_.assign(twirlBackground, twirlBackground + kFrameBytes);
    kitRadii_.assign(radialTable, radialTable + kFrameBytes);
  }
  void TearDown() override {
    std::memcpy(twirlStar, kitStar_.data(), kFrameBytes);
    std::memcpy(twirlBackground, kitBackground_.data(), kFrameBytes);
    std::memcpy(radialTable, kitRadii_.data(), kFrameBytes);
  }
  // The first difference between the reference's frame and each kernel's,
  // for one spin.
  std::string Compare(int variant, int32_t spin) {
    std::memset(workA, 0xA5, kFrameBytes);
    ref::ComposeTwirlFrame(variant, spin);
    std::vector<uint8_t> expected(workA, workA + kFrameBytes);
    std::string differences;
    for (const auto& [name, compose] : kKernels) {
      std::memset(workA, 0x5A, kFrameBytes);
      compose(variant, spin);
      const std::string difference = FirstDifference(expected.data(), workA, kFrameBytes);
      if (!difference.empty()) differences += std::string(name) + ": " + difference + "; ";
    }
    return differences;
  }
  static constexpr std::pair<const char*, void (*)(int, int32_t)> kKernels[] = {
      {"the show's kernel", SCN_ComposeTwirlFrame}, {"the plain kernel", SCN_ComposeTwirlFramePlain}};
  std::vector<uint8_t> kitStar_, kitBackground_, kitRadii_;
};

constexpr int32_t kSpins[] = {-50, 0, 89, 90, 255, 256, 359, 3999};

// Every pixel shows the star where its mapped point lands on a non-zero star
// pixel inside the picture, else the background: the same frame as the
// product tables give.
TEST_F(TwirlKernel, SameFrameAsTheProductTablesOnTheKitPictures) {
  for (int variant : {1, 2}) {
    for (int32_t spin : kSpins) EXPECT_EQ(Compare(variant, spin), "") << "variant " << variant << ", spin " << spin;
  }
}

TEST_F(TwirlKernel, SameFrameWithScatteredTransparentPixels) {
  for (int i = 0; i < kFrameBytes; ++i) {
    twirlStar[i] = i % 7 == 0 || i % 13 == 0 ? 0 : static_cast<uint8_t>(1 + i % 251);
    twirlBackground[i] = static_cast<uint8_t>(i * 3 + 7);
  }
  for (int variant : {1, 2}) {
    for (int32_t spin : kSpins) EXPECT_EQ(Compare(variant, spin), "") << "variant " << variant << ", spin " << spin;
  }
}

// Rows the same distance above and below the centre share their radii in the
// kit's table; where a table's rows differ, each row still takes its own.
TEST_F(TwirlKernel, SameFrameWhereMirroredRowsHaveDifferentRadii) {
  for (int i = 0; i < kFrameBytes; ++i) twirlStar[i] = static_cast<uint8_t>(1 + i % 251);
  for (int column = 0; column < kScreenWidth; column += 3) {
    radialTable[60 * kScreenWidth + column] += 17;   // row 60, not row 140
    radialTable[199 * kScreenWidth + column] -= 40;  // row 199, not row 1
    radialTable[100 * kScreenWidth + column] += 5;   // the centre row, which has no mirror
  }
  radialTable[30 * kScreenWidth + 200] += 1;  // one pixel of row 30, not of row 170
  for (int variant : {1, 2}) {
    for (int32_t spin : kSpins) EXPECT_EQ(Compare(variant, spin), "") << "variant " << variant << ", spin " << spin;
  }
}

// Positions 22, 23 and 24 choose the variant and, from 24 on, the half spin.
TEST_F(TwirlKernel, SameFrameAtTheVariantAndSpeedSwitches) {
  for (uint32_t position : {22u, 23u, 24u}) {
    for (int32_t since : kSpins) {
      if (since < 0) continue;
      const int variant = SCN_SelectTwirlVariant(position);
      const int32_t spin = SCN_ComputeTwirlSpin(static_cast<uint32_t>(since), position);
      EXPECT_EQ(Compare(variant, spin), "") << "position " << position << ", since " << since;
    }
  }
}

}  // namespace
