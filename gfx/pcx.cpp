// PCX reader: decodes 256-colour and four-plane 16-colour run-length encoded
// pictures into caller buffers, from a file or from bytes in memory.  Owns
// only the byte stream of the call in progress; writes nothing but the
// destinations it is given, and never past `capacity`.
#include "gfx/pcx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/endian.h"
#include "platform/files.h"
#include "platform/types.h"

namespace {

constexpr int kHeaderBytes = 128;
// A file is read in blocks of this size into the stream's own buffer.
constexpr size_t kBlockBytes = 64 * 1024;

struct PcxHeader {
  uint8_t manufacturer, version, encoding, bitsPerPixel, planes;
  int width, height;
};

// The bytes after the header: a span of memory, refilled block by block
// from a file when one is open.  Bytes past the end read as 255, so a
// truncated picture still decodes, as it always has.
struct ByteStream {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  std::FILE* file = nullptr;
  uint8_t* block = nullptr;  // kBlockBytes, for a file

  bool Refill() {
    if (!file) return false;
    size_t got = std::fread(block, 1, kBlockBytes, file);
    p = block;
    end = block + got;
    return got > 0;
  }
  uint8_t Next() {
    if (p == end && !Refill()) return 255;
    return *p++;
  }
};

// Where the reader's bytes come from: the whole file in memory, or an open
// file with the block buffer of the call.
struct Source {
  const uint8_t* bytes;  // memory: all of it; file: null
  size_t size;
  std::FILE* file;
  uint8_t* block;
};

}  // namespace

static PcxHeader ParseHeader(const uint8_t* raw) {
  PcxHeader h;
  h.manufacturer = raw[0];
  h.version = raw[1];
  h.encoding = raw[2];
  h.bitsPerPixel = raw[3];
  h.planes = raw[65];
  h.width = static_cast<int>(LE_Read16(raw + 8)) - static_cast<int>(LE_Read16(raw + 4)) + 1;
  h.height = static_cast<int>(LE_Read16(raw + 10)) - static_cast<int>(LE_Read16(raw + 6)) + 1;
  return h;
}

// Bytes from one row's start to the next: one bit per pixel writes whole
// groups of 8 destination bytes, so such rows are padded to a multiple of 8.
static size_t RowStride(const PcxHeader& h) {
  return h.bitsPerPixel == 1 ? 8 * ((static_cast<size_t>(h.width) + 7) / 8) : static_cast<size_t>(h.width);
}

// The palette of a 256-colour picture is the last 768 bytes of its file.  A
// file too short to hold one has none: every missing byte reads as 255.
static void ReadTrailingPalette(const Source& source, uint8_t* palette) {
  uint8_t raw[kPaletteBytes];
  std::memset(raw, 255, sizeof raw);
  if (source.bytes) {
    if (source.size >= static_cast<size_t>(kPaletteBytes))
      std::memcpy(raw, source.bytes + source.size - kPaletteBytes, kPaletteBytes);
  } else if (std::fseek(source.file, -kPaletteBytes, SEEK_END) == 0) {
    size_t got = std::fread(raw, 1, sizeof raw, source.file);
    if (got < sizeof raw) std::memset(raw + got, 255, sizeof raw - got);
  }
  for (int i = 0; i < kPaletteBytes; ++i) palette[i] = raw[i] / 4;
}

// One line of one plane of the 16-colour kind: each value's 8 bits, most
// significant first, go into 8 destination bytes as bit `plane`.  Planes
// beyond the eighth have no bit left in the byte.
static void DecodePlaneLine(ByteStream& in, uint8_t* out, int width, int plane) {
  const int shift = plane < 8 ? plane : 8;
  for (int x = 0; x < width;) {
    const uint8_t code = in.Next();
    int run = 1;
    uint8_t value = code;
    if (code >= 192) {
      run = code & 63;
      value = in.Next();
    }
    for (; run > 0 && x < width; --run, x += 8) {
      for (int bit = 7; bit >= 0; --bit) *out++ |= static_cast<uint8_t>(((value >> bit) & 1) << shift);
    }
  }
}

