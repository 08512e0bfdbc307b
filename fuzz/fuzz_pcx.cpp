// Fuzz target for the PCX reader: any file must be rejected or decoded
// without touching memory outside the destination's capacity or the palette.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gfx/pcx.h"
#include "platform/types.h"

namespace {

constexpr size_t kCapacity = 76800;  // the largest picture buffer of the show

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = FUZ_WriteInput("pcx", data, size);
  // Exact-size heap blocks, so any write past them is caught.
  std::vector<uint8_t> pixels(kCapacity), palette(kPaletteBytes);
  int width = 0, height = 0;
  PCX_Load(name, pixels.data(), palette.data(), &width, &height, kCapacity);
  PCX_Load(name, nullptr, palette.data(), &width, &height, kCapacity);
  PCX_Load(name, pixels.data(), nullptr, nullptr, nullptr, kCapacity);
  PCX_Load(name, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
