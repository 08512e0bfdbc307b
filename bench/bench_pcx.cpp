// The PCX reader against libavcodec's PCX decoder on the same files, 320x200
// (the kit's backdrop) and 1920x1080 (generated, 8 bits per pixel), each
// from its file, alone and with a second thread in the process (which makes
// every locked stream operation pay for its lock).  Also the first reader,
// one getc per byte.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gfx/pcx.h"
#include "kit.h"
#include "platform/types.h"
#include "reference/reference.h"

namespace {

// A 1920x1080 picture of short runs and single bytes, RLE encoded by line,
// with its palette.
const std::string& LargePicture() {
  static const std::string path = [] {
    const int width = 1920, height = 1080;
    std::vector<uint8_t> file(128, 0);
    file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 8, file[65] = 1;
    file[8] = (width - 1) & 255, file[9] = (width - 1) >> 8, file[10] = (height - 1) & 255,
    file[11] = (height - 1) >> 8;
    file[66] = width & 255, file[67] = width >> 8;
    uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width;) {
        state = state * 1664525u + 1013904223u;
        const int run = std::min<int>(1 + (state >> 28), width - x);
        const uint8_t value = static_cast<uint8_t>(state >> 8);
        if (run > 1 || value >= 192)
          file.push_back(static_cast<uint8_t>(192 + run)), file.push_back(value);
        else
          file.push_back(value);
        x += run;
      }
    }
    file.push_back(12);
    for (int i = 0; i < kPaletteBytes; ++i) file.push_back(static_cast<uint8_t>(i));
    std::string name = bench::KitDirectory() + "/large.pcx";
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) std::abort();
    return name;
  }();
  return path;
}

std::string PicturePath(int which) {
  return which == 0 ? bench::KitDirectory() + "/data/baggrund.pcx" : LargePicture();
}

// A second thread that sleeps while the benchmark runs.
struct Companion {
  std::atomic<bool> done{false};
  std::thread thread;
  explicit Companion(bool wanted) {
    if (wanted)
      thread = std::thread([this] {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
  }
  ~Companion() {
    done = true;
    if (thread.joinable()) thread.join();
  }
};

void Label(benchmark::State& state) {
  state.SetLabel(std::string(state.range(0) == 0 ? "320x200" : "1920x1080") +
                 (state.range(1) ? ", second thread" : ", one thread"));
}

void BM_PcxLoad(benchmark::State& state) {
  const std::string path = PicturePath(static_cast<int>(state.range(0)));
  Companion companion(state.range(1) != 0);
  std::vector<uint8_t> pixels(1920 * 1080), palette(kPaletteBytes);
  for (auto _ : state) {
    int width = 0, height = 0;
    if (!PCX_Load(path.c_str(), pixels.data(), palette.data(), &width, &height, pixels.size())) std::abort();
    benchmark::ClobberMemory();
  }
  Label(state);
}
BENCHMARK(BM_PcxLoad)->ArgsProduct({{0, 1}, {0, 1}});

void BM_PcxReference(benchmark::State& state) {
  const std::string path = PicturePath(static_cast<int>(state.range(0)));
  Companion companion(state.range(1) != 0);
  std::vector<uint8_t> pixels(1920 * 1080), palette(kPaletteBytes);
  for (auto _ : state) {
    int width = 0, height = 0;
    if (!ref::PcxLoad(path.c_str(), pixels.data(), palette.data(), &width, &height, pixels.size())) std::abort();
    benchmark::ClobberMemory();
  }
  Label(state);
}
BENCHMARK(BM_PcxReference)->ArgsProduct({{0, 1}, {0, 1}});

// libavcodec's decoder, given the file read whole into a padded packet as a
// demuxer would hand it, picture and palette out.
void BM_PcxLibavcodec(benchmark::State& state) {
  const std::string path = PicturePath(static_cast<int>(state.range(0)));
  Companion companion(state.range(1) != 0);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCX);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context || avcodec_open2(context, codec, nullptr) < 0) {
    state.SkipWithError("no PCX decoder in libavcodec");
    return;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) std::abort();
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bytes.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (std::fread(bytes.data(), 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) std::abort();
    std::fclose(file);
    packet->data = bytes.data();
    packet->size = static_cast<int>(size);
    if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) std::abort();
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_unref(frame);
  }
  Label(state);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}
BENCHMARK(BM_PcxLibavcodec)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
