// Writing 8-bit indexed PNG pictures whose palette is a 6-bit DAC palette
// (each component c shown as (c << 2) | (c >> 4); bits above the sixth are
// ignored).  Returns false when the file cannot be written or the size is
// not positive, and then sets `reason` (when given) to why, in the system's
// words ("No space left on device").  A regular file left half-written is
// removed; nothing else is.
#pragma once

#include <cstdint>
#include <string>

bool PNG_WriteIndexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                      std::string* reason = nullptr);
