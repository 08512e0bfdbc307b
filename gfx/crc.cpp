// CRC-32 with the zlib polynomial (reflected 0xEDB88320), chainable like
// zlib's crc32(): pass the previous result to continue a running check.
// ISA-L computes it where the build found the library (folding with
// carry-less multiplies, about three times zlib's speed on a frame), zlib
// otherwise; both give the same values.  Owns nothing.
#include "gfx/crc.h"

#include <zlib.h>

#ifdef DEMO_HAVE_ISAL
#include <isa-l/crc.h>
#endif

uint32_t CRC_ComputeZlib(const uint8_t* data, size_t size, uint32_t crc) {
  if (size == 0) return crc;
  return static_cast<uint32_t>(crc32_z(crc, data, size));
}

#ifdef DEMO_HAVE_ISAL
// ISA-L takes a 64-bit length; its seed and result are zlib's.
uint32_t CRC_Compute(const uint8_t* data, size_t size, uint32_t crc) {
  if (size == 0) return crc;
  return crc32_gzip_refl(crc, data, size);
}
const char* CRC_Library() { return "ISA-L"; }
#else
uint32_t CRC_Compute(const uint8_t* data, size_t size, uint32_t crc) { return CRC_ComputeZlib(data, size, crc); }
const char* CRC_Library() { return "zlib"; }
#endif
