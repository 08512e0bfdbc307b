// The picture path over bands of output rows, all of a frame in one step
// over every band at once: each band looks up the source rows it needs
// through the DAC (the few rows two bands share are looked up by both) and
// scales them.  Each band has scaling plans of its own, the full plan with
// its box moved up so that only the band's rows are visible, and so its own
// scratch rows and source planes.  Owns the threads and the plans; writes
// only the frame it is handed.
#include "capture/planes.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/scale.h"
#include "platform/types.h"
#include "platform/vga.h"

namespace {
constexpr int kMaxParts = 8;

struct Band {
  int first = 0, rows = 0;  // of the luma (or the word picture)
  ScalePlan luma, chroma;
  // The source rows the band's luma and chroma rows are made from, first
  // and one past the last, and the band's own Y, Cb and Cr source planes,
  // of which only those rows are filled.
  int lumaSource[2] = {0, 0}, chromaSource[2] = {0, 0};
  std::vector<uint8_t> planes[3];
  std::vector<uint32_t> words;  // the same for the words
};

struct State {
  int parts = 1;
  std::vector<Band> bands;
  uint8_t yuv[3][256];    // the DAC as Y, Cb and Cr
  uint32_t colours[256];  // the DAC as words

  // The current step, run on every band; under lock.
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable started, finished;
  std::function<void(int part)> step;
  uint64_t generation = 0;
  int running = 0;
  bool stopping = false;
};
}  // namespace

// Never destroyed: a run that exits while the bands' threads wait must not
// destroy the lock and the signals they wait on (that hangs the exit).
static State& pln = *new State;

int PLN_DefaultParts() { return std::clamp(VID_UsableCpus(), 1, kMaxParts); }

// The full plan seen through a window of `rows` output rows from `first`:
// the scaler writes only the rows of the box that fall inside its output.
static void BandPlan(const ScalePlan& full, int first, int rows, ScalePlan* band) {
  *band = full;
  band->box.y = full.box.y - first;
  band->outputH = rows;
}

// The source rows that output rows [first, first + rows) of `plan` blend.
static void SourceRows(const ScalePlan& plan, int first, int rows, int range[2]) {
  range[0] = kScreenHeight;
  range[1] = 0;
  for (int y = first; y < first + rows; ++y) {
    range[0] = std::min<int>(range[0], plan.row0[static_cast<size_t>(y)]);
    range[1] = std::max<int>(range[1], plan.row1[static_cast<size_t>(y)] + 1);
  }
}

// A band's thread: runs each step from the one after `seen` on.
static void Serve(int part, uint64_t seen) {
  std::unique_lock<std::mutex> hold(pln.lock);
  for (;;) {
    pln.started.wait(hold, [&] { return pln.stopping || pln.generation != seen; });
    if (pln.stopping) return;
    seen = pln.generation;
    hold.unlock();
    pln.step(part);
    hold.lock();
    if (--pln.running == 0) pln.finished.notify_one();
  }
}

// Runs `step` on every band, the caller's thread taking the last, and
// returns when all are done.
static void RunStep(std::function<void(int part)> step) {
  if (pln.parts == 1) {
    step(0);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(pln.lock);
    pln.step = std::move(step);
    pln.running = pln.parts - 1;
    ++pln.generation;
  }
  pln.started.notify_all();
  pln.step(pln.parts - 1);
  std::unique_lock<std::mutex> hold(pln.lock);
  pln.finished.wait(hold, [] { return pln.running == 0; });
}

