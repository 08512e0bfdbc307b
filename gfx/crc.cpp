// CRC-32 with the zlib polynomial (reflected 0xEDB88320), chainable like
// zlib's crc32(): pass the previous result to continue a running check.
// zlib computes it (table-driven, several bytes a step); owns nothing.
#include "gfx/crc.h"

#include <zlib.h>

uint32_t CRC_Compute(const uint8_t* data, size_t size, uint32_t crc) {
  if (size == 0) return crc;
  return static_cast<uint32_t>(crc32_z(crc, data, size));
}
