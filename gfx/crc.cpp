// CRC-32 with the zlib polynomial (reflected 0xEDB88320), chainable like
// zlib's crc32(): pass the previous result to continue a running check.
// Owns only its constant table.
#include "gfx/crc.h"

#include <array>

static constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

static constexpr std::array<uint32_t, 256> kCrcTable = MakeTable();

uint32_t CRC_Compute(const uint8_t* data, size_t size, uint32_t crc) {
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