bool PLN_Start(int width, int height, int parts) {
  PLN_Stop();
  ScalePlan luma, chroma;
  if (!SCL_PlanExact(width, height, &luma) || !SCL_PlanExact(width / 2, height / 2, &chroma)) return false;
  // Bands of an even number of rows, so each chroma row belongs to one band.
  pln.parts = std::clamp(std::min(parts, height / 2), 1, kMaxParts);
  pln.bands.assign(static_cast<size_t>(pln.parts), Band());
  const int pairs = height / 2;
  for (int i = 0; i < pln.parts; ++i) {
    Band& band = pln.bands[static_cast<size_t>(i)];
    const int from = pairs * i / pln.parts, to = pairs * (i + 1) / pln.parts;
    band.first = 2 * from;
    band.rows = 2 * (to - from);
    BandPlan(luma, band.first, band.rows, &band.luma);
    BandPlan(chroma, from, to - from, &band.chroma);
    SourceRows(luma, band.first, band.rows, band.lumaSource);
    SourceRows(chroma, from, to - from, band.chromaSource);
    for (std::vector<uint8_t>& plane : band.planes) plane.assign(kFrameBytes, 0);
    band.words.assign(kFrameBytes, 0);
  }
  pln.stopping = false;
  for (int i = 0; i + 1 < pln.parts; ++i) pln.threads.emplace_back(Serve, i, pln.generation);
  return true;
}

void PLN_Stop() {
  {
    std::lock_guard<std::mutex> guard(pln.lock);
    pln.stopping = true;
  }
  pln.started.notify_all();
  for (std::thread& thread : pln.threads) thread.join();
  pln.threads.clear();
}

// The DAC's colours (widened to 8 bits) as BT.709 limited-range Y, Cb, Cr.
static void DacToYuv(const uint8_t* dac, uint8_t yuv[3][256]) {
  for (int i = 0; i < 256; ++i) {
    const double r = VGA_ExpandComponent(dac[3 * i]), g = VGA_ExpandComponent(dac[3 * i + 1]),
                 b = VGA_ExpandComponent(dac[3 * i + 2]);
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double values[3] = {16 + luma * 219 / 255, 128 + (b - luma) * 224 / (1.8556 * 255),
                              128 + (r - luma) * 224 / (1.5748 * 255)};
    for (int c = 0; c < 3; ++c) yuv[c][i] = static_cast<uint8_t>(std::clamp(std::lround(values[c]), 0L, 255L));
  }
}

// For the lossy codecs each plane is scaled on its own (the chroma at half
// size), which costs a fraction of scaling the colours and converting them
// afterwards.
void PLN_Fill(const uint8_t* pixels, const uint8_t* dac, const VideoPicture& picture) {
  if (!picture.yuv) {
    VGA_DacToRgba(dac, pln.colours);
    RunStep([&](int part) {
      Band& band = pln.bands[static_cast<size_t>(part)];
      uint32_t* words = band.words.data();
      for (int i = band.lumaSource[0] * kScreenWidth; i < band.lumaSource[1] * kScreenWidth; ++i) {
        words[i] = pln.colours[pixels[i]];
      }
      auto* rows =
          reinterpret_cast<uint32_t*>(picture.planes[0] + static_cast<ptrdiff_t>(band.first) * picture.strides[0]);
      SCL_DrawWords(&band.luma, words, rows, picture.strides[0] / 4);
    });
    return;
  }
  DacToYuv(dac, pln.yuv);
  // Each band looks up the source rows it needs and scales them: one step,
  // the few rows two bands share looked up by both.
  RunStep([&](int part) {
    Band& band = pln.bands[static_cast<size_t>(part)];
    for (int c = 0; c < 3; ++c) {
      const int* rows = c == 0 ? band.lumaSource : band.chromaSource;
      const uint8_t* table = pln.yuv[c];
      uint8_t* plane = band.planes[c].data();
      for (int i = rows[0] * kScreenWidth; i < rows[1] * kScreenWidth; ++i) plane[i] = table[pixels[i]];
    }
    SCL_DrawPlane(&band.luma, band.planes[0].data(),
                  picture.planes[0] + static_cast<ptrdiff_t>(band.first) * picture.strides[0], picture.strides[0]);
    for (int c = 1; c < 3; ++c) {
      SCL_DrawPlane(&band.chroma, band.planes[c].data(),
                    picture.planes[c] + static_cast<ptrdiff_t>(band.first / 2) * picture.strides[c],
                    picture.strides[c]);
    }
  });
}
