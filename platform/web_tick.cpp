// The refresh tick in the page: the three routines the show registers, the
// count of ticks fired, and the 70 Hz clock kept on the browser's monotonic
// clock with absolute deadlines.  The page has one thread, so ticks fire
// when the show waits or hands over a frame, all those that came due at
// once; a late wake-up never shifts later ticks.  Owns the tick clock.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "platform/web.h"

namespace {
constexpr double kTickMs = 1000.0 / kRefreshesPerSecond;
// The virtual clock runs as fast as the show computes; it lets the page breathe this often.
constexpr double kHeadlessSliceMs = 100.0;
}  // namespace

static struct {
  SndRoutine routines[3] = {nullptr, nullptr, nullptr};
  uint32_t count = 0;
  bool started = false;  // routines registered
  bool running = false;  // the browser clock fires ticks
  double originMs = 0;
  uint64_t ticksSinceOrigin = 0;
  double lastYieldMs = 0;
} tck;

double WEB_NowMs() { return emscripten_get_now(); }

void TCK_SetRoutines(SndRoutine beforeRetrace, SndRoutine atRetrace, SndRoutine afterPlayer) {
  tck.routines[0] = beforeRetrace;
  tck.routines[1] = atRetrace;
  tck.routines[2] = afterPlayer;
  tck.started = true;
}

bool TCK_Started() { return tck.started; }

uint32_t TCK_Fire() {
  for (SndRoutine routine : tck.routines) {
    if (routine) routine();
  }
  ++tck.count;
  return tck.count;
}

// The virtual clock runs the show without a wait of the page's: now and
// then the page gets its turn.
void TCK_AfterVirtualTick() {
  if (tck.count % 64 == 0 && WEB_NowMs() - tck.lastYieldMs > kHeadlessSliceMs) WEB_Yield(0);
}

void TCK_CatchUp() { WEB_CatchUpTicks(); }

uint32_t TCK_Count() { return tck.count; }

// Tick n is due at origin + n/70 s.
static double DeadlineOf(uint64_t n) { return tck.originMs + static_cast<double>(n) * kTickMs; }

void WEB_CatchUpTicks() {
  if (!tck.running) return;
  double now = WEB_NowMs();
  while (tck.running && DeadlineOf(tck.ticksSinceOrigin + 1) <= now) {
    ++tck.ticksSinceOrigin;
    TCK_Fire();
  }
}

// Also the end of a seek: the count goes on from the virtual clock's.
void TCK_StartThread() {
  if (tck.running) return;
  tck.running = true;
  tck.originMs = WEB_NowMs();
  tck.ticksSinceOrigin = 0;
}

void TCK_Stop() {
  tck.running = false;
  for (SndRoutine& routine : tck.routines) routine = nullptr;
  tck.started = false;
}

void WEB_Yield(double milliseconds) {
  WEB_DrawIfChanged();
  WEB_FeedAudio();
  tck.lastYieldMs = WEB_NowMs();
  // Whole milliseconds, rounded up: a sleep cut short would wake before the
  // tick it waits for and sleep again.
  emscripten_sleep(static_cast<unsigned>(std::ceil(std::max(0.0, milliseconds))));
  tck.lastYieldMs = WEB_NowMs();
}

// Sleeps until the next tick, a pending quit or `deadlineNs` (on the
// clock of SND_SteadyNs) comes first.  When the tick is already due, the
// page still gets its turn now and then, so keys and the canvas keep up.
void TCK_WaitNext(int64_t deadlineNs) {
  if (!tck.running) {
    WEB_Yield(kTickMs);  // no tick running: a refresh's worth of sleep stands in for it
    return;
  }
  const uint32_t seen = tck.count;
  const double deadlineMs = deadlineNs > 0 ? static_cast<double>(deadlineNs) / 1e6 : 0;
  for (;;) {
    WEB_CatchUpTicks();
    double now = WEB_NowMs();
    bool due = tck.count != seen || PLT_QuitPending() || !tck.running || (deadlineMs > 0 && now >= deadlineMs);
    if (due) {
      if (now - tck.lastYieldMs > kTickMs) WEB_Yield(0);
      return;
    }
    double wake = DeadlineOf(tck.ticksSinceOrigin + 1);
    if (deadlineMs > 0) wake = std::min(wake, deadlineMs);
    WEB_Yield(wake - now);
  }
}

void TCK_Reset() {
  TCK_Stop();
  tck.count = 0;
}

uint32_t WEB_FrameCount() { return tck.count; }
