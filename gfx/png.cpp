// PNG writer for screenshots, the headless frames and the data kit's
// previews.  Owns nothing between calls; writes only the file it is given.
#include "gfx/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <vector>

#include "platform/types.h"
#include "platform/vga.h"

namespace {
// What one picture needs besides its rows.
struct PngLayout {
  int width, height;
  bool indexed;
  const uint8_t* palette;  // indexed: 768 bytes of 6-bit components
  PixelAspect aspect;
  PngCompression compression;
};
}  // namespace

// libpng's own messages stay off the error stream: the caller reports the
// failure with its path and errno's reason.
static void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void QuietWarning(png_structp, png_const_charp) {}

// libpng reports failures by longjmp; the only state to undo is its own.
static bool WriteRows(std::FILE* file, const PngLayout& layout, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  if (layout.compression == PngCompression::Fast) png_set_compression_level(png, Z_BEST_SPEED);
  const png_uint_32 width = static_cast<png_uint_32>(layout.width), height = static_cast<png_uint_32>(layout.height);
  png_set_IHDR(png, info, width, height, 8, layout.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (layout.indexed) {
    for (int i = 0; i < 256; ++i) {
      colours[i] = {VGA_ExpandComponent(layout.palette[3 * i]), VGA_ExpandComponent(layout.palette[3 * i + 1]),
                    VGA_ExpandComponent(layout.palette[3 * i + 2])};
    }
    png_set_PLTE(png, info, colours, 256);
  }
  if (layout.aspect.perUnitX && layout.aspect.perUnitY) {
    png_set_pHYs(png, info, layout.aspect.perUnitX, layout.aspect.perUnitY, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  if (!layout.indexed) {
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the word's top byte (alpha) is dropped
    png_set_bgr(png);                          // 0xAARRGGBB lies in memory as B, G, R, A
  }
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0 && !std::ferror(file);
}

static bool WriteIndexedTo(std::FILE* file, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                           PixelAspect aspect, PngCompression compression) {
  if (!file || !pixels || !palette || width <= 0 || height <= 0) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + y * width);
  return WriteRows(file, {width, height, true, palette, aspect, compression}, rows.data());
}

bool PNG_WriteIndexed(std::FILE* file, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      PixelAspect aspect, PngCompression compression) {
  return WriteIndexedTo(file, pixels, width, height, palette, aspect, compression);
}

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      PixelAspect aspect, PngCompression compression) {
  if (!path || !pixels || !palette || width <= 0 || height <= 0) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool written = WriteIndexedTo(file, pixels, width, height, palette, aspect, compression);
  int error = errno;
  if (std::fclose(file) != 0 && written) return false;
  errno = error;
  return written;
}

bool PNG_WriteRgb(std::FILE* file, const uint32_t* pixels, int width, int height) {
  if (!file || !pixels || width <= 0 || height <= 0) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pixels + y * width));
  }
  return WriteRows(file, {width, height, false, nullptr, {}, PngCompression::Small}, rows.data());
}
