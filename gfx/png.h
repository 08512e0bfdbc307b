// Writing 8-bit indexed PNG pictures whose palette is a 6-bit DAC palette
// (each component c shown as (c << 2) | (c >> 4); bits above the sixth are
// ignored).  Returns false when the file cannot be written or the size is
// not positive, with the reason's errno value in `error` when given.
#pragma once

#include <cstdint>

// Fast trades file size for speed; the pictures are the same.
enum class PngCompression { Small, Fast };

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      PngCompression compression = PngCompression::Small, int* error = nullptr);
