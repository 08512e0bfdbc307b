// FLIC reader and frame decoder: the animation is loaded whole at start-up
// as a table of frames whose chunks stay encoded; FLC_DecodeFrame applies one
// frame's chunks to a canvas and a palette.
#pragma once

#include <cstddef>
#include <cstdint>

// The chunk types the decoder applies (their names in the published format:
// COLOR_256, DELTA_FLC, COLOR_64, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY).
constexpr uint16_t kFlcColor256 = 4;
constexpr uint16_t kFlcDeltaFlc = 7;
constexpr uint16_t kFlcColor64 = 11;
constexpr uint16_t kFlcDeltaFli = 12;
constexpr uint16_t kFlcBlack = 13;
constexpr uint16_t kFlcByteRun = 15;
constexpr uint16_t kFlcCopy = 16;

constexpr int kFlcMaxFrames = 4000;
constexpr int kFlcMaxChunks = 20;

struct FlcChunk {
  uint8_t* data;  // size - 6 bytes, owned by the frame table
  uint32_t size;
  uint16_t type;
};

struct FlcFrameEntry {
  uint8_t chunkCount;
  FlcChunk chunks[kFlcMaxChunks];
};

extern uint8_t flcHeader[128];                  // the file header; written by FLC_Load
extern FlcFrameEntry flcFrames[kFlcMaxFrames];  // written by FLC_Load, emptied by FLC_FreeFrames

// Loads the animation.  Returns true on success; on failure returns false
// with `problem` set to a short fixed text and the table and header emptied:
//   the reason FIL_Open gives         the file cannot be opened ("file not
//                                    found", "permission denied", "is a
//                                    directory", "not a regular file", ...)
//   "cannot be read"                 its size cannot be determined
//   "short read"                     the file ends inside a header or a chunk
//   "more than 4000 frames"          the header's frame count exceeds the table
//   "more than 20 chunks in a frame" a frame exceeds its chunk slots
//   "canvas too large"               width or height is 0, or width x height
//                                    exceeds `canvasCapacity`
//   "bad chunk size"                 a chunk's size is below its 6-byte header
//   "out of memory"                  a chunk block could not be reserved
// On success `problem` is set to nullptr.  `canvasCapacity` is the size of
// the canvas the frames will be decoded into.  Chunks are bound-checked when
// decoded: none reads outside its data or writes outside the width x height
// canvas or the 768-byte palette; a chunk stops at the first packet (or
// palette entry) that would, keeping what it applied before.  A frame
// number outside 0..3999 changes nothing.
bool FLC_Load(const char* name, size_t canvasCapacity, const char** problem);
// The same from a whole file's bytes in memory; an empty span is a short read.
bool FLC_LoadBytes(const uint8_t* bytes, size_t size, size_t canvasCapacity, const char** problem);
void FLC_DecodeFrame(int frame, uint8_t* canvas, uint8_t* palette);
void FLC_FreeFrames();

int FLC_FrameCount();  // from flcHeader
int FLC_Width();
int FLC_Height();
