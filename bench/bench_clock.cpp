// The real-time refresh tick: how late each tick fires against its ideal
// time n/70 s after the first, and how far the last one has drifted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/types.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTicks = 700;  // ten seconds

std::atomic<int> recorded{0};
Clock::time_point tickTimes[kTicks];

void RecordTick() {
  int n = recorded.load();
  if (n < kTicks) {
    tickTimes[n] = Clock::now();
    recorded.store(n + 1);
  }
}

void BM_RefreshTick(benchmark::State& state) {
  PLT_Init(PlatformOptions{});
  double worst = 0, drift = 0;
  for (auto _ : state) {
    recorded = 0;
    SND_SyncToRefresh(0, RecordTick, nullptr, nullptr);
    while (recorded.load() < kTicks) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SND_Close();
    for (int n = 0; n < kTicks; ++n) {
      double ideal = n * 1000.0 / kRefreshesPerSecond;
      double actual = std::chrono::duration<double, std::milli>(tickTimes[n] - tickTimes[0]).count();
      worst = std::max(worst, std::abs(actual - ideal));
      if (n == kTicks - 1) drift = actual - ideal;
    }
  }
  state.counters["worst_ms"] = worst;
  state.counters["drift_ms"] = drift;
}
BENCHMARK(BM_RefreshTick)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
