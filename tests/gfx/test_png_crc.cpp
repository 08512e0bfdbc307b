// CRC-32 and PNG writer tests: the standard check value and chaining, and an
// indexed picture read back through libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/crc.h"
#include "gfx/png.h"
#include "support/test_support.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

// The register starts at all ones and is inverted at the end, so no input gives 0 while four zero
// bytes do not: leading zeros count. In the split loop, 0 and 9 leave one piece empty, which must
// hand the running value on unchanged.
TEST(CRC_Compute, MatchesTheStandardCheckValues) {
  const char* check = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(check);
  EXPECT_EQ(CRC_Compute(bytes, 9), 0xCBF43926u);
  EXPECT_EQ(CRC_Compute(bytes, 0), 0u);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(CRC_Compute(zeros, 4), 0x2144DF1Cu);
  // Chaining over pieces gives the checksum of the whole.
  for (size_t split : {0u, 1u, 4u, 9u})
    EXPECT_EQ(CRC_Compute(bytes + split, 9 - split, CRC_Compute(bytes, split)), 0xCBF43926u);
}

// A frame-sized buffer takes the checksum's many-bytes-a-step path: its value
// is the one the bit-at-a-time definition gives, in one piece or chained.
TEST(CRC_Compute, AFrameMatchesTheBitwiseDefinition) {
  // The 7 extra bytes leave a tail after steps of 8 or 16 bytes, so the code that finishes the odd
  // bytes is compared as well.
  Bytes frame(64000 + 7);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t byte : frame) {
    c ^= byte;
    // Bits leave at the low end, so this is the polynomial in its reflected form; a set low bit
    // means the shifted value is XORed with it.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  const uint32_t expected = c ^ 0xFFFFFFFFu;
  EXPECT_EQ(CRC_Compute(frame.data(), frame.size()), expected);
  // Splitting at 63999 leaves just 8 bytes for the second call, while 3 makes the second piece
  // start at an odd offset.
  for (size_t split : {3u, 4096u, 63999u})
    EXPECT_EQ(CRC_Compute(frame.data() + split, frame.size() - split, CRC_Compute(frame.data(), split)), expected);
}

// Whichever library computes the checksum, its values are zlib's: at every
// length around the fast path's block sizes, from unaligned starts, and
// chained from a running value.
TEST(CRC_Compute, GivesZlibsValuesAtEveryLengthAndAlignment) {
  Bytes bytes(4096 + 64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 40503u) >> 7);
  for (size_t offset : {0u, 1u, 3u, 7u, 15u}) {
    // Lengths go up one at a time to 300, then by 61 (361, 422 and so on up to 4082). With the
    // largest offset of 15 the reads stay inside the 4160 bytes.
    for (size_t size = 0; size <= 4096; size += size < 300 ? 1 : 61) {
      const uint8_t* data = bytes.data() + offset;
      ASSERT_EQ(CRC_Compute(data, size), CRC_ComputeZlib(data, size))
          << CRC_Library() << " at offset " << offset << ", " << size << " bytes";
      // A running value that is not 0 shows that both functions treat the third argument alike,
      // which the default start cannot show.
      ASSERT_EQ(CRC_Compute(data, size, 0x9e3779b9u), CRC_ComputeZlib(data, size, 0x9e3779b9u))
          << CRC_Library() << " chained, at offset " << offset << ", " << size << " bytes";
    }
  }
}

// The fast compression changes the file, never the picture.
TEST(PNG_WriteIndexed, FastCompressionKeepsThePicture) {
  const int width = 320, height = 200;
  Bytes pixels(width * height), palette(768);
  // Runs of 7 equal pixels and groups of 3 equal rows give the compressor repeats to find. The
  // largest value is 45 + 66 = 111, so nothing wraps.
  for (int i = 0; i < width * height; ++i) pixels[i] = static_cast<uint8_t>((i % width) / 7 + (i / width) / 3);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5 % 64);
  test::ScratchDir dir;
  std::vector<Bytes> files;
  for (PngCompression compression : {PngCompression::Small, PngCompression::Fast}) {
    const std::string path = dir.file("frame.png");
    ASSERT_TRUE(
        PNG_WriteIndexed(path.c_str(), pixels.data(), width, height, palette.data(), kShowPixelAspect, compression));
    // Both passes write the same path, so the bytes are kept here before the second pass replaces
    // them.
    files.push_back(test::ReadFile(path));
    png_image image;
    // libpng's simplified reader expects a zeroed structure with its version set before the read
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Set between the begin and finish calls, this asks for the raw indices plus three bytes per
    // colour, rather than expanded pixels.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    Bytes readPixels(width * height), readColours(768);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, readPixels.data(), width, readColours.data()));
    EXPECT_EQ(readPixels, pixels);
    EXPECT_EQ(readColours[3], (palette[3] << 2) | (palette[3] >> 4));
  }
  EXPECT_NE(files[0], files[1]) << "the two settings deflate differently";
}

