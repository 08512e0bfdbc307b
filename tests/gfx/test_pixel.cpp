// Pixel operation tests: the blurs and the overlay on frames inside
// 192000-byte blocks (their margins are part of the contract), the keyed
// copy, the scalers and the sprite cut.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/pixel.h"
#include "platform/types.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kMargin = kFrameBytes;

// A work frame: 64000 bytes with 64000 readable and writable bytes before and after.
struct WorkFrame {
  Bytes block;
  explicit WorkFrame(uint8_t fill = 0) : block(3 * kFrameBytes, fill) {}
  uint8_t* frame() { return block.data() + kMargin; }
  uint8_t& at(int i) { return block[kMargin + i]; }  // i may lie in a margin
};

void ExpectRows(WorkFrame& w, int firstRow, int endRow, uint8_t value) {
  for (int i = firstRow * kScreenWidth; i < endRow * kScreenWidth; ++i) ASSERT_EQ(w.at(i), value) << "index " << i;
}

}  // namespace

TEST(PIX_Blur, AveragesUniformFramesAndClearsEdgeRows) {
  for (int value : {255, 8, 7, 0}) {
    SCOPED_TRACE(value);
    WorkFrame source(static_cast<uint8_t>(value)), destination(0x33);
    PIX_Blur(source.frame(), destination.frame());
    ExpectRows(destination, 1, 199, static_cast<uint8_t>(value));
    ExpectRows(destination, 0, 1, 0);
    ExpectRows(destination, 199, 200, 0);
    ExpectRows(destination, -200, 0, 0x33);
    ExpectRows(destination, 200, 400, 0x33);
  }
}

// A single bright byte reaches exactly its 8 neighbours, with columns wrapping
// into the next and previous rows and the frame's first and last computed
// pixels reading the bytes just outside it.
TEST(PIX_Blur, SpreadsOneByteToItsEightNeighbours) {
  const int neighbours[8] = {-321, -320, -319, -1, 1, 319, 320, 321};
  for (int impulse : {-1, 0, 319, 320, 32000, 63679, 63999, 64000}) {
    SCOPED_TRACE(impulse);
    WorkFrame source, destination(0x33);
    source.at(impulse) = 200;
    PIX_Blur(source.frame(), destination.frame());
    Bytes expect(kFrameBytes, 0);
    for (int d : neighbours) {
      int i = impulse + d;
      if (i >= kScreenWidth && i < kFrameBytes - kScreenWidth) expect[i] = 200 >> 3;
    }
    EXPECT_EQ(Bytes(destination.frame(), destination.frame() + kFrameBytes), expect);
  }
}

TEST(PIX_SubtractBlur, SubtractsTheAverageAndWraps) {
  struct Case {
    uint8_t source, destination, result;
  };
  const Case cases[] = {
      {0, 255, 1},                     // adds 2, wrapping above 255
      {0, 0, 2},     {255, 190, 193},  // (190 - 253) mod 256
      {255, 0, 3},                     // wraps below zero
      {16, 100, 86}, {2, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.source) << " from " << int(c.destination));
    WorkFrame source(c.source), destination(c.destination);
    PIX_SubtractBlur(source.frame(), destination.frame());
    ExpectRows(destination, 1, 199, c.result);
    ExpectRows(destination, 0, 1, 0);
    ExpectRows(destination, 199, 200, 0);
    ExpectRows(destination, 200, 201, c.destination);
  }
  // The margins count: a bright byte just before the frame darkens pixel 320.
  WorkFrame source, destination(100);
  source.at(-1) = 80;
  PIX_SubtractBlur(source.frame(), destination.frame());
  EXPECT_EQ(destination.at(320), 100 - 10 + 2);
  EXPECT_EQ(destination.at(321), 102);
}

TEST(PIX_CopyKeyed, CopiesAllButTheKey) {
  for (int key : {255, 0, 256 + 7, -1}) {
    SCOPED_TRACE(key);
    Bytes source(kFrameBytes), destination(kFrameBytes, 0x44);
    for (int i = 0; i < kFrameBytes; ++i) source[i] = static_cast<uint8_t>(i * 7);
    const Bytes before = destination;
    PIX_CopyKeyed(source.data(), destination.data(), key);
    for (int i = 0; i < kFrameBytes; ++i)
      ASSERT_EQ(destination[i], source[i] == static_cast<uint8_t>(key) ? before[i] : source[i]) << i;
  }
}

