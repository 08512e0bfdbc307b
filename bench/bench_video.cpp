// What a video costs, on the kit's data: one frame through the picture
// path as the lossless file takes it (words) and as the lossy ones do (Y, Cb
// and Cr planes), on one band and on five, beside a plain copy of the same
// bytes (the floor),
// and the whole show written to .mp4 at 1440x1080, whose "realtime" counter
// says how many times faster than the show runs it is made; "cpu_s" is the
// processor time the run took on all its threads and "cores" that over the
// wall time, so a loaded machine shows as a higher "cpu_s" and a picture
// path that leaves cores idle as "cores" below the cores given.  The whole show
// with no output at all is BM_ShowWithoutOutput in bench_capture.cpp.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/planes.h"
#include "gfx/pcx.h"
#include "kit.h"
#include "platform/types.h"

namespace {

constexpr int kWidth = 1440, kHeight = 1080;

// The kit's twirl picture and its palette: a frame as the show displays it.
struct KitFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFrameBytes);
  std::vector<uint8_t> palette = std::vector<uint8_t>(kPaletteBytes);
  KitFrame() {
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(bench::KitDirectory());
    int width = 0, height = 0;
    if (!PCX_Load("data\\twirl\\stjerne.pcx", pixels.data(), palette.data(), &width, &height, pixels.size()) ||
        width * height != kFrameBytes) {
      std::abort();
    }
    std::filesystem::current_path(previous);
  }
};

// A frame through the picture path, over 1 band and over 5 (the argument),
// in the lossless codec's words and in the lossy codecs' planes.
void RunFrames(benchmark::State& state, bool yuv) {
  KitFrame frame;
  const int parts = static_cast<int>(state.range(0));
  if (!PLN_Start(kWidth, kHeight, parts)) std::abort();
  std::vector<uint8_t> words(kWidth * kHeight * 4), y(kWidth * kHeight), cb(kWidth * kHeight / 4), cr(cb.size());
  VideoPicture picture;
  picture.yuv = yuv;
  picture.planes[0] = yuv ? y.data() : words.data();
  picture.planes[1] = cb.data();
  picture.planes[2] = cr.data();
  picture.strides[0] = yuv ? kWidth : kWidth * 4;
  picture.strides[1] = picture.strides[2] = kWidth / 2;
  for (auto _ : state) {
    PLN_Fill(frame.pixels.data(), frame.palette.data(), picture);
    benchmark::ClobberMemory();
  }
  PLN_Stop();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * (yuv ? 3 : 8) / 2);
}

void BM_VideoFrameWords(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_VideoFrameWords)->Arg(1)->Arg(5)->UseRealTime();

// The lossy codecs' frame: each index looked up per plane, the luma scaled
// to the full size and the two chroma planes to half of it.
void BM_VideoFramePlanes(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_VideoFramePlanes)->Arg(1)->Arg(5)->UseRealTime();

// Floor: writing the planes' bytes once, from a frame already that size.
void BM_VideoFrameCopy(benchmark::State& state) {
  std::vector<uint8_t> from(kWidth * kHeight * 3 / 2, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_VideoFrameCopy);

// The whole show to .mp4 at the default 1440x1080; its length comes from
// the frame log written beside it.
void BM_ShowToMp4(benchmark::State& state) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string demo = self.substr(0, self.rfind('/') + 1) + "demo";
  char pattern[] = "/tmp/bench-video-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  const std::string dir = pattern;
  const std::string run = "'" + demo + "' --headless -C '" + bench::KitDirectory() + "' --video-out '" + dir +
                          "/show.mp4' --frame-log '" + dir + "/log.tsv' > /dev/null 2>&1";
  const auto childSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = childSeconds();
    auto start = std::chrono::steady_clock::now();
    if (std::system(run.c_str()) != 0) state.SkipWithError("the show did not end cleanly");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += childSeconds() - cpuBefore;
  }
  std::ifstream log(dir + "/log.tsv");
  const double ticks = static_cast<double>(std::count(std::istreambuf_iterator<char>(log), {}, '\n') - 1);
  state.counters["show_s"] = ticks / 70.0;
  state.counters["realtime"] = ticks / 70.0 * static_cast<double>(state.iterations()) / seconds;
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["cores"] = cpu / seconds;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(dir + "/show.mp4")) / 1e6;
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ShowToMp4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
