// Fuzz target for the PCX reader, fed from memory: any file of a kind the
// show decodes (256 colours in one plane, 16 colours in four bit planes) must
// be decoded or rejected without touching memory outside the destination's
// capacity or the palette.  Other kinds are rejected by the header check
// before anything is read, so they are left out.
#include <cstddef>
#include <cstdint>

#include "gfx/pcx.h"
#include "platform/types.h"

namespace {

constexpr size_t kCapacity = 76800;  // the show's picture buffers

// Exact-size blocks: the sanitizer's guard zones around them catch any
// write past them, without a heap allocation for every input.
uint8_t pixels[kCapacity];
uint8_t palette[kPaletteBytes];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65) {
    const bool bytes = data[3] == 8 && data[65] == 1, planes = data[3] == 1 && data[65] == 4;
    if (!bytes && !planes) return 0;
  }
  int width = 0, height = 0;
  PCX_Decode(data, size, pixels, palette, &width, &height, kCapacity);
  PCX_Decode(data, size, nullptr, palette, &width, &height, kCapacity);
  return 0;
}
