// Fuzz target for the FLIC reader and decoder, fed from memory: any file must
// load or fail cleanly, and decoding every loaded frame must stay inside a
// canvas of the header's size and the 768-byte palette.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/flc.h"
#include "platform/types.h"

namespace {

constexpr size_t kCapacity = 76800;  // the show's animation canvas

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* problem = nullptr;
  if (FLC_LoadBytes(data, size, kCapacity, &problem)) {
    // The canvas is exactly width x height, so a write past it is caught.
    std::vector<uint8_t> canvas(static_cast<size_t>(FLC_Width()) * static_cast<size_t>(FLC_Height()));
    std::vector<uint8_t> palette(kPaletteBytes);
    for (int frame = 0; frame < FLC_FrameCount(); ++frame) FLC_DecodeFrame(frame, canvas.data(), palette.data());
  }
  FLC_FreeFrames();
  return 0;
}
