// Pixel operations on 320x200 frames and packed pictures.  Owns the overlay
// offset, the last zoom size and the totem figure rectangles and sizes; reads
// and writes only the buffers it is handed (the blurs and the overlay reach
// into the margins of the work frames, as their callers provide).
#include "gfx/pixel.h"

#include <algorithm>
#include <cstring>

#include "platform/types.h"

int32_t overlayOffset = 0;
int32_t scaledWidth = 0;
int32_t scaledHeight = 0;
const SpriteRect spriteRect[4] = {
    {31, 19, 95, 108},
    {130, 19, 202, 108},
    {237, 21, 287, 110},
    {123, 9, 190, 190},
};
int32_t spriteWidth[4] = {};
int32_t spriteHeight[4] = {};

constexpr int kBlurFirst = kScreenWidth;               // row 1
constexpr int kBlurEnd = kFrameBytes - kScreenWidth;   // row 199
constexpr int kMarginBytes = kFrameBytes;              // 200 rows above the work frame

void PIX_CopyKeyed(const uint8_t* source, uint8_t* destination, int key) {
  const uint8_t k = static_cast<uint8_t>(key);
  for (int i = 0; i < kFrameBytes; ++i)
    if (source[i] != k) destination[i] = source[i];
}

// The sum of the 8 neighbours of source[i], the centre left out.  Columns
// wrap into the adjacent rows, so the first and last pixels of rows 1..198
// read one byte before and one byte after the frame.
static inline unsigned NeighbourSum(const uint8_t* s) {
  return s[-321] + s[-320] + s[-319] + s[-1] + s[1] + s[319] + s[320] + s[321];
}

// Rows 0 and 199 are cleared because the blurs never compute them.
static void ClearEdgeRows(uint8_t* destination) {
  std::memset(destination, 0, kScreenWidth);
  std::memset(destination + kBlurEnd, 0, kScreenWidth);
}

void PIX_Blur(const uint8_t* source, uint8_t* destination) {
  for (int i = kBlurFirst; i < kBlurEnd; ++i) destination[i] = static_cast<uint8_t>(NeighbourSum(source + i) >> 3);
  ClearEdgeRows(destination);
}

// The subtraction wraps around within 0..255: dark shadows over dark pixels
// turn bright, and the show relies on that look.
void PIX_SubtractBlur(const uint8_t* source, uint8_t* destination) {
  for (int i = kBlurFirst; i < kBlurEnd; ++i) {
    unsigned average = NeighbourSum(source + i) >> 3;
    destination[i] = static_cast<uint8_t>(destination[i] - (average - 2));
  }
  ClearEdgeRows(destination);
}

// Row r of the destination shows source row r - overlayOffset.  A negative
// offset draws into the margin above the frame; rows further up than the
// margin's 200 are not drawn.
void PIX_OverlayShifted(const uint8_t* source, uint8_t* destination) {
  const int64_t shift = static_cast<int64_t>(overlayOffset) * kScreenWidth;
  const int64_t first = std::max<int64_t>(shift, -kMarginBytes);
  const int64_t end = std::min<int64_t>(shift + kFrameBytes, kFrameBytes);
  for (int64_t i = first; i < end; ++i) {
    uint8_t v = source[i - shift];
    if (v != 0) destination[i] = v;
  }
}

// Nearest-neighbour resampling with 16.16 steps: each destination pixel takes
// the top-left source pixel of its span.
static void Resample(int newWidth, int newHeight, int sourceWidth, int32_t stepX, int32_t stepY,
                     const uint8_t* source, uint8_t* destination) {
  int32_t y = 0;
  for (int row = 0; row < newHeight; ++row) {
    const uint8_t* sourceRow = source + static_cast<int64_t>(y >> 16) * sourceWidth;
    int32_t x = 0;
    for (int column = 0; column < newWidth; ++column) {
      *destination++ = sourceRow[x >> 16];
      x += stepX;
    }
    y += stepY;
  }
}

void PIX_Scale(int newWidth, int newHeight, int sourceWidth, int sourceHeight, const uint8_t* source,
               uint8_t* destination) {
  if (newWidth == 0) newWidth = sourceWidth;
  if (newHeight == 0) newHeight = sourceHeight;
  // Nothing to draw for an empty result, and no step to divide by.
  if (newWidth <= 0 || newHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  int32_t stepX = (sourceWidth * 65536) / newWidth;
  int32_t stepY = (sourceHeight * 65536) / newHeight;
  Resample(newWidth, newHeight, sourceWidth, stepX, stepY, source, destination);
}

void PIX_Zoom(int sourceWidth, int sourceHeight, int32_t zoom, const uint8_t* source, uint8_t* destination) {
  int newWidth = (sourceWidth * zoom) / 65536;
  int newHeight = (sourceHeight * zoom) / 65536;
  scaledWidth = newWidth;
  scaledHeight = newHeight;
  if (newWidth <= 0 || newHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  int32_t stepX = (sourceWidth * 65536) / newWidth;
  int32_t stepY = (sourceHeight * 65536) / newHeight;
  Resample(newWidth, newHeight, sourceWidth, stepX, stepY, source, destination);
}

void PIX_CutSprites(const uint8_t* picture, uint8_t* const sprites[3]) {
  for (int k = 0; k < 3; ++k) {
    const SpriteRect& r = spriteRect[k];
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    for (int y = 0; y < height; ++y)
      std::memcpy(sprites[k] + y * width, picture + (r.top + y) * kScreenWidth + r.left, static_cast<size_t>(width));
    spriteWidth[k] = width;
    spriteHeight[k] = height;
  }
}
