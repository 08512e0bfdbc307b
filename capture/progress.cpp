// The progress bar: one line redrawn in place with a carriage return.
// Owns its own line on stderr while it runs; writes nothing else.
#include "capture/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/types.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kBarCells = 30;
}  // namespace

static struct {
  bool shown = false;
  const char* label = "";
  uint32_t total = 0;
  uint32_t done = 0;
  Clock::time_point start, lastDraw;
} bar;

// m:ss
static void FormatTime(double seconds, char* text, size_t size) {
  // Rounds to the nearest second, so 89.6 becomes 90 and prints as 1:30; the clamp keeps the value
  // within what a long can hold.
  const long whole = static_cast<long>(std::clamp(seconds, 0.0, 1e7) + 0.5);
  std::snprintf(text, size, "%ld:%02ld", whole / 60, whole % 60);
}

static void Draw(bool final) {
  const double elapsed = std::chrono::duration<double>(Clock::now() - bar.start).count();
  // A count past the announced total raises the total to match, so the bar cannot overfill and the
  // unsigned total - done below cannot wrap.
  const uint32_t total = std::max(bar.total, bar.done);
  char cells[kBarCells + 1];
  // Widened to 64 bits so the product cannot overflow; 50 of 200 ticks gives 1500 / 200 = 7 cells.
  const int filled = total ? static_cast<int>(static_cast<uint64_t>(bar.done) * kBarCells / total) : 0;
  for (int i = 0; i < kBarCells; ++i) cells[i] = i < filled ? '#' : '.';
  cells[kBarCells] = '\0';
  const double rate = elapsed > 0 ? bar.done / elapsed : 0;
  char shown[48], left[48];
  FormatTime(static_cast<double>(bar.done) / kRefreshesPerSecond, shown, sizeof shown);
  if (final) {
    FormatTime(elapsed, left, sizeof left);
    // The carriage return goes back over the old line, and the closing escape erases what a longer
    // one left behind.
    std::fprintf(stderr, "\r%s [%s] %u ticks (%s of the show) in %s, %.0f ticks/s\033[K\n", bar.label, cells, bar.done,
                 shown, left, rate);
  } else if (total && rate > 0) {
    FormatTime((total - bar.done) / rate, left, sizeof left);
    std::fprintf(stderr, "\r%s [%s] %3u%% %u/%u ticks, %.0f ticks/s (%.1fx), %s left\033[K", bar.label, cells,
                 static_cast<unsigned>(static_cast<uint64_t>(bar.done) * 100 / total), bar.done, total, rate,
                 rate / kRefreshesPerSecond, left);
  } else {
    std::fprintf(stderr, "\r%s [%s] %u ticks\033[K", bar.label, cells, bar.done);
  }
  std::fflush(stderr);
}

void BAR_Start(const char* label, uint32_t total) {
  bar = {};
  bar.shown = isatty(STDERR_FILENO) == 1;
  // Only the pointer is kept, so the text must outlive the bar's last draw.
  bar.label = label;
  bar.total = total;
  bar.start = bar.lastDraw = Clock::now();
}

void BAR_SetTotal(uint32_t total) { bar.total = total; }

void BAR_Update(uint32_t done) {
  // Stored before the early returns, so BAR_Finish reports the last count even when its redraw was
  // skipped.
  bar.done = done;
  if (!bar.shown) return;
  const Clock::time_point now = Clock::now();
  if (now - bar.lastDraw < std::chrono::milliseconds(100)) return;
  bar.lastDraw = now;
  Draw(false);
}

void BAR_Finish() {
  if (!bar.shown) return;
  bar.total = bar.done;  // what was done is the whole, however long it was thought to be
  Draw(true);
  // A second BAR_Finish prints nothing until BAR_Start runs again.
  bar.shown = false;
}
