// The data kit's XM module writer: the in-memory song (order, patterns,
// instruments with one 16-bit sample each) and its encoding into module bytes
// in the FastTracker 2 layout, version 0x0104. Owns only the byte layout; the
// composition and the sounds are made elsewhere and passed in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One cell of a pattern; 0 in a field means "nothing there".
struct XmCell {
  uint8_t note = 0;        // 1..96 (1 = C-0), kXmKeyOff
  uint8_t instrument = 0;  // 1..128
  uint8_t volume = 0;      // volume column: 0x10 + 0..64 sets the volume
  uint8_t effect = 0;
  uint8_t param = 0;
};

constexpr uint8_t kXmKeyOff = 97;
// Effect Fxx: ticks per row for xx below 0x20, else the tempo in BPM; takes
// effect on the row that carries it.
constexpr uint8_t kXmSetSpeed = 0x0F;

struct XmPattern {
  int rows = 64;
  std::vector<XmCell> cells;  // rows x channels, row-major
};

struct XmEnvelopePoint {
  uint16_t tick;
  uint16_t value;  // 0..64
};

struct XmEnvelope {
  std::vector<XmEnvelopePoint> points;  // empty: envelope off; at most 12
  int sustain = -1;                     // index of the sustain point, -1 for none
};

struct XmSample {
  std::vector<int16_t> data;
  uint32_t loopStart = 0;   // in sample frames
  uint32_t loopLength = 0;  // in sample frames, 0 for no loop
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;
};

struct XmInstrument {
  std::string name;
  XmSample sample;
  XmEnvelope volumeEnvelope;
  uint16_t fadeout = 0;
  uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct XmSong {
  std::string name;
  int channels = 8;
  int speed = 6;
  int bpm = 125;
  int restart = 0;
  std::vector<uint8_t> order;  // pattern number for each position
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;  // instrument i + 1
};

// Appends the module's bytes to `out`; returns false, leaving `out` as it
// was, when the song breaks a limit of the format (counts, sizes, pattern
// numbers in the order, envelope points, a loop outside its sample, a speed
// command of 0).
bool XMW_Encode(const XmSong& song, std::vector<uint8_t>* out);
