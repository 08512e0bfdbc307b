// PNG writer for screenshots, captured frames and the data kit's previews:
// 8-bit indexed pictures with the 6-bit palette widened to 8 bits.  Owns
// nothing between calls; writes only the file it is asked to write.
#include "gfx/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/types.h"

// A 6-bit DAC component c shows as (c << 2) | (c >> 4): 0 stays 0 and 63
// becomes 255.
static png_byte WidenComponent(uint8_t c) {
  c &= 63;
  return static_cast<png_byte>((c << 2) | (c >> 4));
}

static bool Failed(int* error, int code) {
  if (error) *error = code;
  return false;
}

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      PngCompression compression, int* error) {
  if (!path || !pixels || !palette || width <= 0 || height <= 0) return Failed(error, EINVAL);
  png_byte colours[kPaletteBytes];
  for (int i = 0; i < kPaletteBytes; ++i) colours[i] = WidenComponent(palette[i]);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  if (compression == PngCompression::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
  // Encoded in memory first, so that the file's own writes are checked here
  // and a failure says why.
  std::vector<uint8_t> encoded(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = encoded.size();
  int ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels, width, colours);
  png_image_free(&image);
  if (!ok) return Failed(error, ENOMEM);

  std::FILE* file = std::fopen(path, "wb");
  if (!file) return Failed(error, errno);
  bool wrote = std::fwrite(encoded.data(), 1, size, file) == size && std::fflush(file) == 0;
  int code = errno;
  if (std::fclose(file) != 0 && wrote) {
    wrote = false;
    code = errno;
  }
  if (!wrote) return Failed(error, code != 0 ? code : EIO);
  return true;
}