TEST(PNG_WriteIndexed, WritesPixelsAndTheWidenedPalette) {
  const int width = 5, height = 3;
  Bytes pixels(width * height), palette(768);
  for (int i = 0; i < width * height; ++i) pixels[i] = static_cast<uint8_t>(i * 17);
  // Each 6-bit component value from 0 to 63 occurs, so the widening is checked over its full
  // range.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
  test::ScratchDir dir;
  const std::string path = dir.file("shot.png");
  ASSERT_TRUE(PNG_WriteIndexed(path.c_str(), pixels.data(), width, height, palette.data()));

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  // Only 15 indices are used by the pixels, yet the whole palette must be stored.
  EXPECT_EQ(image.colormap_entries, 256u);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  Bytes readPixels(width * height), readColours(768);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, readPixels.data(), width, readColours.data()));
  EXPECT_EQ(readPixels, pixels);
  for (int i = 0; i < 768; ++i) {
    const int c = palette[i];
    // The top two bits are repeated at the bottom: 32 becomes 128 | 2 = 130, and 0 stays 0.
    ASSERT_EQ(readColours[i], (c << 2) | (c >> 4)) << i;
  }
  EXPECT_EQ(readColours[63], 255);  // a component of 63 becomes full intensity

  // The directory was not created, so the file cannot be opened; the next call has a good path but
  // a width of 0.
  EXPECT_FALSE(PNG_WriteIndexed(dir.file("missing/shot.png").c_str(), pixels.data(), width, height, palette.data()));
  EXPECT_FALSE(PNG_WriteIndexed(path.c_str(), pixels.data(), 0, height, palette.data()));
}

// The show's pixels are 5 wide for 6 tall on a 4:3 screen; the picture says so.
TEST(PNG_WriteIndexed, CarriesThePixelAspect) {
  Bytes pixels(4 * 2, 7), palette(768, 0);
  test::ScratchDir dir;
  for (bool withAspect : {true, false}) {
    const std::string path = dir.file(withAspect ? "aspect.png" : "plain.png");
    ASSERT_TRUE(PNG_WriteIndexed(path.c_str(), pixels.data(), 4, 2, palette.data(),
                                 withAspect ? kShowPixelAspect : PixelAspect{}));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The simplified reader does not expose the pHYs chunk, so this test uses the full libpng
    // interface.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = -1;
    const bool has = png_get_pHYs(png, info, &x, &y, &unit) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    EXPECT_EQ(has, withAspect);
    if (withAspect) {
      // pHYs counts pixels per unit, the inverse of pixel size: 5 wide by 6 tall means 6 across
      // for every 5 down.
      EXPECT_EQ(x, 6u);
      EXPECT_EQ(y, 5u);
      EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);
    }
  }
}

TEST(PNG_WriteRgb, StoresTheWordsAsRgb) {
  // The top byte varies between 0xFF and 0 to show that it does not affect the stored colours.
  const std::vector<uint32_t> words = {0xFF102030u, 0x00A0B0C0u, 0xFFFFFFFFu, 0xFF000001u};
  test::ScratchDir dir;
  const std::string path = dir.file("rgb.png");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(PNG_WriteRgb(file, words.data(), 2, 2));
  // The writer leaves the stream open, and closing it flushes the data before the path is read
  // back.
  std::fclose(file);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  Bytes rgb(12);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb, (Bytes{0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0xFF, 0xFF, 0xFF, 0, 0, 1}));
  // Writes to this Linux device fail for lack of space. So small a picture may sit in the stream's
  // buffer, so the failure may appear only on a flush. Where the device cannot be opened, the
  // check is skipped.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full) {
    EXPECT_FALSE(PNG_WriteRgb(full, words.data(), 2, 2));  // a write that fails is reported
    std::fclose(full);
  }
}
