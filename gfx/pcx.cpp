// PCX reader: decodes 256-colour and four-plane 16-colour run-length encoded
// pictures into caller buffers.  Owns only the stream of the call in progress;
// writes nothing but the destinations it is given, and never past `capacity`.
#include "gfx/pcx.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/types.h"

namespace {

constexpr int kHeaderBytes = 128;

struct PcxHeader {
  uint8_t manufacturer, version, encoding, bitsPerPixel, planes;
  int width, height;
};

// The one stream of the call in progress: the reader is not re-entrant.
struct ReaderState {
  std::FILE* stream = nullptr;
};

}  // namespace

static ReaderState reader;

static unsigned ReadU16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

// Bytes past the end of the file read as 255; a truncated picture still
// decodes, as it always has.
static uint8_t NextByte() {
  int c = std::getc(reader.stream);
  return c == EOF ? 255 : static_cast<uint8_t>(c);
}

static int Finish(int result) {
  std::fclose(reader.stream);
  reader.stream = nullptr;
  return result;
}

static PcxHeader ParseHeader(const uint8_t* raw) {
  PcxHeader h;
  h.manufacturer = raw[0];
  h.version = raw[1];
  h.encoding = raw[2];
  h.bitsPerPixel = raw[3];
  h.planes = raw[65];
  h.width = static_cast<int>(ReadU16(raw + 8)) - static_cast<int>(ReadU16(raw + 4)) + 1;
  h.height = static_cast<int>(ReadU16(raw + 10)) - static_cast<int>(ReadU16(raw + 6)) + 1;
  return h;
}

// Bytes from one row's start to the next: one bit per pixel writes whole
// groups of 8 destination bytes, so such rows are padded to a multiple of 8.
static size_t RowStride(const PcxHeader& h) {
  return h.bitsPerPixel == 1 ? 8 * ((static_cast<size_t>(h.width) + 7) / 8) : static_cast<size_t>(h.width);
}

// The palette of a 256-colour file is its last 768 bytes.  A file too short
// to hold one has none: every palette byte is missing and reads as 255.
static void ReadTrailingPalette(uint8_t* palette) {
  uint8_t raw[kPaletteBytes];
  std::memset(raw, 255, sizeof raw);
  if (std::fseek(reader.stream, -kPaletteBytes, SEEK_END) == 0) {
    size_t got = std::fread(raw, 1, sizeof raw, reader.stream);
    if (got < sizeof raw) std::memset(raw + got, 255, sizeof raw - got);
  }
  for (int i = 0; i < kPaletteBytes; ++i) palette[i] = raw[i] / 4;
}

static void EmitValue(uint8_t*& out, int& x, uint8_t value, const PcxHeader& h, int plane) {
  if (h.bitsPerPixel == 1) {
    // Planes beyond the eighth have no bit left in the byte.
    int shift = plane < 8 ? plane : 8;
    for (int bit = 7; bit >= 0; --bit) *out++ |= static_cast<uint8_t>(((value >> bit) & 1) << shift);
    x += 8;
  } else {
    *out++ = value;
    x += 1;
  }
}

// Lines are decoded by pixel count: the stored bytes-per-line is ignored, and
// a run that crosses the line end is cut there.
static void DecodePixels(uint8_t* pixels, const PcxHeader& h) {
  size_t stride = RowStride(h);
  uint8_t* rowStart = pixels;
  for (int row = 0; row < h.height; ++row) {
    std::memset(rowStart, 0, static_cast<size_t>(h.width));
    for (int plane = 0; plane < h.planes; ++plane) {
      uint8_t* out = rowStart;
      int x = 0;
      while (x < h.width) {
        uint8_t code = NextByte();
        if (code >= 192) {
          int run = code & 63;
          uint8_t value = NextByte();
          for (int i = 0; i < run && x < h.width; ++i) EmitValue(out, x, value, h, plane);
        } else {
          EmitValue(out, x, code, h, plane);
        }
      }
    }
    rowStart += stride;
  }
}

int PCX_Load(const char* name, uint8_t* pixels, uint8_t* palette, int* width, int* height, size_t capacity) {
  reader.stream = FIL_Open(name);
  if (!reader.stream) return 0;

  uint8_t raw[kHeaderBytes];
  if (std::fread(raw, 1, kHeaderBytes, reader.stream) != kHeaderBytes) return Finish(0);
  PcxHeader h = ParseHeader(raw);
  if (h.manufacturer != 10 || h.version != 5 || h.encoding != 1) return Finish(0);
  if (h.bitsPerPixel == 8 && h.planes != 1) return Finish(0);

  // The sizes are reported even when a later check rejects the file.
  if (width) *width = h.width;
  if (height) *height = h.height;
  if (h.width <= 0 || h.height <= 0) return Finish(0);
  if (pixels && RowStride(h) * static_cast<size_t>(h.height) > capacity) return Finish(0);

  if (palette) {
    if (h.bitsPerPixel == 1 && h.planes == 4) {
      std::memset(palette, 0, kPaletteBytes);
      for (int i = 0; i < 48; ++i) palette[i] = raw[16 + i] / 4;
    } else if (h.bitsPerPixel == 8 && h.planes == 1) {
      ReadTrailingPalette(palette);
    } else {
      return Finish(0);
    }
  }

  if (pixels) {
    if (std::fseek(reader.stream, kHeaderBytes, SEEK_SET) == 0) DecodePixels(pixels, h);
  }
  return Finish(1);
}
