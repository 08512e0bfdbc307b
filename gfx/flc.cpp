// FLIC reader and frame decoder.  Owns the file header and the frame table
// with its chunk blocks (one heap block per chunk, from FLC_Load until
// FLC_FreeFrames).  Decoding writes only the caller's canvas, within the
// header's width x height, and the 768-byte palette; chunks are never changed.
#include "gfx/flc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/endian.h"
#include "platform/files.h"
#include "platform/types.h"

uint8_t flcHeader[128];
FlcFrameEntry flcFrames[kFlcMaxFrames];

static struct {
  // The frame table's entries from 0 that a load may have filled; the rest
  // are empty, so a release need not walk all 4000.
  int framesUsed = 0;
} flc;

int FLC_FrameCount() { return LE_Read16(flcHeader + 6); }
int FLC_Width() { return LE_Read16(flcHeader + 8); }
int FLC_Height() { return LE_Read16(flcHeader + 10); }

void FLC_FreeFrames() {
  for (int f = 0; f < flc.framesUsed; ++f) {
    FlcFrameEntry& frame = flcFrames[f];
    for (int c = 0; c < frame.chunkCount; ++c) {
      std::free(frame.chunks[c].data);
      frame.chunks[c] = FlcChunk{nullptr, 0, 0};
    }
    frame.chunkCount = 0;
  }
  flc.framesUsed = 0;
}

// ---------------------------------------------------------------------------
// Loading

static bool ReadExactly(std::FILE* file, uint8_t* into, size_t size) { return std::fread(into, 1, size, file) == size; }

static long FileSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return end;
}

// Reads the frames that follow the header; returns the problem text, or
// nullptr when every frame was read.
static const char* ReadFrames(std::FILE* file, size_t canvasCapacity) {
  const long fileSize = FileSize(file);
  if (fileSize < 0) return "cannot be read";
  if (!ReadExactly(file, flcHeader, sizeof flcHeader)) return "short read";
  const int frameCount = FLC_FrameCount();
  const int width = FLC_Width(), height = FLC_Height();
  if (frameCount > kFlcMaxFrames) return "more than 4000 frames";
  if (width == 0 || height == 0) return "empty canvas";
  if (static_cast<size_t>(width) * static_cast<size_t>(height) > canvasCapacity) return "canvas too large";

  for (int f = 0; f < frameCount; ++f) {
    uint8_t frameHeader[16];
    if (!ReadExactly(file, frameHeader, sizeof frameHeader)) return "short read";
    const int chunkCount = LE_Read16(frameHeader + 6);
    if (chunkCount > kFlcMaxChunks) return "more than 20 chunks in a frame";
    FlcFrameEntry& frame = flcFrames[f];
    flc.framesUsed = f + 1;
    for (int c = 0; c < chunkCount; ++c) {
      uint8_t chunkHeader[6];
      if (!ReadExactly(file, chunkHeader, sizeof chunkHeader)) return "short read";
      const uint32_t size = LE_Read32(chunkHeader);
      if (size < 6) return "bad chunk size";
      const uint32_t dataSize = size - 6;
      // A stated size beyond the end of the file is a short read; checking
      // first keeps a damaged size from reserving gigabytes.
      const long here = std::ftell(file);
      const long remaining = here < 0 ? -1 : fileSize - here;
      if (remaining < 0 || dataSize > static_cast<unsigned long>(remaining)) return "short read";
      uint8_t* data = nullptr;
      if (dataSize > 0) {
        data = static_cast<uint8_t*>(std::malloc(dataSize));
        if (!data) return "out of memory";
        if (!ReadExactly(file, data, dataSize)) {
          std::free(data);
          return "short read";
        }
      }
      frame.chunks[c] = FlcChunk{data, dataSize, static_cast<uint16_t>(LE_Read16(chunkHeader + 4))};
      frame.chunkCount = static_cast<uint8_t>(c + 1);
    }
  }
  return nullptr;
}

