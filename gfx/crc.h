// CRC-32 (the zlib polynomial) for the frame log and the golden checks.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t CRC_Compute(const uint8_t* data, size_t size, uint32_t crc = 0);
