// What the window's scaler costs a frame on the kit's data (the twirl's star
// picture), at the opening size and at a full-HD fullscreen, in each mode,
// beside the floor: writing the same output once with the palette lookup
// and nothing else, so that the ratio comes from one run.
//   build/bench --benchmark_filter='Window'
// The whole window's cost in real time: bench/window_cost.sh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kit.h"
#include "gfx/pcx.h"
#include "platform/scale.h"
#include "platform/vga.h"

namespace {

struct KitPicture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFrameBytes);
  std::vector<uint8_t> palette = std::vector<uint8_t>(kPaletteBytes);
  uint32_t colours[256];
  KitPicture() {
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(bench::KitDirectory());
    int width = 0, height = 0;
    if (!PCX_Load("data\\twirl\\stjerne.pcx", pixels.data(), palette.data(), &width, &height, pixels.size()) ||
        width * height != kFrameBytes) {
      std::abort();
    }
    std::filesystem::current_path(previous);
    VGA_DacToRgba(palette.data(), colours);
  }
};

void BM_WindowScale(benchmark::State& state) {
  static KitPicture picture;
  ScaleMode mode = static_cast<ScaleMode>(state.range(0));
  int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  ScalePlan plan;
  SCL_Plan(mode, w, h, &plan);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    SCL_Draw(&plan, picture.pixels.data(), picture.colours, out.data(), w);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(mode == ScaleMode::Sharp ? "sharp" : mode == ScaleMode::Pixel ? "pixel" : "smooth");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * plan.box.w * plan.box.h);
}
BENCHMARK(BM_WindowScale)
    ->ArgsProduct({{static_cast<int>(ScaleMode::Sharp), static_cast<int>(ScaleMode::Pixel),
                    static_cast<int>(ScaleMode::Smooth)},
                   {960},
                   {720}})
    ->Args({static_cast<int>(ScaleMode::Sharp), 1920, 1080})
    ->Args({static_cast<int>(ScaleMode::Smooth), 1920, 1080});

// Floor: every pixel of the 4:3 box written once from a palette lookup of
// the nearest source pixel, with the column and row found by a table.
void BM_WindowFloor(benchmark::State& state) {
  static KitPicture picture;
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  int boxW = std::min(w, h * 4 / 3), boxH = boxW * 3 / 4;
  std::vector<int> column(static_cast<size_t>(boxW)), row(static_cast<size_t>(boxH));
  for (int x = 0; x < boxW; ++x) column[static_cast<size_t>(x)] = x * kScreenWidth / boxW;
  for (int y = 0; y < boxH; ++y) row[static_cast<size_t>(y)] = y * kScreenHeight / boxH * kScreenWidth;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    for (int y = 0; y < boxH; ++y) {
      const uint8_t* source = picture.pixels.data() + row[static_cast<size_t>(y)];
      uint32_t* target = out.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < boxW; ++x) target[x] = picture.colours[source[column[static_cast<size_t>(x)]]];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * boxW * boxH);
}
BENCHMARK(BM_WindowFloor)->Args({960, 720})->Args({1920, 1080});

}  // namespace
