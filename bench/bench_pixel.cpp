// Benchmarks of the frame-sized pixel operations on full 320x200 frames held
// in work-frame blocks with their margins; reported in bytes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/pixel.h"
#include "platform/types.h"

namespace {

struct WorkFrames {
  // Each block is three frames long and the middle one is used, which leaves 64000 bytes on either
  // side for kernels that reach past the edges of a frame.
  std::vector<uint8_t> a = std::vector<uint8_t>(3 * kFrameBytes), b = std::vector<uint8_t>(3 * kFrameBytes);
  WorkFrames() {
    for (size_t i = 0; i < a.size(); ++i) {
      // The shifted term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
      // 512 is 1.
      a[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
      b[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    }
  }
  uint8_t* frameA() { return a.data() + kFrameBytes; }
  uint8_t* frameB() { return b.data() + kFrameBytes; }
};

void BM_Blur(benchmark::State& state) {
  WorkFrames w;
  for (auto _ : state) {
    PIX_Blur(w.frameA(), w.frameB());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_SubtractBlur(benchmark::State& state) {
  WorkFrames w;
  // The frames are not refilled between iterations, so whatever a call writes is still there for
  // the next one.
  for (auto _ : state) {
    PIX_SubtractBlur(w.frameA(), w.frameB());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_OverlayShifted(benchmark::State& state) {
  WorkFrames w;
  overlayOffset = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    PIX_OverlayShifted(w.frameA(), w.frameB());
    benchmark::ClobberMemory();
  }
  // The offset is a global shared with the other benchmarks of the program, so it goes back to 0
  // for them.
  overlayOffset = 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

// Scaling a 320x200 picture to the size given; bytes are those written.
void BM_Scale(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  // The destination has exactly width * height bytes and no margin, 256000 for 640x400. The fill
  // value 3 is overwritten by the next loop.
  std::vector<uint8_t> source(kFrameBytes, 3), destination(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13);
  for (auto _ : state) {
    PIX_Scale(width, height, kScreenWidth, kScreenHeight, source.data(), destination.data());
    benchmark::ClobberMemory();
  }
  // Counting output bytes makes the sizes comparable per pixel written: a pass counts 256000 bytes
  // at 640x400 and 16000 at 160x100.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

}  // namespace

BENCHMARK(BM_Blur);
BENCHMARK(BM_SubtractBlur);
BENCHMARK(BM_OverlayShifted)->Arg(0)->Arg(-100);
// Same size, doubled and halved in each direction.
BENCHMARK(BM_Scale)->Args({320, 200})->Args({640, 400})->Args({160, 100});
