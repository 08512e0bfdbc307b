// The PCX reader that reads its file by blocks (and decodes bytes in memory)
// against the first version that took every byte through the stream: the
// kit's pictures whole and truncated, and generated pictures of odd widths,
// both kinds, runs that cross the line end and zero-length runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "kernel_fixture.h"
#include "platform/types.h"
#include "reference/reference.h"
#include "support/test_support.h"

using kernels_test::FirstDifference;

namespace {

constexpr size_t kCapacity = 256000;

struct Result {
  int result = -1, width = -7, height = -7;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kCapacity, 0xCD),
                       palette = std::vector<uint8_t>(kPaletteBytes, 0xCD);
};

// Empty when the two readings agree in every output.
std::string Differences(const Result& a, const Result& b) {
  if (a.result != b.result) return "result " + std::to_string(a.result) + " vs " + std::to_string(b.result);
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  std::string pixels = FirstDifference(a.pixels.data(), b.pixels.data(), kCapacity);
  if (!pixels.empty()) return "pixels: " + pixels;
  std::string palette = FirstDifference(a.palette.data(), b.palette.data(), kPaletteBytes);
  return palette.empty() ? "" : "palette: " + palette;
}

// Reads the file with the first reader, the block reader and the memory
// decoder, with and without each destination, and compares every output.
void ExpectSameReading(const std::string& path, const std::string& what) {
  const std::vector<uint8_t> bytes = test::ReadFile(path);
  for (int mask = 0; mask < 4; ++mask) {
    const bool pixels = mask & 1, palette = mask & 2;
    Result expected, loaded, decoded;
    auto run = [&](Result& r, auto read) {
      r.result = read(pixels ? r.pixels.data() : nullptr, palette ? r.palette.data() : nullptr, &r.width, &r.height);
    };
    run(expected,
        [&](uint8_t* p, uint8_t* q, int* w, int* h) { return ref::PcxLoad(path.c_str(), p, q, w, h, kCapacity); });
    run(loaded, [&](uint8_t* p, uint8_t* q, int* w, int* h) { return PCX_Load(path.c_str(), p, q, w, h, kCapacity); });
    run(decoded, [&](uint8_t* p, uint8_t* q, int* w, int* h) {
      return PCX_Decode(bytes.data(), bytes.size(), p, q, w, h, kCapacity);
    });
    EXPECT_EQ(Differences(expected, loaded), "") << what << ", from the file, destinations " << mask;
    EXPECT_EQ(Differences(expected, decoded), "") << what << ", from memory, destinations " << mask;
  }
}

TEST(PcxKernels, ReadsTheKitsPicturesWholeAndTruncatedAlike) {
  test::ScratchDir scratch;
  int pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::KitData())) {
    if (entry.path().extension() != ".pcx" || pictures >= 12) continue;
    ++pictures;
    const std::vector<uint8_t> bytes = test::ReadFile(entry.path().string());
    ExpectSameReading(entry.path().string(), entry.path().filename().string());
    const size_t size = bytes.size();
    for (size_t cut :
         {size_t{0}, size_t{100}, size_t{128}, size_t{129}, size_t{700}, size / 2, size - 769, size - 768, size - 1}) {
      if (cut > size) continue;
      const std::string path = scratch.file("cut.pcx");
      test::WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
      ExpectSameReading(path, entry.path().filename().string() + " cut at " + std::to_string(cut));
    }
  }
  EXPECT_GE(pictures, 10);
}

// A header for the given kind and width, and a stream of run codes that
// starts runs near every line end, zero-length runs, and literal bytes.
std::vector<uint8_t> Generated(int bitsPerPixel, int planes, int width, int height, uint32_t seed) {
  std::vector<uint8_t> file(128, 0);
  file[0] = 10, file[1] = 5, file[2] = 1, file[3] = static_cast<uint8_t>(bitsPerPixel);
  file[8] = static_cast<uint8_t>(width - 1), file[9] = static_cast<uint8_t>((width - 1) >> 8);
  file[10] = static_cast<uint8_t>(height - 1);
  file[65] = static_cast<uint8_t>(planes);
  for (int i = 16; i < 64; ++i) file[i] = static_cast<uint8_t>(i * 37);
  uint32_t state = seed;
  auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 24; };
  const int bytes = (bitsPerPixel == 1 ? (width + 7) / 8 : width) * planes * height;
  for (int n = 0; n < bytes; ++n) {
    const uint32_t kind = next() % 4;
    if (kind == 0) {
      file.push_back(static_cast<uint8_t>(next() % 192));
    } else {
      file.push_back(static_cast<uint8_t>(kind == 1 ? 192 : 192 + next() % 64));
      file.push_back(static_cast<uint8_t>(next()));
    }
  }
  for (int i = 0; i < kPaletteBytes; ++i) file.push_back(static_cast<uint8_t>(i * 5 + seed));
  return file;
}

TEST(PcxKernels, ReadsGeneratedPicturesOfOddWidthsAlike) {
  test::ScratchDir scratch;
  const std::string path = scratch.file("g.pcx");
  const struct { int bits, planes; } kinds[] = {{8, 1}, {1, 4}, {1, 1}, {1, 9}, {8, 3}, {4, 1}};
  for (const auto& kind : kinds) {
    for (int width : {1, 3, 7, 8, 9, 99, 100, 321}) {
      for (uint32_t seed : {1u, 2u}) {
        std::vector<uint8_t> file = Generated(kind.bits, kind.planes, width, 5, seed);
        test::WriteFile(path, file);
        const std::string what = std::to_string(kind.bits) + " bits x " + std::to_string(kind.planes) + " planes, " +
                                 std::to_string(width) + " wide, seed " + std::to_string(seed);
        ExpectSameReading(path, what);
        // The same stream cut short inside the pixel data.
        file.resize(128 + (file.size() - 128 - kPaletteBytes) / 3);
        test::WriteFile(path, file);
        ExpectSameReading(path, what + ", truncated");
      }
    }
  }
}

}  // namespace
