// Little-endian 16- and 32-bit values, as every file format of the show
// stores them (PCX, FLIC, XM, WAV): read from bytes, written into bytes, or
// appended to a byte vector.  Header only; owns nothing.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t LE_Read16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
inline int16_t LE_ReadS16(const uint8_t* bytes) { return static_cast<int16_t>(LE_Read16(bytes)); }
inline uint32_t LE_Read32(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The low 16 or 32 bits of `value`, lowest byte first.
inline void LE_Write16(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}
inline void LE_Write32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void LE_Append16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void LE_Append32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
