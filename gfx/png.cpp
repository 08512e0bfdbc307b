// PNG writer for screenshots and the data kit's previews: 8-bit indexed
// pictures with the 6-bit palette widened to 8 bits.  Owns nothing between
// calls; writes only the file it is asked to write.
#include "gfx/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/types.h"

// A 6-bit DAC component c shows as (c << 2) | (c >> 4): 0 stays 0 and 63
// becomes 255.
static png_byte WidenComponent(uint8_t c) {
  c &= 63;
  return static_cast<png_byte>((c << 2) | (c >> 4));
}

// Why the last write failed: the system's error when it left one, else libpng's text.
static std::string Reason(int error, const char* fallback) {
  return error != 0 ? std::strerror(error) : fallback;
}

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      std::string* reason) {
  const auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (!path || !pixels || !palette || width <= 0 || height <= 0) return fail("no picture to write");
  png_byte colours[kPaletteBytes];
  for (int i = 0; i < kPaletteBytes; ++i) colours[i] = WidenComponent(palette[i]);

  errno = 0;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return fail(Reason(errno, "cannot be opened"));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  bool ok = png_image_write_to_stdio(&image, file, 0, pixels, width, colours) != 0;
  std::string why = ok ? "" : Reason(errno, image.message);
  png_image_free(&image);
  if (ok && std::fflush(file) != 0) {
    ok = false;
    why = Reason(errno, "cannot be flushed");
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = Reason(errno, "cannot be closed");
  }
  if (ok) return true;
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
  return fail(why);
}
