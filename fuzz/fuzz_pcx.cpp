// Fuzz target for the PCX reader: any file must be rejected or decoded
// without touching memory outside the destination's capacity or the palette.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/types.h"

namespace {

constexpr size_t kCapacity = 76800;  // the largest picture buffer of the show

// The reader takes names relative to the working directory (the fuzzer's
// own corpus paths need it unchanged): a private directory, named relatively.
const char* InputName() {
  static const std::string name = [] {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fuzz-pcx-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    return std::filesystem::relative(dir / "input.pcx").string();
  }();
  return name.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = InputName();
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Exact-size heap blocks, so any write past them is caught.
  std::vector<uint8_t> pixels(kCapacity), palette(kPaletteBytes);
  int width = 0, height = 0;
  PCX_Load(name, pixels.data(), palette.data(), &width, &height, kCapacity);
  PCX_Load(name, nullptr, palette.data(), &width, &height, kCapacity);
  PCX_Load(name, pixels.data(), nullptr, nullptr, nullptr, kCapacity);
  PCX_Load(name, nullptr, nullptr, nullptr, nullptr, 0);
  return 0;
}
