// The in-process show probe: a forked child runs the show and writes its
// records into a pipe, so that the show's own exit ends only the child.
#include "scenes/show_probe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "gfx/crc.h"
#include "platform/pacing.h"
#include "platform/vga.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace scenes_test {
namespace {

struct Wire {
  uint8_t present;
  ProbeRecord record;
};

int probeOut = -1;
int probeLastStep = kStepEnd;
bool probePoison = false;

void Send(bool present, bool withCrcs) {
  const ObjectCounters& counters = SCN_GetObjectCounters();
  Wire wire{};
  wire.present = present;
  wire.record = {frameCount.load(),
                 playPosition.position,
                 playPosition.row,
                 timelineStep,
                 counters.lightPhase,
                 counters.swayPhase,
                 counters.slideShift,
                 0,
                 0};
  if (withCrcs) {
    wire.record.frameCrc = CRC_Compute(screenBase, kFrameBytes);
    wire.record.dacCrc = CRC_Compute(VGA_Dac(), kPaletteBytes);
  }
  const char* at = reinterpret_cast<const char*>(&wire);
  size_t length = sizeof wire;
  while (length > 0) {
    ssize_t wrote = write(probeOut, at, length);
    if (wrote <= 0) _exit(3);
    at += wrote;
    length -= static_cast<size_t>(wrote);
  }
}

void ObserveTick(uint32_t) {
  if (!VGA_InGraphicsMode()) return;
  if (timelineStep > probeLastStep) _exit(0);
  Send(false, true);
  if (probePoison) {
    for (int i = 0; i < kFrameBytes; ++i) screenBase[i] = static_cast<uint8_t>(i * 131 + frameCount.load());
  }
}

void ObservePresent(uint32_t) { Send(true, false); }

[[noreturn]] void RunChild(const std::string& data, Pace pace, int lastStep, bool poison) {
  alarm(120);  // a show that no longer ends fails the probe instead of hanging it
  int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
  if (chdir(data.c_str()) != 0) _exit(2);
  probeLastStep = lastStep;
  probePoison = poison;
  PlatformOptions options;
  options.headless = true;
  options.noSetup = true;
  options.pace = pace;
  PLT_Init(options);
  PLT_SetTickObserver(ObserveTick);
  PAC_SetPresentObserver(ObservePresent);
  DEMO_Run();
}

}  // namespace

ProbeRun RunShowProbe(const std::string& data, Pace pace, int lastStep, bool poison) {
  ProbeRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    close(fds[0]);
    probeOut = fds[1];
    RunChild(data, pace, lastStep, poison);
  }
  close(fds[1]);
  Wire wire;
  size_t have = 0;
  for (;;) {
    ssize_t got = read(fds[0], reinterpret_cast<char*>(&wire) + have, sizeof wire - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
    if (have == sizeof wire) {
      (wire.present ? run.presents : run.ticks).push_back(wire.record);
      have = 0;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !run.ticks.empty();
  return run;
}

const ProbeRun& KitProbe(Pace pace) {
  static std::mutex lock;
  static std::map<Pace, ProbeRun> runs;
  std::lock_guard<std::mutex> guard(lock);
  auto found = runs.find(pace);
  if (found == runs.end()) found = runs.emplace(pace, RunShowProbe(test::KitData(), pace)).first;
  return found->second;
}

std::vector<ProbeRecord> OfStep(const std::vector<ProbeRecord>& records, int step) {
  std::vector<ProbeRecord> of;
  for (const ProbeRecord& r : records) {
    if (r.step == step) of.push_back(r);
  }
  return of;
}

}  // namespace scenes_test
