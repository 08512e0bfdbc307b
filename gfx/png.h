// Writing 8-bit indexed PNG pictures whose palette is a 6-bit DAC palette
// (each component c shown as (c << 2) | (c >> 4); bits above the sixth are
// ignored).  Returns false when the file cannot be written or the size is
// not positive.
#pragma once

#include <cstdint>

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette);
