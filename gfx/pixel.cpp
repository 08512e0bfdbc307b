// Pixel operations on 320x200 frames and packed pictures.  Owns the overlay
// offset, the last zoom size and the totem figure rectangles and sizes; reads
// and writes only the buffers it is handed (the blurs and the overlay reach
// into the margins of the work frames, as their callers provide).
#include "gfx/pixel.h"

#include <algorithm>
#include <cstring>

#if defined(__wasm_simd128__) && !defined(DEMO_PLAIN_KERNELS)
#include <wasm_simd128.h>
#define PIX_WASM_KERNELS 1
#endif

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

constexpr int kBlurFirst = kScreenWidth;              // row 1
constexpr int kBlurEnd = kFrameBytes - kScreenWidth;  // row 199
// The keyed copies work in runs of this many bytes; a row is 20 runs.
constexpr int kKeyedRun = 16;
static_assert(kScreenWidth % kKeyedRun == 0);

// The kernels below are written so that the compiler keeps them in vector
// registers: source and destination never overlap (__restrict), the loops
// have fixed lengths, and the keyed stores are selections, not branches.

// destination[i] = source[i] wherever source[i] differs from the key.
static inline void CopyKeyedRun(const uint8_t* __restrict source, uint8_t* __restrict destination, uint8_t key) {
  for (int i = 0; i < kKeyedRun; ++i) {
    const uint8_t keep = static_cast<uint8_t>(source[i] == key ? 0xFF : 0);
    destination[i] = static_cast<uint8_t>((source[i] & ~keep) | (destination[i] & keep));
  }
}

void PIX_CopyKeyedSpan(const uint8_t* source, uint8_t* destination, int count, int key) {
  const uint8_t k = static_cast<uint8_t>(key);
  int i = 0;
#ifdef PIX_WASM_KERNELS
  // WebAssembly's compiler leaves the run a function of its own, called for
  // every 16 bytes; the same selection written out in its vector operations.
  const v128_t keys = wasm_i8x16_splat(static_cast<int8_t>(k));
  for (; i + kKeyedRun <= count; i += kKeyedRun) {
    const v128_t from = wasm_v128_load(source + i);
    const v128_t to = wasm_v128_load(destination + i);
    wasm_v128_store(destination + i, wasm_v128_bitselect(to, from, wasm_i8x16_eq(from, keys)));
  }
#endif
  for (; i + kKeyedRun <= count; i += kKeyedRun) CopyKeyedRun(source + i, destination + i, k);
  for (; i < count; ++i)
    if (source[i] != k) destination[i] = source[i];
}

void PIX_CopyKeyedBlock(const uint8_t* source, int32_t stride, int32_t sourceX, int32_t sourceY, int32_t width,
                        int32_t height, int32_t left, int32_t top, uint8_t* frame, int key) {
  // The visible rows and columns of the block, in 64 bits so that no
  // placement overflows.
  const int64_t firstRow = std::max<int64_t>(0, -int64_t{top});
  const int64_t endRow = std::min<int64_t>(height, int64_t{kScreenHeight} - top);
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t{left});
  const int64_t endColumn = std::min<int64_t>(width, int64_t{kScreenWidth} - left);
  if (firstColumn >= endColumn) return;
  for (int64_t y = firstRow; y < endRow; ++y) {
    PIX_CopyKeyedSpan(source + (sourceY + y) * stride + sourceX + firstColumn,
                      frame + (top + y) * kScreenWidth + left + firstColumn, static_cast<int>(endColumn - firstColumn),
                      key);
  }
}

void PIX_CopyKeyed(const uint8_t* source, uint8_t* destination, int key) {
  PIX_CopyKeyedSpan(source, destination, kFrameBytes, key);
}

// Both blurs take the sum of the 8 neighbours of source[i], the centre left
// out, written out in each loop (through a helper the compiler loses the
// knowledge that the frames do not overlap).  Columns wrap into the adjacent
// rows, so the first and last pixels of rows 1..198 read one byte before and
// one byte after the frame.

// Rows 0 and 199 are cleared because the blurs never compute them.
static void ClearEdgeRows(uint8_t* destination) {
  std::memset(destination, 0, kScreenWidth);
  std::memset(destination + kBlurEnd, 0, kScreenWidth);
}

