// The platform's front door: the options, the quit request and its hand-over
// to the show's thread, and the orderly restore at exit.
// Owns the quit state, the seek's arrival, the window of music that a
// headless run passes on, and the output files' failure report; draws
// nothing, plays nothing.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
}  // namespace

static struct {
  PlatformOptions options;
  std::atomic<int> quitCode{-1};  // -1: no quit requested
  std::atomic<bool> handlingQuit{false};
  std::atomic<QuitHandler> quitHandler{nullptr};
  std::atomic<bool> screenshotPending{false};
  std::mutex screenshotLock;  // the picture on screen when the viewer asked
  uint8_t screenshotPixels[kFrameBytes] = {};
  uint8_t screenshotDac[kPaletteBytes] = {};
  ScreenshotHandler screenshotHandler = nullptr;  // show's thread only
  TickObserver tickObserver = nullptr;            // show's thread only
  AudioObserver audioObserver = nullptr;          // show's thread only
  // Headless: the music samples [audioStart, audioEnd) go to the audio file
  // and the observer; a seek moves the start from kNever to its arrival.
  uint64_t audioStart = 0, audioEnd = 0;
  int wakePipe[2] = {-1, -1};
  bool atexitRegistered = false;
  bool initialised = false;
  std::mutex sdlLock;
  std::mutex failureLock;
  std::atomic<bool> outputFailed{false};
  OutputCloser outputCloser = nullptr;
  // What a signal sees of the outputs: files are open (until their close
  // has finished), and whether one of them is a video.
  std::atomic<bool> outputsOpen{false};
  std::atomic<bool> videoOpen{false};
  struct {
    ShowPoint from, to;
    StepReader step = nullptr;
    int lastStep = 0;
    bool arrived = false;  // the tick of `from` has come
    bool ended = false;    // the tick of `to` has come, or the range was found empty
    uint32_t liveAt = 0;   // the tick a window or page went on in real time
  } seek;
} plt;