// Reads the animation from an open stream (or reports why there is none)
// and closes it.
static bool LoadFrom(std::FILE* file, const char* openProblem, size_t canvasCapacity, const char** problem) {
  FLC_FreeFrames();
  std::memset(flcHeader, 0, sizeof flcHeader);
  const char* failure = file ? ReadFrames(file, canvasCapacity) : openProblem;
  if (file) std::fclose(file);
  if (failure) {
    FLC_FreeFrames();
    std::memset(flcHeader, 0, sizeof flcHeader);
  }
  if (problem) *problem = failure;
  return failure == nullptr;
}

bool FLC_Load(const char* name, size_t canvasCapacity, const char** problem) {
  const char* openProblem = nullptr;
  std::FILE* file = FIL_Open(name, &openProblem);
  return LoadFrom(file, openProblem, canvasCapacity, problem);
}

bool FLC_LoadBytes(const uint8_t* bytes, size_t size, size_t canvasCapacity, const char** problem) {
  // A stream over the bytes themselves: the same reads, seeks and checks.
  std::FILE* file = size > 0 ? fmemopen(const_cast<uint8_t*>(bytes), size, "rb") : nullptr;
  return LoadFrom(file, size > 0 ? "cannot be opened" : "short read", canvasCapacity, problem);
}

// ---------------------------------------------------------------------------
// Decoding.  Every read is checked against the chunk's data and every write
// against the canvas or the palette; a chunk stops at the first step that
// would leave them, keeping what it has already applied.

namespace {

struct ChunkReader {
  const uint8_t* data;
  size_t size;
  size_t pos;

  bool Has(size_t n) const { return size - pos >= n; }
  bool U8(int& out) {
    if (!Has(1)) return false;
    out = data[pos++];
    return true;
  }
  bool S8(int& out) {
    if (!Has(1)) return false;
    out = static_cast<int8_t>(data[pos++]);
    return true;
  }
  bool U16(int& out) {
    if (!Has(2)) return false;
    out = LE_Read16(data + pos);
    pos += 2;
    return true;
  }
  bool S16(int& out) {
    if (!Has(2)) return false;
    out = LE_ReadS16(data + pos);
    pos += 2;
    return true;
  }
};

struct Canvas {
  uint8_t* pixels;
  int64_t width, height;
  int64_t size() const { return width * height; }
  bool Fits(int64_t at, int64_t n) const { return at >= 0 && n >= 0 && at <= size() && n <= size() - at; }
};

}  // namespace

// Palette packets; `shift` is 2 for 8-bit components, 0 for 6-bit ones.
static void DecodeColour(ChunkReader in, uint8_t* palette, int shift) {
  int packets;
  if (!in.S16(packets)) return;
  int index = 0;
  for (int p = 0; p < packets; ++p) {
    int skip, count;
    if (!in.U8(skip) || !in.U8(count)) return;
    index += skip;
    if (count == 0) {
      index = 0;
      count = 256;
    }
    for (int e = 0; e < count; ++e, ++index) {
      if (index >= 256 || !in.Has(3)) return;
      for (int k = 0; k < 3; ++k) palette[3 * index + k] = static_cast<uint8_t>(in.data[in.pos++] >> shift);
    }
  }
}

// Copies n bytes of chunk data to canvas[at], or fills n bytes with one value.
static bool CopyBytes(ChunkReader& in, const Canvas& canvas, int64_t& at, int n) {
  if (!in.Has(static_cast<size_t>(n)) || !canvas.Fits(at, n)) return false;
  std::memcpy(canvas.pixels + at, in.data + in.pos, static_cast<size_t>(n));
  in.pos += static_cast<size_t>(n);
  at += n;
  return true;
}

static bool FillBytes(const Canvas& canvas, int64_t& at, int n, uint8_t value) {
  if (!canvas.Fits(at, n)) return false;
  std::memset(canvas.pixels + at, value, static_cast<size_t>(n));
  at += n;
  return true;
}

// Each line's packets run on from the line start without counting pixels.
static void DecodeByteRun(ChunkReader in, const Canvas& canvas) {
  for (int64_t line = 0; line < canvas.height; ++line) {
    int64_t at = line * canvas.width;
    int packets;
    if (!in.U8(packets)) return;
    for (int p = 0; p < packets; ++p) {
      int count, value;
      if (!in.S8(count)) return;
      if (count < 0) {
        if (!CopyBytes(in, canvas, at, -count)) return;
      } else {
        if (!in.U8(value) || !FillBytes(canvas, at, count, static_cast<uint8_t>(value))) return;
      }
    }
  }
}

