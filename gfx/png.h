// Writing PNG pictures: 8-bit indexed pictures whose palette is a 6-bit DAC
// palette (each component c shown as (c << 2) | (c >> 4); bits above the
// sixth are ignored), and true-colour pictures from 0xAARRGGBB words (alpha
// dropped).  A picture may carry its pixel aspect (the pHYs chunk).  Every
// call returns false when the file cannot be written or the size is not
// positive; errno then tells why where the system gave a reason.
#pragma once

#include <cstdint>
#include <cstdio>

// Pixels per unit along each axis; {0, 0} writes no pHYs chunk.  The show's
// 320x200 pixels on a 4:3 screen are 5 wide for 6 tall: {6, 5}.
struct PixelAspect {
  uint32_t perUnitX = 0, perUnitY = 0;
};
constexpr PixelAspect kShowPixelAspect{6, 5};

// Fast deflates at the quickest setting: a larger file, the same picture.
enum class PngCompression { Small, Fast };

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      PixelAspect aspect = {}, PngCompression compression = PngCompression::Small);
bool PNG_WriteIndexed(std::FILE* file, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      PixelAspect aspect = {}, PngCompression compression = PngCompression::Small);
// Rows of `width` words 0xAARRGGBB, no padding, stored as 8-bit RGB.
bool PNG_WriteRgb(std::FILE* file, const uint32_t* pixels, int width, int height);
