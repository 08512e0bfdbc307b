// A tiny XM module built in memory for the platform tests: two channels, one
// pattern of `rows` rows played at `orders` order positions, one note on one
// looping square-wave sample, at a chosen speed and tempo.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound.h"

namespace fixture {

struct XmShape {
  int speed = 3;  // ticks per row
  int bpm = 125;  // a tick lasts 2.5 / bpm seconds
  int rows = 8;
  int orders = 2;
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutText(std::vector<uint8_t>& out, const char* text, size_t size) {
  size_t length = std::strlen(text);
  for (size_t i = 0; i < size; ++i) out.push_back(i < length ? static_cast<uint8_t>(text[i]) : 0);
}

inline std::vector<uint8_t> TinyXm(const XmShape& shape = {}) {
  std::vector<uint8_t> xm;
  PutText(xm, kXmSignature, kXmSignatureBytes);
  PutText(xm, "tiny", 20);
  xm.push_back(0x1A);
  PutText(xm, "platform test", 20);
  PutLe(xm, 0x0104, 2);
  PutLe(xm, 276, 4);
  PutLe(xm, static_cast<uint32_t>(shape.orders), 2);
  PutLe(xm, 0, 2);  // restart position
  PutLe(xm, 2, 2);  // channels
  PutLe(xm, 1, 2);  // patterns
  PutLe(xm, 1, 2);  // instruments
  PutLe(xm, 1, 2);  // linear frequencies
  PutLe(xm, static_cast<uint32_t>(shape.speed), 2);
  PutLe(xm, static_cast<uint32_t>(shape.bpm), 2);
  for (int i = 0; i < 256; ++i) xm.push_back(0);  // every order plays pattern 0

  std::vector<uint8_t> cells = {0x83, 49, 1, 0x80};  // C-4 on instrument 1, then an empty cell
  for (int row = 1; row < shape.rows; ++row) cells.insert(cells.end(), {0x80, 0x80});
  PutLe(xm, 9, 4);
  xm.push_back(0);
  PutLe(xm, static_cast<uint32_t>(shape.rows), 2);
  PutLe(xm, static_cast<uint32_t>(cells.size()), 2);
  xm.insert(xm.end(), cells.begin(), cells.end());

  const int sampleBytes = 32;
  PutLe(xm, 263, 4);
  PutText(xm, "square", 22);
  xm.push_back(0);
  PutLe(xm, 1, 2);
  PutLe(xm, 40, 4);
  xm.insert(xm.end(), 96 + 48 + 48 + 5 + 3 + 2 + 4 + 2 + 22, 0);  // note map, envelopes, vibrato, reserved
  PutLe(xm, sampleBytes, 4);
  PutLe(xm, 0, 4);
  PutLe(xm, sampleBytes, 4);
  xm.push_back(64);  // volume
  xm.push_back(0);   // finetune
  xm.push_back(1);   // forward loop, 8-bit
  xm.push_back(128);
  xm.push_back(0);
  xm.push_back(0);
  PutText(xm, "square", 22);
  for (int i = 0; i < sampleBytes; ++i) {  // delta-packed: +100 for half the wave, then -100
    int delta = i == 0 ? 100 : i == sampleBytes / 2 ? -200 : 0;
    xm.push_back(static_cast<uint8_t>(delta));
  }
  return xm;
}

// Samples one row lasts at `rate`, from the shape's speed and tempo.
inline uint64_t RowSamples(const XmShape& shape, uint64_t rate) {
  return static_cast<uint64_t>(shape.speed) * rate * 5 / (2 * static_cast<uint64_t>(shape.bpm));
}

}  // namespace fixture
