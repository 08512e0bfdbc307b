// The in-process show probe: a forked child runs the show and writes its
// records into a file, so that the show's own exit ends only the child.
#include "scenes/show_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/transform.h"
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

// Runs the show in a process of its own and turns what happened into records. RunShowProbe sends a
// Request through a pipe to a server forked before the tests; the server forks a worker, which
// installs the observers and starts the show. The observers write fixed-size Wire structs to a
// file. When the worker's status comes back, RunShowProbe reads that file and sorts the structs
// into ticks, presents and named references. KitProbe keeps one run per pace for all its callers.
enum Kind : uint8_t { kTickRecord, kPresentRecord, kReference };

// Written and read back as raw memory by the same program, so the layout needs no encoding. Only
// references fill the name, and their value travels in record.tick.
struct Wire {
  uint8_t kind;
  char name[31];
  ProbeRecord record;
};

// The observers are plain functions without a context argument, so the worker's settings reach
// them through these globals. They are set after the fork and keep their defaults in the test
// process.
int probeOut = -1;
int probeLastStep = kStepEnd;
bool probePoison = false;

// A write may take only part of the struct, and a gap would shift every later record, so the rest
// is sent until none is left. On failure the exit code 3 makes the run count as not ok.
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
                 {lightAngle[0], lightAngle[1], lightAngle[2]},
                 currentSlot,
                 textureIndex,
                 0,
                 0};
  // Present records skip this, so their two checksums stay 0 and say nothing about the picture.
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
  Reference("introPalette", PaletteCrc(introPalette));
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
  // The lambda captures nothing, so its counter is static and is reset here before the steps are
  // numbered.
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
  // This is the normal end of a shortened run. With a last step of 5, ticks of step 5 are recorded
  // and the first tick that sees step 6 exits, with the code 0 that RunShowProbe expects.
  if (timelineStep > probeLastStep) _exit(0);
  static bool loadedSent = false, twirlSent = false;
  if (!loadedSent) SendLoadedReferences();
  loadedSent = true;
  // Sent once, on the first recorded tick at or past this step; a run that ends earlier has no
  // such reference.
  if (!twirlSent && timelineStep >= kStepCreditsEntry) {
    Reference("twirl-background", CRC_Compute(twirlBackground, kFrameBytes));
    twirlSent = true;
  }
  Send(false, true);
  // Comes after Send, so the checksum covers the show's own picture. Pixels the next picture
  // leaves undrawn then show up in its checksum. The pattern moves with the clock: pixel 1 at
  // frame count 10 gets 131 + 10 = 141.
  if (probePoison) {
    for (int i = 0; i < kFrameBytes; ++i) screenBase[i] = static_cast<uint8_t>(i * 131 + frameCount.load());
  }
}

void ObservePresent(uint32_t) { Send(true, false); }

[[noreturn]] void RunChild(const std::string& data, Pace pace, int lastStep, bool poison) {
  alarm(120);  // a show that no longer ends fails the probe instead of hanging it
  int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
  // The output file was opened before this, so changing directory cannot redirect a relative
  // output path.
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

// The runs are made by a process forked before the first test, so that
// each starts from the program's state as it was loaded, whatever the tests
// before it changed in this process.  It forks one worker per run, which
// writes the records to a file, and answers with the worker's status.
struct Request {
  // Crosses the pipe as raw bytes, hence arrays instead of strings. With 4-byte ints it takes 12 +
  // 2048 = 2060 bytes, below Linux's 4096-byte limit for atomic pipe writes.
  int pace, lastStep, poison;
  char data[1024], out[1024];
};

// Each process holds the opposite ends: the server reads requests and writes answers, the test
// process the reverse. They stay -1 if the pipes could not be made, and RunShowProbe then returns
// a run that is not ok.
int requests = -1, answers = -1;

[[noreturn]] void ServeRuns() {
  Request request;
  // Ends when the test process is gone and its end of the pipe is closed, as read then returns 0.
  while (read(requests, &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
    // Stays -1 if fork fails. Its low seven bits are 127, not 0, so WIFEXITED is false and the run
    // is not ok.
    int status = -1;
    pid_t worker = fork();
    if (worker == 0) {
      probeOut = open(request.out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (probeOut < 0) _exit(2);
      RunChild(request.data, static_cast<Pace>(request.pace), request.lastStep, request.poison != 0);
    }
    if (worker > 0) waitpid(worker, &status, 0);
    if (write(answers, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) _exit(1);
  }
  _exit(0);
}

class ProbeServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int toServer[2], fromServer[2];
    if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0) return;
    pid_t server = fork();
    if (server == 0) {
      // If the server kept this write end open, its own read would never see the end of the pipe.
      close(toServer[1]);
      close(fromServer[0]);
      requests = toServer[0];
      answers = fromServer[1];
      ServeRuns();
    }
    close(toServer[0]);
    close(fromServer[1]);
    requests = toServer[1];
    answers = fromServer[0];
  }
};

// The variable exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const probeServer = ::testing::AddGlobalTestEnvironment(new ProbeServer);

}  // namespace

ProbeRun RunShowProbe(const std::string& data, Pace pace, int lastStep, bool poison) {
  ProbeRun run;
  test::ScratchDir scratch;
  const std::string out = scratch.file("probe.bin");
  Request request{};
  request.pace = static_cast<int>(pace);
  request.lastStep = lastStep;
  request.poison = poison;
  // Refuses paths over 1023 characters, which snprintf would cut short and so point elsewhere.
  if (data.size() >= sizeof request.data || out.size() >= sizeof request.out) return run;
  std::snprintf(request.data, sizeof request.data, "%s", data.c_str());
  std::snprintf(request.out, sizeof request.out, "%s", out.c_str());
  int status = -1;
  // The read blocks until the worker has ended, so the file is no longer being written when it is
  // opened below.
  if (requests < 0 || write(requests, &request, sizeof request) != static_cast<ssize_t>(sizeof request) ||
      read(answers, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
    return run;
  }
  const std::vector<uint8_t> bytes = test::ReadFile(out);
  Wire wire;
  // Ignores an incomplete struct at the end, as a worker killed in mid-write can leave.
  for (size_t at = 0; at + sizeof wire <= bytes.size(); at += sizeof wire) {
    std::memcpy(&wire, bytes.data() + at, sizeof wire);
    if (wire.kind == kReference) {
      wire.name[sizeof wire.name - 1] = '\0';
      run.references[wire.name] = wire.record.tick;
    } else {
      (wire.kind == kPresentRecord ? run.presents : run.ticks).push_back(wire.record);
    }
  }
  // Records read from a failed run are still returned, so callers must look at ok first.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !run.ticks.empty();
  return run;
}

// The lock is held during the run, so callers wait instead of starting a second one. Map nodes do
// not move, which keeps returned references valid when another pace is added. A failed run is kept
// too and not repeated.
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
