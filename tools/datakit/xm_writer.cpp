// The data kit's XM module writer: checks a song against the format's limits
// and lays it out byte by byte (little-endian, fixed-size padded strings,
// packed pattern cells, delta-packed 16-bit samples). Knows nothing of what
// the song contains.
#include "tools/datakit/xm_writer.h"

#include <cstddef>

#include "platform/endian.h"
#include "platform/sound.h"

namespace {

// Four bytes for this size itself, eight 16-bit fields and the 256-byte order table: 4 + 16 + 256
// = 276.
constexpr int kHeaderSize = 276;        // counted from offset 60
constexpr int kInstrumentHeader = 263;  // with samples
constexpr int kSampleHeader = 40;
constexpr int kMaxEnvelopePoints = 12;

// Growing output buffer. U8 keeps only the low byte of its argument, so callers must pass values
// that already fit their field.
struct Bytes {
  std::vector<uint8_t> data;
  void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) { LE_Append16(data, v); }
  void U32(uint32_t v) { LE_Append32(data, v); }
  // Fills exactly `size` bytes: a longer string is cut, a shorter one padded, and no terminator is
  // added when the text fills the field.
  void Text(const std::string& s, size_t size, uint8_t pad) {
    for (size_t i = 0; i < size; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : pad);
  }
  void Zeros(size_t n) { data.insert(data.end(), n, 0); }
};

}  // namespace

// Runs before any byte is written; the writers below rely on it and narrow counts, sizes and
// offsets without checking again.
static bool SongFits(const XmSong& song) {
  if (song.channels < 2 || song.channels > 32) return false;
  if (song.order.empty() || song.order.size() > 256) return false;
  if (song.patterns.empty() || song.patterns.size() > 256) return false;
  if (song.instruments.size() > 128) return false;
  if (song.speed < 1 || song.speed > 31 || song.bpm < 32 || song.bpm > 255) return false;
  if (song.restart < 0 || song.restart >= static_cast<int>(song.order.size())) return false;
  for (uint8_t p : song.order)
    if (p >= song.patterns.size()) return false;
  for (const XmPattern& p : song.patterns) {
    if (p.rows < 1 || p.rows > 256) return false;
    // Cells are packed as one flat run with no row markers, so a missing or extra cell would shift
    // all that follow it.
    if (p.cells.size() != static_cast<size_t>(p.rows) * static_cast<size_t>(song.channels)) return false;
    // A speed or tempo command of 0 stops the song in some players.
    for (const XmCell& c : p.cells)
      if (c.effect == kXmSetSpeed && c.param == 0) return false;
  }
  for (const XmInstrument& ins : song.instruments) {
    const XmSample& s = ins.sample;
    // The sample cap keeps the byte length, twice the value count, within the 32-bit field.
    if (s.data.empty() || s.data.size() > 0x3FFFFFFF || s.volume > 64) return false;
    // Testing the start first keeps the subtraction from wrapping. With 100 values and a start of
    // 60, a length of 40 passes and 41 fails.
    if (s.loopLength > 0 && (s.loopStart >= s.data.size() || s.loopLength > s.data.size() - s.loopStart)) return false;
    const XmEnvelope& e = ins.volumeEnvelope;
    if (e.points.size() > kMaxEnvelopePoints) return false;
    // With no points, any sustain index from 0 up is refused; only a negative one passes.
    if (e.sustain >= static_cast<int>(e.points.size())) return false;
    for (size_t i = 0; i < e.points.size(); ++i) {
      if (e.points[i].value > 64) return false;
      if (i > 0 && e.points[i].tick <= e.points[i - 1].tick) return false;
    }
  }
  return true;
}

// A cell is a flag byte with bit 7 set and one bit per field that follows.
static void PackCell(const XmCell& c, Bytes* b) {
  // An empty cell takes one byte, 0x80. Note 49 with instrument 1 and nothing else becomes 0x83,
  // 0x31, 0x01. The fields must follow in the order of their bits.
  uint8_t flags = 0x80;
  if (c.note) flags |= 0x01;
  if (c.instrument) flags |= 0x02;
  if (c.volume) flags |= 0x04;
  if (c.effect) flags |= 0x08;
  if (c.param) flags |= 0x10;
  b->U8(flags);
  if (c.note) b->U8(c.note);
  if (c.instrument) b->U8(c.instrument);
  if (c.volume) b->U8(c.volume);
  if (c.effect) b->U8(c.effect);
  if (c.param) b->U8(c.param);
}