// One line of a one-byte-per-pixel plane; a run is cut at the line end and
// its remainder dropped.  Straight from the stream's bytes while a code and
// its value are both there, byte by byte through Next() near the end.
static void DecodeByteLine(ByteStream& in, uint8_t* out, int width) {
  int x = 0;
  const uint8_t* p = in.p;
  const uint8_t* const limit = in.end - in.p >= 2 ? in.end - 1 : in.p;
  while (x < width && p < limit) {
    const uint8_t code = *p++;
    if (code >= 192) {
      const int run = std::min(code & 63, width - x);
      const uint8_t value = *p++;
      for (int i = 0; i < run; ++i) out[x + i] = value;
      x += run;
    } else {
      out[x++] = code;
    }
  }
  in.p = p;
  while (x < width) {
    const uint8_t code = in.Next();
    if (code >= 192) {
      const int run = std::min(code & 63, width - x);
      const uint8_t value = in.Next();
      std::memset(out + x, value, static_cast<size_t>(run));
      x += run;
    } else {
      out[x++] = code;
    }
  }
}

// Lines are decoded by pixel count: the stored bytes-per-line is ignored.
static void DecodePixels(ByteStream& in, uint8_t* pixels, const PcxHeader& h) {
  size_t stride = RowStride(h);
  uint8_t* rowStart = pixels;
  for (int row = 0; row < h.height; ++row) {
    std::memset(rowStart, 0, static_cast<size_t>(h.width));
    for (int plane = 0; plane < h.planes; ++plane) {
      if (h.bitsPerPixel == 1) {
        DecodePlaneLine(in, rowStart, h.width, plane);
      } else {
        DecodeByteLine(in, rowStart, h.width);
      }
    }
    rowStart += stride;
  }
}

static int Decode(const Source& source, const uint8_t* raw, uint8_t* pixels, uint8_t* palette, int* width, int* height,
                  size_t capacity) {
  PcxHeader h = ParseHeader(raw);
  if (h.manufacturer != 10 || h.version != 5 || h.encoding != 1) return 0;
  if (h.bitsPerPixel == 8 && h.planes != 1) return 0;

  // The sizes are reported even when a later check rejects the file.
  if (width) *width = h.width;
  if (height) *height = h.height;
  if (h.width <= 0 || h.height <= 0) return 0;
  if (pixels && RowStride(h) * static_cast<size_t>(h.height) > capacity) return 0;

  if (palette) {
    if (h.bitsPerPixel == 1 && h.planes == 4) {
      std::memset(palette, 0, kPaletteBytes);
      for (int i = 0; i < 48; ++i) palette[i] = raw[16 + i] / 4;
    } else if (h.bitsPerPixel == 8 && h.planes == 1) {
      ReadTrailingPalette(source, palette);
    } else {
      return 0;
    }
  }

  if (pixels) {
    ByteStream in;
    if (source.bytes) {
      in.p = source.bytes + kHeaderBytes;
      in.end = source.bytes + source.size;
      DecodePixels(in, pixels, h);
    } else if (std::fseek(source.file, kHeaderBytes, SEEK_SET) == 0) {
      in.file = source.file;
      in.block = source.block;
      DecodePixels(in, pixels, h);
    }
  }
  return 1;
}

int PCX_Decode(const uint8_t* bytes, size_t size, uint8_t* pixels, uint8_t* palette, int* width, int* height,
               size_t capacity) {
  if (!bytes || size < static_cast<size_t>(kHeaderBytes)) return 0;
  return Decode(Source{bytes, size, nullptr, nullptr}, bytes, pixels, palette, width, height, capacity);
}

int PCX_Load(const char* name, uint8_t* pixels, uint8_t* palette, int* width, int* height, size_t capacity) {
  std::FILE* file = FIL_Open(name);
  if (!file) return 0;
  // Read by blocks of our own, not byte by byte through the stream's lock.
  std::setvbuf(file, nullptr, _IONBF, 0);
  static uint8_t block[kBlockBytes];
  uint8_t raw[kHeaderBytes];
  int result = 0;
  if (std::fread(raw, 1, kHeaderBytes, file) == kHeaderBytes)
    result = Decode(Source{nullptr, 0, file, block}, raw, pixels, palette, width, height, capacity);
  std::fclose(file);
  return result;
}
