// CRC-32 (the zlib polynomial) for the frame log and the golden checks.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t CRC_Compute(const uint8_t* data, size_t size, uint32_t crc = 0);
// The library that computes it: "ISA-L" or "zlib" (same values either way).
const char* CRC_Library();
// zlib's own computation, whichever library CRC_Compute uses: the reference
// the faster one is held to.
uint32_t CRC_ComputeZlib(const uint8_t* data, size_t size, uint32_t crc = 0);
