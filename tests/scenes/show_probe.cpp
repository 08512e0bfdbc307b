// The in-process show probe: a forked child runs the show and writes its
// records into a pipe, so that the show's own exit ends only the child.
#include "scenes/show_probe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "gfx/crc.h"
#include "gfx/pixel.h"
#include "platform/pacing.h"
#include "platform/vga.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/memory.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace scenes_test {
namespace {

enum Kind : uint8_t { kTickRecord, kPresentRecord, kReference };

struct Wire {
  uint8_t kind;
  char name[31];
  ProbeRecord record;
};

int probeOut = -1;
int probeLastStep = kStepEnd;
bool probePoison = false;

void Put(const Wire& wire) {
  const char* at = reinterpret_cast<const char*>(&wire);
  size_t length = sizeof wire;
  while (length > 0) {
    ssize_t wrote = write(probeOut, at, length);
    if (wrote <= 0) _exit(3);
    at += wrote;
    length -= static_cast<size_t>(wrote);
  }
}

void Reference(const char* name, uint32_t value) {
  Wire wire{};
  wire.kind = kReference;
  std::snprintf(wire.name, sizeof wire.name, "%s", name);
  wire.record.tick = value;
  Put(wire);
}

void Send(bool present, bool withCrcs) {
  const ObjectCounters& counters = SCN_GetObjectCounters();
  Wire wire{};
  wire.kind = present ? kPresentRecord : kTickRecord;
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
  Put(wire);
}

uint32_t PaletteCrc(const uint8_t* palette) { return CRC_Compute(palette, kPaletteBytes); }

// At the first tick in graphics mode every asset is loaded and no scene
// has drawn yet.
void SendLoadedReferences() {
  Reference("fadePalette2", PaletteCrc(fadePalette2));
  Reference("picturePalette1", PaletteCrc(picturePalettes[1]));
  Reference("objectPalette", PaletteCrc(objectPalette));
  Reference("totemPalette", PaletteCrc(totemPalette));
  Reference("twirlPalette", PaletteCrc(twirlPalette));
  Reference("creditsPalette", PaletteCrc(creditsPalette));
  Reference("totemBackground", CRC_Compute(totemBackground, kFrameBytes));
  // The fade's working palette, computed on a copy that is put back.
  uint8_t saved[kPaletteBytes];
  std::memcpy(saved, introPalette, kPaletteBytes);
  SCN_ComputeFadePalette(0);
  Reference("fade-first", PaletteCrc(introPalette));
  SCN_ComputeFadePalette(100000);
  Reference("fade-last", PaletteCrc(introPalette));
  std::memcpy(introPalette, saved, kPaletteBytes);
  // The background fade-in's 101 steps, "fade-in-0" onward.
  static int fadeStep;
  fadeStep = 0;
  SCN_RunFadeInSteps([](const uint8_t* palette) {
    char name[32];
    std::snprintf(name, sizeof name, "fade-in-%d", fadeStep++);
    Reference(name, PaletteCrc(palette));
  });
  static const uint8_t kBlack[kPaletteBytes] = {};
  Reference("black", PaletteCrc(kBlack));
  for (int i = 0; i < 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "spriteWidth%d", i);
    Reference(name, static_cast<uint32_t>(spriteWidth[i]));
    std::snprintf(name, sizeof name, "spriteHeight%d", i);
    Reference(name, static_cast<uint32_t>(spriteHeight[i]));
  }
}

void ObserveTick(uint32_t) {
  if (!VGA_InGraphicsMode()) return;
  if (timelineStep > probeLastStep) _exit(0);
  static bool loadedSent = false, twirlSent = false;
  if (!loadedSent) SendLoadedReferences();
  loadedSent = true;
  if (!twirlSent && timelineStep >= kStepCreditsEntry) {
    Reference("twirl-background", CRC_Compute(twirlBackground, kFrameBytes));
    twirlSent = true;
  }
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
      if (wire.kind == kReference) {
        wire.name[sizeof wire.name - 1] = '\0';
        run.references[wire.name] = wire.record.tick;
      } else {
        (wire.kind == kPresentRecord ? run.presents : run.ticks).push_back(wire.record);
      }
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
