// Writing FLIC animations (the FLC kind, type 0xAF12) frame by frame from
// chunks of the kinds the show decodes.  Owns no state.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/flc.h"
#include "tools/datakit/paint.h"

struct FlcChunkOut {
  uint16_t type;
  std::vector<uint8_t> data;  // without the 6-byte chunk header
};
using FlcFrameOut = std::vector<FlcChunkOut>;

// All 256 entries, components scaled to 0..255.
FlcChunkOut FLCW_Color256(const Palette6& palette);
// Entries first .. first + count - 1, components as stored (0..63).
FlcChunkOut FLCW_Color64(const Palette6& palette, int first, int count);
FlcChunkOut FLCW_ByteRun(const Image& frame);
// The deltas write exactly what turns `previous` into `next`, as absolute
// values, so applying one twice changes nothing the second time.
FlcChunkOut FLCW_DeltaFlc(const Image& previous, const Image& next);
FlcChunkOut FLCW_DeltaFli(const Image& previous, const Image& next);
FlcChunkOut FLCW_Black();
FlcChunkOut FLCW_Copy(const Image& frame);

// The whole file: 128-byte header, then the frames directly, no ring frame.
std::vector<uint8_t> FLCW_Encode(int width, int height, int msPerFrame, const std::vector<FlcFrameOut>& frames);
