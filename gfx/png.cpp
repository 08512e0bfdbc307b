// PNG writer for screenshots and the data kit's previews: 8-bit indexed
// pictures with the 6-bit palette widened to 8 bits.  Owns nothing between
// calls; writes only the file it is asked to write.
#include "gfx/png.h"

#include <png.h>

#include <cstring>

#include "platform/types.h"

// A 6-bit DAC component c shows as (c << 2) | (c >> 4): 0 stays 0 and 63
// becomes 255.
static png_byte WidenComponent(uint8_t c) {
  c &= 63;
  return static_cast<png_byte>((c << 2) | (c >> 4));
}

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette) {
  if (!path || !pixels || !palette || width <= 0 || height <= 0) return false;
  png_byte colours[kPaletteBytes];
  for (int i = 0; i < kPaletteBytes; ++i) colours[i] = WidenComponent(palette[i]);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  int ok = png_image_write_to_file(&image, path, 0, pixels, width, colours);
  png_image_free(&image);
  return ok != 0;
}