static bool WritePattern(const XmPattern& p, Bytes* b) {
  Bytes packed;
  for (const XmCell& c : p.cells) PackCell(c, &packed);
  // The size field has 16 bits. At six bytes a cell, 256 rows of 32 channels reach 49152, so a
  // song accepted by SongFits stays below this limit.
  if (packed.data.size() > 0xFFFF) return false;
  // Pattern header length, counting itself: 4 + 1 + 2 + 2 bytes.
  b->U32(9);
  b->U8(0);
  b->U16(static_cast<uint32_t>(p.rows));
  b->U16(static_cast<uint32_t>(packed.data.size()));
  b->data.insert(b->data.end(), packed.data.begin(), packed.data.end());
  return true;
}

static void WriteInstrument(const XmInstrument& ins, Bytes* b) {
  const XmSample& s = ins.sample;
  const XmEnvelope& env = ins.volumeEnvelope;
  size_t start = b->data.size();
  b->U32(kInstrumentHeader);
  b->Text(ins.name, 22, 0);
  b->U8(0);
  b->U16(1);
  b->U32(kSampleHeader);
  b->Zeros(96);  // every note plays sample 0
  // All twelve slots are written, unused ones as zeros, so the fields after them keep fixed
  // offsets.
  for (int i = 0; i < kMaxEnvelopePoints; ++i) {
    bool used = i < static_cast<int>(env.points.size());
    b->U16(used ? env.points[i].tick : 0);
    b->U16(used ? env.points[i].value : 0);
  }
  b->Zeros(48);  // panning envelope, off
  b->U8(static_cast<uint32_t>(env.points.size()));
  b->U8(0);
  // No sustain and sustain at point 0 both store 0 here; bit 1 of the type byte below tells them
  // apart.
  b->U8(env.sustain >= 0 ? static_cast<uint32_t>(env.sustain) : 0);
  b->U8(0);
  b->U8(0);
  b->Zeros(3);
  uint8_t type = env.points.empty() ? 0 : 1;
  if (!env.points.empty() && env.sustain >= 0) type |= 2;
  b->U8(type);
  b->U8(0);
  b->U8(ins.vibratoType);
  b->U8(ins.vibratoSweep);
  b->U8(ins.vibratoDepth);
  b->U8(ins.vibratoRate);
  b->U16(ins.fadeout);
  // Pads to the declared header size, measured from `start`. The fields above take 241 bytes,
  // leaving 22; if they ever outgrew 263, the unsigned subtraction would wrap to a huge count.
  b->Zeros(kInstrumentHeader - (b->data.size() - start));

  uint32_t loopType = s.loopLength > 0 ? 1 : 0;
  // Length and loop bounds are stored in bytes, hence the doubling of 16-bit values.
  b->U32(static_cast<uint32_t>(s.data.size() * 2));
  b->U32(s.loopLength > 0 ? s.loopStart * 2 : 0);
  b->U32(s.loopLength * 2);
  b->U8(s.volume);
  b->U8(static_cast<uint8_t>(s.finetune));
  // Bit 4 marks the data as 16-bit; the low bits select no loop or a forward loop.
  b->U8(loopType | 0x10);
  b->U8(s.panning);
  b->U8(static_cast<uint8_t>(s.relativeNote));
  b->U8(0);
  b->Text(ins.name, 22, 0);

  // Delta packing: each value is stored as its difference from the one
  // before it, wrapping in 16 bits, the first one from 0.
  uint16_t previous = 0;
  // Samples 100, 90 are stored as 100, 65526; adding with the same 16-bit wrap restores 90.
  for (int16_t v : s.data) {
    uint16_t current = static_cast<uint16_t>(v);
    b->U16(static_cast<uint16_t>(current - previous));
    previous = current;
  }
}

bool XMW_Encode(const XmSong& song, std::vector<uint8_t>* out) {
  if (!SongFits(song)) return false;
  Bytes b;
  b.Text(kXmSignature, kXmSignatureBytes, ' ');
  b.Text(song.name, 20, ' ');
  b.U8(0x1A);
  b.Text("datakit", 20, ' ');
  b.U16(0x0104);
  b.U32(kHeaderSize);
  b.U16(static_cast<uint32_t>(song.order.size()));
  b.U16(static_cast<uint32_t>(song.restart));
  b.U16(static_cast<uint32_t>(song.channels));
  b.U16(static_cast<uint32_t>(song.patterns.size()));
  b.U16(static_cast<uint32_t>(song.instruments.size()));
  b.U16(1);  // linear frequency table
  b.U16(static_cast<uint32_t>(song.speed));
  b.U16(static_cast<uint32_t>(song.bpm));
  // The table has a fixed 256 entries; the order length written earlier says how many count.
  for (size_t i = 0; i < 256; ++i) b.U8(i < song.order.size() ? song.order[i] : 0);
  for (const XmPattern& p : song.patterns)
    if (!WritePattern(p, &b)) return false;
  for (const XmInstrument& ins : song.instruments) WriteInstrument(ins, &b);
  // Everything was built in a local buffer, so a failure above leaves `out` untouched.
  out->insert(out->end(), b.data.begin(), b.data.end());
  return true;
}
