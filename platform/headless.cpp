// The headless machine's virtual clock, counted in samples at the mixing
// rate.  It moves only while the show waits, and then jumps straight to the
// next event, firing every tick it passes.  Owns the clock; show's thread only.
#include <algorithm>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/types.h"

static struct {
  uint64_t rate = 44100;
  uint64_t now = 0;
  bool ticking = false;
  uint64_t tickOrigin = 0;
  uint64_t ticksSinceOrigin = 0;
  bool music = false;
  uint64_t musicOrigin = 0;
} hls;

// Tick n falls at a whole sample, the remainder of rate/70 carried over.
static uint64_t TickSample(uint64_t n) { return hls.tickOrigin + n * hls.rate / kRefreshesPerSecond; }

// A tick: the registered routines, then the keys scheduled for it, then the observer.
static void FireTick() {
  uint32_t number = TCK_Fire();
  for (const ScheduledKey& key : PLT_Options().keys) {
    if (key.tick == number) KBF_Push(key.code);
  }
  PLT_NotifyTick(number);
  TCK_AfterVirtualTick();
}

static void AdvanceTo(uint64_t target) {
  while (hls.ticking && TCK_Started()) {
    uint64_t next = TickSample(hls.ticksSinceOrigin + 1);
    if (next > target) break;
    hls.now = std::max(hls.now, next);
    ++hls.ticksSinceOrigin;
    FireTick();
    if (TIM_Live()) return;  // a seek arrived at this tick: the rest of the wait is in real time
  }
  hls.now = std::max(hls.now, target);
  if (hls.music) MIX_RenderTo(hls.now - hls.musicOrigin);
}

void HLS_Reset(int rate) {
  hls = {};
  hls.rate = static_cast<uint64_t>(rate > 0 ? rate : 44100);
}

void HLS_StartTicks() {
  hls.ticking = true;
  hls.tickOrigin = hls.now;
  hls.ticksSinceOrigin = 0;
}

void HLS_StartMusic() {
  hls.music = true;
  hls.musicOrigin = hls.now;
}

void HLS_WaitTick() {
  if (hls.ticking) {
    AdvanceTo(TickSample(hls.ticksSinceOrigin + 1));
  } else {
    AdvanceTo(hls.now + hls.rate / kRefreshesPerSecond);
  }
}

// Quarter-tick boundaries share the ticks' origin, so four free presents
// in a row always make exactly one tick.
void HLS_ChargeFreePresent() {
  uint64_t origin = hls.ticking ? hls.tickOrigin : 0;
  uint64_t elapsed = hls.now - origin;
  uint64_t quarter = elapsed * 280 / hls.rate;
  while (quarter * hls.rate / 280 <= elapsed) ++quarter;
  AdvanceTo(origin + quarter * hls.rate / 280);
}

void HLS_FinishRefresh() {
  if (!hls.ticking || !TCK_Started()) return;
  const uint64_t last = TickSample(hls.ticksSinceOrigin + 1) - 1;
  if (last > hls.now) AdvanceTo(last);
}

void HLS_WaitRowStart() {
  uint64_t rowStart = 0;
  if (hls.music && MIX_NextRowStart(hls.now - hls.musicOrigin, true, &rowStart)) {
    AdvanceTo(hls.musicOrigin + rowStart);
  } else {
    HLS_WaitTick();
  }
}

uint64_t HLS_Now() { return hls.now; }

uint64_t HLS_MusicOrigin() { return hls.musicOrigin; }

uint64_t HLS_MusicSample() { return hls.music ? hls.now - hls.musicOrigin : 0; }

bool HLS_KeysAhead() {
  uint32_t count = TCK_Count();
  for (const ScheduledKey& key : PLT_Options().keys) {
    if (key.tick > count) return true;
  }
  return false;
}