// Destination row r shows source row r - offset, 0 transparent; negative
// offsets draw into the margin above, never further up.
TEST(PIX_OverlayShifted, MovesTheSourceDownByTheOffset) {
  Bytes source(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) source[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : 1 + (i / 320) % 250);
  for (int offset : {-250, -200, -199, -1, 0, 1, 150, 199, 200, 1000}) {
    SCOPED_TRACE(offset);
    WorkFrame destination(0xEE);
    overlayOffset = offset;
    PIX_OverlayShifted(source.data(), destination.frame());
    for (int row = -200; row < 400; ++row) {
      const int sourceRow = row - offset;
      const bool drawn = row < 200 && sourceRow >= 0 && sourceRow < 200;
      for (int column = 0; column < kScreenWidth; ++column) {
        const uint8_t v = drawn ? source[sourceRow * 320 + column] : 0;
        ASSERT_EQ(destination.at(row * 320 + column), v != 0 ? v : 0xEE) << row << "," << column;
      }
    }
  }
  overlayOffset = 0;
}

TEST(PIX_Scale, SamplesTheTopLeftPixelOfEachSpan) {
  struct Case {
    int newWidth, newHeight, sourceWidth, sourceHeight, width, height;
  };
  const Case cases[] = {
      {0, 0, 320, 200, 320, 200},  // 0 keeps the source's size: a plain copy
      {640, 400, 320, 200, 640, 400}, {160, 100, 320, 200, 160, 100}, {3, 2, 5, 7, 3, 2}, {0, 5, 6, 2, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " to " << c.newWidth << "x"
                                    << c.newHeight);
    Bytes source(c.sourceWidth * c.sourceHeight);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13 + i / 7);
    Bytes destination(c.width * c.height + 8, 0xEE);
    PIX_Scale(c.newWidth, c.newHeight, c.sourceWidth, c.sourceHeight, source.data(), destination.data());
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(destination[y * c.width + x],
                  source[(y * c.sourceHeight / c.height) * c.sourceWidth + x * c.sourceWidth / c.width])
            << x << "," << y;
    EXPECT_EQ(destination[c.width * c.height], 0xEE);
  }
  // The step is truncated before it is added up: 10 to 15 columns steps by
  // 43690, so column 3 lies at 131070 and still takes source column 1.
  const uint8_t row[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t wide[15];
  PIX_Scale(15, 1, 10, 1, row, wide);
  EXPECT_EQ(wide[3], 1);
  EXPECT_EQ(wide[14], 9);
}

TEST(PIX_Zoom, PublishesTheSizeAndScales) {
  struct Case {
    int sourceWidth, sourceHeight;
    int32_t zoom;
    int width, height;
  };
  const Case cases[] = {
      {64, 89, 52428, 51, 71},     {1, 1, 32768, 0, 0},  // nothing drawn
      {320, 200, 65536, 320, 200}, {10, 4, 3 * 65536 / 2, 15, 6}, {50, 89, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " zoom " << c.zoom);
    Bytes source(c.sourceWidth * c.sourceHeight);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(1 + i % 251);
    Bytes destination(c.width * c.height + 8, 0);
    scaledWidth = scaledHeight = -1;
    PIX_Zoom(c.sourceWidth, c.sourceHeight, c.zoom, source.data(), destination.data());
    EXPECT_EQ(scaledWidth, c.width);
    EXPECT_EQ(scaledHeight, c.height);
    Bytes expect(c.width * c.height + 8, 0);  // an empty result draws nothing
    if (c.width > 0) PIX_Scale(c.width, c.height, c.sourceWidth, c.sourceHeight, source.data(), expect.data());
    EXPECT_EQ(destination, expect);
  }
}

TEST(PIX_CutSprites, CutsTheThreeFigures) {
  Bytes picture(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) picture[y * 320 + x] = static_cast<uint8_t>(x * 3 + y * 7);
  std::vector<Bytes> buffers(3, Bytes(32000, 0xEE));
  uint8_t* const sprites[3] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
  PIX_CutSprites(picture.data(), sprites);
  const int widths[3] = {64, 72, 50}, lefts[3] = {31, 130, 237}, tops[3] = {19, 19, 21};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(spriteWidth[k], widths[k]);
    EXPECT_EQ(spriteHeight[k], 89);
    for (int y = 0; y < 89; ++y)
      for (int x = 0; x < widths[k]; ++x)
        ASSERT_EQ(buffers[k][y * widths[k] + x], picture[(tops[k] + y) * 320 + lefts[k] + x]);
    EXPECT_EQ(buffers[k][89 * widths[k]], 0xEE);
  }
}
