// The refresh tick: the three routines the show registers, the count of
// ticks fired, and the real-time tick thread that fires 70 ticks a second
// on absolute deadlines.  Owns the tick thread; touches no display state.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/types.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int64_t kTicksPerSecond = kRefreshesPerSecond;
}  // namespace

static struct {
  std::atomic<SndRoutine> routines[3] = {nullptr, nullptr, nullptr};
  std::atomic<uint32_t> count{0};
  std::atomic<bool> started{false};
  std::mutex lock;  // guards stopping and the waiters' view of count
  std::condition_variable ticked;
  bool stopping = false;
  std::thread thread;
} tick;

void TCK_SetRoutines(SndRoutine beforeRetrace, SndRoutine atRetrace, SndRoutine afterPlayer) {
  tick.routines[0] = beforeRetrace;
  tick.routines[1] = atRetrace;
  tick.routines[2] = afterPlayer;
  tick.started = true;
}

bool TCK_Started() { return tick.started.load(); }

uint32_t TCK_Fire() {
  for (auto& routine : tick.routines) {
    SndRoutine call = routine.load();
    if (call) call();
  }
  uint32_t number;
  {
    std::lock_guard<std::mutex> guard(tick.lock);
    number = tick.count.load() + 1;
    tick.count = number;
  }
  tick.ticked.notify_all();
  return number;
}

uint32_t TCK_Count() { return tick.count.load(); }

// Tick n falls at start + n/70 s, so a late wake-up never shifts later ticks.
static void RunTicks() {
  Clock::time_point start = Clock::now();
  for (int64_t n = 1;; ++n) {
    Clock::time_point deadline = start + std::chrono::nanoseconds(n * 1000000000 / kTicksPerSecond);
    std::unique_lock<std::mutex> hold(tick.lock);
    if (tick.ticked.wait_until(hold, deadline, [] { return tick.stopping; })) return;
    hold.unlock();
    TCK_Fire();
    // A signal cannot wake a condition variable; the tick relays its request.
    if (PLT_QuitPending()) KBF_WakeReaders();
  }
}

void TCK_StartThread() {
  if (tick.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(tick.lock);
    tick.stopping = false;
  }
  tick.thread = std::thread(RunTicks);
}

void TCK_Stop() {
  {
    std::lock_guard<std::mutex> guard(tick.lock);
    tick.stopping = true;
  }
  tick.ticked.notify_all();
  if (tick.thread.joinable()) tick.thread.join();
  for (auto& routine : tick.routines) routine = nullptr;
  tick.started = false;
}

void TCK_WaitNext(int64_t deadlineNs) {
  std::unique_lock<std::mutex> hold(tick.lock);
  uint32_t seen = tick.count.load();
  auto woken = [seen] { return tick.count.load() != seen || tick.stopping || PLT_QuitPending(); };
  if (!tick.thread.joinable()) {
    // No tick running: a refresh's worth of sleep stands in for it.
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000 / kTicksPerSecond));
    return;
  }
  if (deadlineNs > 0) {
    tick.ticked.wait_until(hold, Clock::time_point(std::chrono::nanoseconds(deadlineNs)), woken);
  } else {
    tick.ticked.wait(hold, woken);
  }
}

void TCK_Reset() {
  TCK_Stop();
  tick.count = 0;
}

// The thread fires each tick at its time.
void TCK_CatchUp() {}

void TCK_AfterVirtualTick() {}
