// What capture costs, on the kit's data: the frame log's checksum of a
// frame (beside zlib's), one frame encoded as PNG at each compression, and the whole show
// written out as PNG frames beside the same show with no output at all (the
// floor), so that the ratio comes from one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/crc.h"
#include "gfx/pcx.h"
#include "gfx/png.h"
#include "platform/types.h"

namespace {

std::string Beside(const char* program) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return self.substr(0, self.rfind('/') + 1) + program;
}

// The kit's data set, made once for every benchmark of this file.
const std::string& KitData() {
  static std::string data = [] {
    char pattern[] = "/tmp/bench-capture-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    if (std::system(("'" + Beside("datakit") + "' make '" + pattern + "' > /dev/null").c_str()) != 0) std::abort();
    std::atexit([] { std::filesystem::remove_all(KitData()); });
    return std::string(pattern);
  }();
  return data;
}

// A frame as the show displays it: the kit's twirl picture and its palette.
struct KitFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFrameBytes);
  std::vector<uint8_t> palette = std::vector<uint8_t>(kPaletteBytes);
  KitFrame() {
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(KitData());
    int width = 0, height = 0;
    if (!PCX_Load("data\\twirl\\stjerne.pcx", pixels.data(), palette.data(), &width, &height, pixels.size()) ||
        width * height != kFrameBytes) {
      std::abort();
    }
    std::filesystem::current_path(previous);
  }
};

// The checksum one bit at a time: the loop a table replaces.
uint32_t BitwiseCrc(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// The frame log's checksum of a frame, through the library the build chose
// (the label names it), beside zlib's computation of the same values.
void BM_FrameCrc(benchmark::State& state) {
  KitFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(CRC_Compute(frame.pixels.data(), kFrameBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
  state.SetLabel(CRC_Library());
}
BENCHMARK(BM_FrameCrc);

void BM_FrameCrcZlib(benchmark::State& state) {
  KitFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(CRC_ComputeZlib(frame.pixels.data(), kFrameBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_FrameCrcZlib);

void BM_FrameCrcBitwise(benchmark::State& state) {
  KitFrame frame;
  for (auto _ : state) benchmark::DoNotOptimize(BitwiseCrc(frame.pixels.data(), kFrameBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_FrameCrcBitwise);

// Floor: reading the frame once.
void BM_FrameCopy(benchmark::State& state) {
  KitFrame frame;
  std::vector<uint8_t> copy(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.pixels.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_FrameCopy);

void BM_FramePng(benchmark::State& state) {
  KitFrame frame;
  const auto compression = static_cast<PngCompression>(state.range(0));
  std::FILE* sink = std::tmpfile();
  if (!sink) std::abort();
  for (auto _ : state) {
    std::rewind(sink);
    if (!PNG_WriteIndexed(sink, frame.pixels.data(), kScreenWidth, kScreenHeight, frame.palette.data(),
                          kShowPixelAspect, compression)) {
      state.SkipWithError("cannot write the picture");
    }
  }
  state.counters["bytes"] = static_cast<double>(std::ftell(sink));
  std::fclose(sink);
}
BENCHMARK(BM_FramePng)->Arg(static_cast<int>(PngCompression::Small))->Arg(static_cast<int>(PngCompression::Fast));

void RunShow(benchmark::State& state, const std::string& extra) {
  const std::string run = "'" + Beside("demo") + "' --headless -C '" + KitData() + "' " + extra + " > /dev/null";
  for (auto _ : state) {
    if (std::system(run.c_str()) != 0) state.SkipWithError("the show did not end cleanly");
  }
}

// Floor: the whole show headless with nothing recorded.
void BM_ShowWithoutOutput(benchmark::State& state) { RunShow(state, ""); }
BENCHMARK(BM_ShowWithoutOutput)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShowWithFrameLog(benchmark::State& state) { RunShow(state, "--frame-log /dev/null"); }
BENCHMARK(BM_ShowWithFrameLog)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

// Every tick's picture as a PNG file.
void BM_ShowWithEveryFrame(benchmark::State& state) {
  char pattern[] = "/tmp/bench-frames-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  RunShow(state, std::string("--frames '") + pattern + "' --frame-every 1");
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ShowWithEveryFrame)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
