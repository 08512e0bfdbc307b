// Tests of the kit's lettering: the shape of the letters FNT_DrawText sets
// in a mask, as the screen shows them.
#include <gtest/gtest.h>

#include <string>

#include "tools/datakit/font.h"

namespace {

// The letters are drawn for the screen's pixel, 5/6 as wide as it is tall:
// at every scale a font pixel is `scale` rows tall and 6/5 of that wide, so
// at 4:3 an "H" is five font pixels wide for seven tall, its two stems are
// equally wide and each as wide on the screen as its bar is tall, and the
// width the layouts reckon with is the width drawn.
TEST(KIT_Font, LettersKeepTheirShapeAtFourToThree) {
  for (int scale = 1; scale <= 8; ++scale) {
    const int left = 3, top = 2;
    Image mask = PNT_NewImage(40 * scale, 12 * scale, 0);
    FNT_DrawText(mask, "HH", left, top, scale, 1);
    auto lit = [&](int x, int y) { return mask.Inside(x, y) && mask.At(x, y) != 0; };
    std::string at = "scale " + std::to_string(scale);
    // Along the bars (the fourth font row, whole across both letters).
    const int barRow = top + 3 * scale;
    int last = -1;
    for (int x = 0; x < mask.width; ++x)
      if (lit(x, barRow)) last = x;
    EXPECT_TRUE(lit(left, barRow) && !lit(left - 1, barRow)) << at;
    EXPECT_EQ(last - left + 1, FNT_TextWidth("HH", scale, 1)) << at;
    // The first letter: 6/5 as wide as five square font pixels, then a gap
    // of one font pixel (to the nearest whole pixel) before the second.
    int firstRight = left;
    while (lit(firstRight + 1, barRow)) ++firstRight;
    EXPECT_EQ(firstRight - left + 1, 6 * scale) << at;
    int secondLeft = firstRight + 1;
    while (!lit(secondLeft, barRow)) ++secondLeft;
    EXPECT_EQ(secondLeft - firstRight - 1, (6 * scale + 2) / 5) << at;
    // Stems across the middle of the second font row, the bar down the
    // middle of the letter.
    int row = top + scale + scale / 2, leftStem = 0, rightStem = 0, bar = 0;
    while (lit(left + leftStem, row)) ++leftStem;
    while (lit(firstRight - rightStem, row)) ++rightStem;
    for (int y = top; y < top + 7 * scale; ++y) bar += lit(left + 3 * scale, y);
    EXPECT_TRUE(lit(left + 3 * scale, barRow) && !lit(left + 3 * scale, barRow - 1)) << at;
    EXPECT_EQ(leftStem, rightStem) << at;
    EXPECT_NEAR(leftStem * 5.0 / 6.0, bar, 0.5) << at << ": stems " << leftStem << " pixels, bar " << bar << " rows";
  }
}

}  // namespace