#ifdef PIX_WASM_KERNELS
// WebAssembly's compiler does not vectorise the blurs' loops: the sums of 16
// neighbourhoods at once in 16-bit lanes (at most 8 x 255), the same bits.
static_assert((kBlurEnd - kBlurFirst) % 16 == 0);

static inline v128_t AverageOf16(const uint8_t* s, int i) {
  const v128_t parts[8] = {wasm_v128_load(s + i - 321), wasm_v128_load(s + i - 320), wasm_v128_load(s + i - 319),
                           wasm_v128_load(s + i - 1),   wasm_v128_load(s + i + 1),   wasm_v128_load(s + i + 319),
                           wasm_v128_load(s + i + 320), wasm_v128_load(s + i + 321)};
  v128_t low = wasm_u16x8_extend_low_u8x16(parts[0]), high = wasm_u16x8_extend_high_u8x16(parts[0]);
  for (int p = 1; p < 8; ++p) {
    low = wasm_i16x8_add(low, wasm_u16x8_extend_low_u8x16(parts[p]));
    high = wasm_i16x8_add(high, wasm_u16x8_extend_high_u8x16(parts[p]));
  }
  return wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(low, 3), wasm_u16x8_shr(high, 3));  // each at most 255: exact
}
#endif

static void BlurRows(const uint8_t* __restrict source, uint8_t* __restrict destination) {
  const uint8_t* __restrict s = source;
#ifdef PIX_WASM_KERNELS
  for (int i = kBlurFirst; i < kBlurEnd; i += 16) wasm_v128_store(destination + i, AverageOf16(s, i));
#else
  for (int i = kBlurFirst; i < kBlurEnd; ++i) {
    const unsigned sum =
        s[i - 321] + s[i - 320] + s[i - 319] + s[i - 1] + s[i + 1] + s[i + 319] + s[i + 320] + s[i + 321];
    destination[i] = static_cast<uint8_t>(sum >> 3);
  }
#endif
}

void PIX_Blur(const uint8_t* source, uint8_t* destination) {
  BlurRows(source, destination);
  ClearEdgeRows(destination);
}

// The subtraction wraps around within 0..255: dark shadows over dark pixels
// turn bright, and the show relies on that look.
static void SubtractBlurRows(const uint8_t* __restrict source, uint8_t* __restrict destination) {
  const uint8_t* __restrict s = source;
#ifdef PIX_WASM_KERNELS
  // destination - (average - 2) within 0..255 is destination + 2 - average.
  const v128_t two = wasm_i8x16_splat(2);
  for (int i = kBlurFirst; i < kBlurEnd; i += 16) {
    const v128_t to = wasm_v128_load(destination + i);
    wasm_v128_store(destination + i, wasm_i8x16_sub(wasm_i8x16_add(to, two), AverageOf16(s, i)));
  }
#else
  for (int i = kBlurFirst; i < kBlurEnd; ++i) {
    const unsigned sum =
        s[i - 321] + s[i - 320] + s[i - 319] + s[i - 1] + s[i + 1] + s[i + 319] + s[i + 320] + s[i + 321];
    const unsigned average = sum >> 3;
    destination[i] = static_cast<uint8_t>(destination[i] - (average - 2));
  }
#endif
}

void PIX_SubtractBlur(const uint8_t* source, uint8_t* destination) {
  SubtractBlurRows(source, destination);
  ClearEdgeRows(destination);
}

// Row r of the destination shows source row r - overlayOffset.  A negative
// offset draws into the margin above the frame; rows further up than the
// margin's 200 are not drawn.
void PIX_OverlayShifted(const uint8_t* source, uint8_t* destination) {
  const int64_t firstRow = std::max<int64_t>(overlayOffset, -kScreenHeight);
  const int64_t endRow = std::min<int64_t>(static_cast<int64_t>(overlayOffset) + kScreenHeight, kScreenHeight);
  for (int64_t row = firstRow; row < endRow; ++row) {
    const uint8_t* from = source + (row - overlayOffset) * kScreenWidth;
    uint8_t* to = destination + row * kScreenWidth;
    for (int i = 0; i < kScreenWidth; i += kKeyedRun) CopyKeyedRun(from + i, to + i, 0);
  }
}

// Nearest-neighbour resampling with 16.16 steps: each destination pixel takes
// the top-left source pixel of its span.
static void Resample(int newWidth, int newHeight, int sourceWidth, int32_t stepX, int32_t stepY, const uint8_t* source,
                     uint8_t* destination) {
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
