// The platform's front door: the options, the quit request and its hand-over
// to the show's thread, the signal handlers and the orderly restore at exit.
// Owns the quit state; draws nothing, plays nothing.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

static struct {
  PlatformOptions options;
  std::atomic<int> quitCode{-1};  // -1: no quit requested
  std::atomic<bool> handlingQuit{false};
  std::atomic<QuitHandler> quitHandler{nullptr};
  std::atomic<bool> screenshotPending{false};
  ScreenshotHandler screenshotHandler = nullptr;  // show's thread only
  TickObserver tickObserver = nullptr;  // show's thread only
  AudioObserver audioObserver = nullptr;  // show's thread only
  int wakePipe[2] = {-1, -1};
  bool atexitRegistered = false;
  bool initialised = false;
  std::mutex sdlLock;
} plt;

static void WriteWake() {
  if (plt.wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(plt.wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

// A first signal asks the show to end at its next platform call; a second
// one, while that request is still pending, ends the process at once.
static void OnSignal(int signalNumber) {
  int code = signalNumber == SIGINT ? 130 : 143;
  int expected = -1;
  if (!plt.quitCode.compare_exchange_strong(expected, code)) {
    TRM_RestoreFromSignal();
    _exit(expected);
  }
  WriteWake();
}

static void InstallSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns and sees the request
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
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
  if (plt.wakePipe[0] < 0 && pipe2(plt.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    plt.wakePipe[0] = plt.wakePipe[1] = -1;
  }
  SND_SetDefaults();
  TCK_Reset();
  HLS_Reset(SND_Settings().rate);
  DSP_Reset();
  KBF_Reset();
  TRM_Save();
  InstallSignals();
  if (!plt.atexitRegistered) {
    std::atexit(ShutdownAtExit);
    plt.atexitRegistered = true;
  }
  plt.initialised = true;
  if (options.headless && !options.audioOut.empty() && !WAV_Open(options.audioOut, SND_Settings().rate)) {
    std::fprintf(stderr, "demo: cannot write %s: %s\n", options.audioOut.c_str(), std::strerror(errno));
    PLT_Shutdown();
    std::exit(1);
  }
}

const PlatformOptions& PLT_Options() { return plt.options; }

void PLT_SetQuitHandler(QuitHandler handler) { plt.quitHandler = handler; }

void PLT_SetScreenshotHandler(ScreenshotHandler handler) { plt.screenshotHandler = handler; }

void PLT_RequestScreenshot() {
  plt.screenshotPending = true;
  KBF_WakeReaders();
}

bool PLT_ScreenshotPending() { return plt.screenshotPending.load(); }

// The picture on screen is display memory and the DAC as the show's thread
// last left them: between its calls nothing else changes them.
static void TakeScreenshot() {
  if (!plt.screenshotPending.exchange(false) || !plt.screenshotHandler) return;
  static uint8_t pixels[kFrameBytes];
  static uint8_t dac[kPaletteBytes];
  DSP_Snapshot(pixels, dac);
  plt.screenshotHandler(pixels, dac);
}

void PLT_SetTickObserver(TickObserver observer) { plt.tickObserver = observer; }

void PLT_NotifyTick(uint32_t tick) {
  if (plt.tickObserver) plt.tickObserver(tick);
}

void PLT_SetAudioObserver(AudioObserver observer) { plt.audioObserver = observer; }

void PLT_NotifyAudio(const uint8_t* bytes, uint32_t length, uint64_t musicSample) {
  if (!plt.audioObserver || !plt.options.headless) return;
  plt.audioObserver(reinterpret_cast<const int16_t*>(bytes), length / 4, HLS_MusicOrigin() + musicSample);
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
  if (plt.options.headless) {
    HLS_WaitTick();
  } else {
    TCK_WaitNext();
  }
  PLT_TakeQuit();
}

uint64_t PLT_VirtualSample() { return HLS_Now(); }

void PLT_Shutdown() {
  if (!plt.initialised) return;
  SND_Close();
  WIN_Close();
  TRM_Restore();
}
