// FLIC reader and frame decoder: the animation is loaded whole at start-up
// as a table of frames whose chunks stay encoded; FLC_DecodeFrame applies one
// frame's chunks to a canvas and a palette.
#pragma once

#include <cstddef>
#include <cstdint>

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

extern uint8_t flcHeader[128];                   // the file header; written by FLC_Load
extern FlcFrameEntry flcFrames[kFlcMaxFrames];   // written by FLC_Load, emptied by FLC_FreeFrames

// Loads the animation.  Returns true on success; on failure returns false
// with `problem` set to a short fixed text ("file not found", "short read",
// "more than 4000 frames", "more than 20 chunks in a frame", "canvas too
// large") and the table emptied.  `canvasCapacity` is the size of the
// canvas the frames will be decoded into.
bool FLC_Load(const char* name, size_t canvasCapacity, const char** problem);
void FLC_DecodeFrame(int frame, uint8_t* canvas, uint8_t* palette);
void FLC_FreeFrames();

int FLC_FrameCount();  // from flcHeader
int FLC_Width();
int FLC_Height();
