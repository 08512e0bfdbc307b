// The whole show rendered headless on the kit's data, as the golden check
// runs it: start-up, every scene, the music rendered in step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Beside(const char* program) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return self.substr(0, self.rfind('/') + 1) + program;
}

void BM_WholeShowHeadless(benchmark::State& state) {
  char pattern[] = "/tmp/bench-show-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  std::string data = pattern;
  if (std::system(("'" + Beside("datakit") + "' make '" + data + "' > /dev/null").c_str()) != 0) std::abort();
  std::string run = "'" + Beside("demo") + "' --headless -C '" + data + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(run.c_str()) != 0) state.SkipWithError("the show did not end cleanly");
  }
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_WholeShowHeadless)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