static void DecodeDeltaFli(ChunkReader in, const Canvas& canvas) {
  int skipLines, lineCount;
  if (!in.S16(skipLines) || !in.S16(lineCount)) return;
  int64_t lineStart = skipLines * canvas.width;
  for (int l = 0; l < lineCount; ++l, lineStart += canvas.width) {
    int packets;
    if (!in.U8(packets)) return;
    int64_t at = lineStart;
    for (int p = 0; p < packets; ++p) {
      int skip, count, value;
      if (!in.U8(skip) || !in.S8(count)) return;
      at += skip;
      if (count >= 0) {
        if (!CopyBytes(in, canvas, at, count)) return;
      } else {
        if (!in.U8(value) || !FillBytes(canvas, at, -count, static_cast<uint8_t>(value))) return;
      }
    }
  }
}

// Words are stored low byte first, as they stand in the file.
static void DecodeDeltaFlc(ChunkReader in, const Canvas& canvas) {
  int lineCount;
  if (!in.S16(lineCount)) return;
  int64_t line = 0;
  for (int l = 0; l < lineCount; ++l, ++line) {
    int word;
    if (!in.U16(word)) return;
    while ((word & 0xC000) == 0xC000) {
      line += -static_cast<int16_t>(word);
      if (line >= canvas.height || !in.U16(word)) return;
    }
    int lastPixel = -1;
    if (word & 0x8000) {
      lastPixel = word & 0xFF;
      if (!in.U16(word)) return;
    }
    const int packets = static_cast<int16_t>(word);
    const int64_t lineStart = line * canvas.width;
    int64_t at = lineStart;
    for (int p = 0; p < packets; ++p) {
      int skip, count;
      if (!in.U8(skip) || !in.S8(count)) return;
      at += skip;
      if (count > 0) {
        if (!CopyBytes(in, canvas, at, 2 * count)) return;
      } else if (count < 0) {
        int64_t n = -count;
        if (!in.Has(2) || !canvas.Fits(at, 2 * n)) return;
        const uint8_t lo = in.data[in.pos], hi = in.data[in.pos + 1];
        in.pos += 2;
        for (int64_t k = 0; k < n; ++k, at += 2) {
          canvas.pixels[at] = lo;
          canvas.pixels[at + 1] = hi;
        }
      }
    }
    if (lastPixel >= 0) {
      int64_t last = lineStart + canvas.width - 1;
      if (!canvas.Fits(last, 1)) return;
      canvas.pixels[last] = static_cast<uint8_t>(lastPixel);
    }
  }
}

void FLC_DecodeFrame(int frame, uint8_t* canvas, uint8_t* palette) {
  if (frame < 0 || frame >= kFlcMaxFrames) return;
  const FlcFrameEntry& entry = flcFrames[frame];
  const Canvas target{canvas, FLC_Width(), FLC_Height()};
  for (int c = 0; c < entry.chunkCount; ++c) {
    const FlcChunk& chunk = entry.chunks[c];
    const ChunkReader in{chunk.data, chunk.size, 0};
    switch (chunk.type) {
      case kFlcColor256:
        DecodeColour(in, palette, 2);
        break;
      case kFlcColor64:
        DecodeColour(in, palette, 0);
        break;
      case kFlcDeltaFlc:
        DecodeDeltaFlc(in, target);
        break;
      case kFlcDeltaFli:
        DecodeDeltaFli(in, target);
        break;
      case kFlcByteRun:
        DecodeByteRun(in, target);
        break;
      case kFlcBlack:
        std::memset(canvas, 0, static_cast<size_t>(target.size()));
        break;
      case kFlcCopy: {
        size_t n = std::min<size_t>(chunk.size, static_cast<size_t>(target.size()));
        if (n > 0) std::memcpy(canvas, chunk.data, n);
        break;
      }
      default:
        break;  // other chunk types (postage stamps and the like) are not shown
    }
  }
}