static void WriteWake() {
  if (plt.wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(plt.wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

int PLT_SignalQuit(int code) {
  int expected = -1;
  if (!plt.quitCode.compare_exchange_strong(expected, code)) return expected;
  WriteWake();
  return -1;
}

static void ShutdownAtExit() { PLT_Shutdown(); }

void PLT_Init(const PlatformOptions& options) {
  if (plt.initialised) PLT_Shutdown();
  plt.options = options;
  plt.quitCode = -1;
  plt.handlingQuit = false;
  plt.quitHandler = nullptr;
  plt.screenshotPending = false;
  plt.screenshotHandler = nullptr;
  plt.tickObserver = nullptr;
  plt.audioObserver = nullptr;
  TIM_Reset(options.headless, options.seeking);
  plt.audioStart = options.seeking ? kNever : 0;
  plt.audioEnd = kNever;
  plt.outputFailed = false;
  plt.outputCloser = nullptr;
  plt.outputsOpen = options.headless && !options.audioOut.empty();
  plt.videoOpen = false;
  plt.seek = {};
  if (plt.wakePipe[0] < 0 && pipe2(plt.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    plt.wakePipe[0] = plt.wakePipe[1] = -1;
  }
  SND_SetDefaults();
  TCK_Reset();
  HLS_Reset(SND_Settings().rate);
  DSP_Reset();
  PAC_Reset();
  KBF_Reset();
  TRM_Save();
  SIG_Install();
  if (!plt.atexitRegistered) {
    std::atexit(ShutdownAtExit);
    plt.atexitRegistered = true;
  }
  plt.initialised = true;
  if (options.headless && !options.audioOut.empty()) {
    if (!WAV_Open(options.audioOut, SND_Settings().rate)) {
      PLT_OutputFailed(options.audioOut, errno);
    }
    if (plt.outputFailed) {  // not even its header could be written
      PLT_Shutdown();
      std::exit(1);
    }
  }
}

const PlatformOptions& PLT_Options() { return plt.options; }

void PLT_SetQuitHandler(QuitHandler handler) { plt.quitHandler = handler; }

void PLT_SetScreenshotHandler(ScreenshotHandler handler) { plt.screenshotHandler = handler; }

void PLT_RequestScreenshot(const uint8_t* pixels, const uint8_t* dac) {
  {
    std::lock_guard<std::mutex> guard(plt.screenshotLock);
    std::memcpy(plt.screenshotPixels, pixels, kFrameBytes);
    std::memcpy(plt.screenshotDac, dac, kPaletteBytes);
  }
  plt.screenshotPending = true;
  KBF_WakeReaders();
}

bool PLT_ScreenshotPending() { return plt.screenshotPending.load(); }

// The picture the window showed when the key came, not display memory as
// the show has left it since: that may be a tick half done (a new palette
// over the picture before it), which no viewer ever saw.
static void TakeScreenshot() {
  if (!plt.screenshotPending.exchange(false) || !plt.screenshotHandler) return;
  static uint8_t pixels[kFrameBytes];
  static uint8_t dac[kPaletteBytes];
  {
    std::lock_guard<std::mutex> guard(plt.screenshotLock);
    std::memcpy(pixels, plt.screenshotPixels, kFrameBytes);
    std::memcpy(dac, plt.screenshotDac, kPaletteBytes);
  }
  plt.screenshotHandler(pixels, dac);
}

void PLT_SetTickObserver(TickObserver observer) { plt.tickObserver = observer; }

void PLT_SetSeek(const ShowPoint& from, const ShowPoint& to, StepReader step, int lastStep) {
  plt.seek.from = from;
  plt.seek.to = to;
  plt.seek.step = step;
  plt.seek.lastStep = lastStep;
  plt.seek.arrived = !from.given();
  plt.seek.ended = false;
}

// A point is reached at its tick, or at the first tick of its scene.
static bool Reached(const ShowPoint& point, uint32_t tick) {
  if (point.step == 0) return tick >= point.tick;
  return plt.seek.step && plt.seek.step() >= point.step;
}

// The seek's arrival: headless, the audio file takes the music from here
// on; with a window, the show goes on in real time from here, the picture
// shown and the audio device playing from the same sample of the music.
static void FinishSeek(uint32_t tick) {
  if (plt.options.headless) {
    if (plt.audioStart == kNever) plt.audioStart = HLS_MusicSample();
  } else if (TIM_GoLive()) {
    plt.seek.liveAt = tick;
    WIN_Notify();
  }
}

uint32_t PLT_SeekArrival() { return plt.seek.liveAt; }

// Whether the tick just fired lies within the seek, moving the seek on.
static bool SeekTakesTick(uint32_t tick) {
  auto& seek = plt.seek;
  if (!seek.from.given() && !seek.to.given()) return true;
  if (!VGA_InGraphicsMode() || seek.ended) return false;
  if (!seek.arrived) {
    if (seek.to.given() && Reached(seek.to, tick)) {
      seek.ended = true;
      std::fprintf(stderr,
                   "demo: --to must come after --from (the show reaches --to at tick %u first)\n"
                   "Try 'demo --help'.\n",
                   tick);
      PLT_RequestQuit(2);
      return false;
    }
    if (!Reached(seek.from, tick)) return false;
    seek.arrived = true;
    FinishSeek(tick);
  }
  if (seek.to.given() && Reached(seek.to, tick)) {
    seek.ended = true;
    // The audio file and observer take no music from this tick on.
    if (plt.options.headless) plt.audioEnd = std::min(plt.audioEnd, HLS_MusicSample());
    PLT_RequestQuit(0);
    return false;
  }
  return true;
}

void PLT_NotifyTick(uint32_t tick) {
  if (SeekTakesTick(tick) && plt.tickObserver) plt.tickObserver(tick);
}

void PLT_SetAudioObserver(AudioObserver observer) {
  plt.audioObserver = observer;
  plt.videoOpen = observer != nullptr;  // only a video takes the music as it is rendered
}

bool PLT_HeadlessMusicTaken() { return !plt.options.audioOut.empty() || plt.audioObserver != nullptr; }

void PLT_NotifyAudio(const uint8_t* bytes, uint32_t length, uint64_t musicSample) {
  if (!plt.options.headless) return;
  // Only the part of the music within the seek's window goes on.
  uint64_t first = std::max(musicSample, plt.audioStart), end = std::min(musicSample + length / 4, plt.audioEnd);
  if (first >= end) return;
  bytes += (first - musicSample) * 4;
  length = static_cast<uint32_t>((end - first) * 4);
  WAV_Write(bytes, length);
  if (plt.audioObserver) {
    plt.audioObserver(reinterpret_cast<const int16_t*>(bytes), length / 4, HLS_MusicOrigin() + first);
  }
}

void PLT_RequestQuit(int exitCode) {
  int expected = -1;
  if (plt.quitCode.compare_exchange_strong(expected, exitCode)) {
    WriteWake();
    KBF_WakeReaders();
  }
}

bool PLT_QuitPending() { return plt.quitCode.load() >= 0; }

void PLT_TakeQuit() {
  TakeScreenshot();
  int code = plt.quitCode.load();
  if (code < 0) return;
  // The handler's own platform calls (stopping the music, closing the kit)
  // must not hand the quit over a second time.
  if (plt.handlingQuit.exchange(true)) return;
  QuitHandler handler = plt.quitHandler.load();
  if (handler) handler(code);
  PLT_Shutdown();
  std::exit(code);
}

int PLT_WakeDescriptor() { return plt.wakePipe[0]; }

std::mutex& PLT_SdlLock() { return plt.sdlLock; }

void PLT_WaitTick() {
  PLT_TakeQuit();
  TIM_WaitTick();
  PLT_TakeQuit();
}

uint64_t PLT_VirtualSample() { return HLS_Now(); }

int PLT_AudioRate() { return SND_Settings().rate; }

void PLT_OutputFailed(const std::string& path, int error) {
  std::lock_guard<std::mutex> guard(plt.failureLock);
  if (plt.outputFailed.exchange(true)) return;
  std::fprintf(stderr, "demo: cannot write %s: %s\n", path.c_str(), std::strerror(error));
  std::fflush(stderr);
  PLT_RequestQuit(1);
}

void PLT_SetOutputCloser(OutputCloser closer) {
  plt.outputCloser = closer;
  if (closer) plt.outputsOpen = true;
}

OutputsOpen PLT_OutputsOpenFromSignal() {
  if (!plt.outputsOpen.load()) return OutputsOpen::None;
  return plt.videoOpen.load() ? OutputsOpen::Video : OutputsOpen::Files;
}

bool PLT_CloseOutputs() {
  MIX_EndFeed();  // the audio goes out with its short fade before the files close
  OutputCloser closer = plt.outputCloser;
  plt.outputCloser = nullptr;
  if (closer) closer();
  WAV_Close();
  plt.outputsOpen = plt.videoOpen = false;
  // Only a show that ran to its end can have missed the point.
  bool recorded = true;
  if (plt.seek.from.given() && !plt.seek.arrived && plt.seek.step && plt.seek.step() == plt.seek.lastStep) {
    std::fprintf(stderr, "demo: the show ended before the point given to --from\n");
    plt.seek.arrived = true;  // said once
    recorded = false;
  }
  return recorded && !plt.outputFailed.load();
}

void PLT_Shutdown() {
  if (!plt.initialised) return;
  PLT_CloseOutputs();
  SND_Close();
  WIN_Close();
  TRM_Restore();
}
