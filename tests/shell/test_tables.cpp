// The precomputed tables' telling values and the work frames' margins.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "gfx/pixel.h"
#include "shell/memory.h"
#include "support/test_support.h"

// The tables are globals built once for the suite, so whatever a test changes stays changed for
// the tests after it.
class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DEMO_AllocateBuffers();
    DEMO_FillRowOffset();
    DEMO_ComputeTables();
  }
};

TEST_F(Tables, SineTable) {
  // A turn has 256 steps and the amplitude is 256, with the fraction cut toward zero: step 16 is
  // 97.97 and gives 97, step 144 gives -97, not -98.
  const std::pair<int, int32_t> values[] = {{0, 0},    {1, 6},   {16, 97},   {32, 181},   {48, 236},
                                            {64, 256}, {128, 0}, {144, -97}, {192, -256}, {255, -6}};
  for (auto [i, value] : values) EXPECT_EQ(sineTable[i], value) << "S(" << i << ")";
}

TEST_F(Tables, SineProducts) {
  // Each product takes the coordinate from the centre (160, 100): column 0 gives 256 * -160 =
  // -40960, row 199 gives 256 * 99 = 25344.
  EXPECT_EQ(sineByX[64][0], -40960);
  EXPECT_EQ(sineByX[192][319], -40704);
  EXPECT_EQ(sineByY[64][0], -25600);
  EXPECT_EQ(sineByY[64][199], 25344);
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(sineByX[0][x], 0);
    ASSERT_EQ(sineByX[128][x], 0);
  }
}

TEST_F(Tables, RadialTableAndRowOffsets) {
  // Whole-pixel distance from the centre: the top left corner is sqrt(160² + 100²) = 188.7, cut to
  // 188.
  EXPECT_EQ(radialTable[0], 188);
  EXPECT_EQ(radialTable[32160], 0);
  EXPECT_EQ(radialTable[63999], 187);
  EXPECT_EQ(radialTable[100 * 320 + 163], 3);
  EXPECT_EQ(rowOffset[0], 0);
  EXPECT_EQ(rowOffset[199], 63680);
}

TEST_F(Tables, OverlayAboveTheFrameLandsInTheMargin) {
  std::vector<uint8_t> picture(kFrameBytes, 7);
  std::memset(workA, 0, kFrameBytes);
  // The offset counts rows: 200 rows up put the whole picture in the kFrameBytes bytes before
  // workA, which must be allocated memory.
  overlayOffset = -200;
  PIX_OverlayShifted(picture.data(), workA);
  for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(workA[i], 0) << i;
  EXPECT_EQ(workA[-1], 7);
  EXPECT_EQ(workA[-kFrameBytes], 7);
  overlayOffset = 0;
}

// The two tables are read as they stand: a light level above 63 is not
// limited (the shade lookup stays inside its table without it).
TEST_F(Tables, ReadsLightMapAndShadeTableUnchanged) {
  test::ScratchDir dir;
  std::vector<uint8_t> light(kTableBytes), shade(kTableBytes);
  for (int i = 0; i < kTableBytes; ++i) {
    light[i] = static_cast<uint8_t>(i * 7);
    shade[i] = static_cast<uint8_t>(i * 13 + 1);
  }
  std::filesystem::create_directory(dir.file("data"));
  test::WriteFile(dir.file("data/light.raw"), light);
  test::WriteFile(dir.file("data/use.fix"), shade);
  const std::filesystem::path before = std::filesystem::current_path();
  // DEMO_BuildTables finds the files by names relative to the current directory, which is put back
  // before the scratch directory is removed.
  std::filesystem::current_path(dir.path());
  DEMO_BuildTables();
  std::filesystem::current_path(before);
  EXPECT_EQ(std::memcmp(lightMap, light.data(), kTableBytes), 0);
  EXPECT_EQ(std::memcmp(shadeTable, shade.data(), kTableBytes), 0);
}
