// The sound kit's SDL half: settings, the set-up's device list, and the
// audio device as the kit's output (sound_kit.cpp plays the module over
// it).  Owns the device; never touches the display.
#include "platform/sound.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sound_module.h"
#include "platform/types.h"

namespace {
constexpr int32_t kRefreshPeriodUs = 1000000 / kRefreshesPerSecond;
constexpr char kNoSound[] = "No Sound";
}  // namespace

static struct {
  SndSettings settings;
  bool audioStarted = false;
  SDL_AudioDeviceID device = 0;
  bool wallClock = true;  // No Sound: the music keeps time by the steady clock
  std::string deviceName = kNoSound;
  std::string driverName = kNoSound;
  const char* cardNames[1] = {kNoSound};
  SndDeviceInfo info = {kNoSound, 1, nullptr, 0, 0, 0};
} snd;

SndSettings& SND_Settings() { return snd.settings; }

int64_t SND_SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// While the audio library looks for devices, the sound servers' and ALSA's
// own libraries print their failed probes ("ALSA lib pcm.c: Unknown PCM
// default") on the error stream; the show says in one line of its own what
// it chose.  Standard error is set aside for the probe's length: no other
// thread writes there during start-up.
namespace {
class QuietProbe {
 public:
  QuietProbe() {
    std::fflush(stderr);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    saved_ = null >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietProbe() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietProbe(const QuietProbe&) = delete;
  QuietProbe& operator=(const QuietProbe&) = delete;

 private:
  int saved_ = -1;
};
}  // namespace

// ALSA also reports from the audio library's device-watching thread, later
// in the run: its library takes a handler that drops the reports.  Loaded
// here only if installed; the audio library then finds it already loaded.
static void DropAlsaReport(const char*, int, const char*, int, const char*, ...) {}

static void SilenceAlsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(ErrorHandler);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(DropAlsaReport);
}

bool SND_StartAudio() {
  if (snd.audioStarted) return true;
  std::lock_guard<std::mutex> guard(PLT_SdlLock());
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SilenceAlsa();
  QuietProbe quiet;
  snd.audioStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return snd.audioStarted;
}

// Closing the device touches SDL's event queue, which the window thread may
// be tearing down at the same moment: both hold the SDL lock.
static void StopAudio() {
  std::lock_guard<std::mutex> guard(PLT_SdlLock());
  if (snd.device) SDL_CloseAudioDevice(snd.device);
  snd.device = 0;
  if (snd.audioStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    snd.audioStarted = false;
  }
}

static void PullAudio(void*, Uint8* stream, int length) { MIX_Pull(stream, length); }

static void DescribeDevice(const std::string& name, const std::string& driver) {
  snd.deviceName = name;
  snd.driverName = driver;
  snd.cardNames[0] = snd.driverName.c_str();
  snd.info = {snd.deviceName.c_str(), 1, snd.cardNames, 0, 0, 0};
}

// --- the SDL audio device as the kit's output ---

static bool WallClock() { return snd.wallClock; }

static void Prepare(const MixFormat&) {}

static void Start() {
  if (snd.device) SDL_PauseAudioDevice(snd.device, 0);
}

static uint64_t Heard() {
  uint64_t sample = MIX_HeardSample();
  if (snd.wallClock) MIX_RenderTo(sample);
  return sample;
}

static int64_t TimeOf(uint64_t sample, uint64_t) { return MIX_DeviceTimeOf(sample); }

static void GoLive(uint64_t sample) {
  if (snd.device) SDL_LockAudioDevice(snd.device);
  MIX_GoLive(sample, snd.wallClock);
  if (snd.device) {
    SDL_UnlockAudioDevice(snd.device);
    SDL_PauseAudioDevice(snd.device, 0);
  }
}

static void Stop() {
  if (snd.device) {
    // Let the device play the short fade-out before it is paused (a bounded
    // wait: a device that stopped pulling is paused all the same).
    MIX_BeginFadeOut();
    for (int waited = 0; waited < 250 && !MIX_FadeOutPlayed(); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_PauseAudioDevice(snd.device, 1);
    SDL_LockAudioDevice(snd.device);  // the pull is not running while the mixer lets go
    MIX_Stop();
    SDL_UnlockAudioDevice(snd.device);
  } else {
    MIX_Stop();
  }
}

static const SndOutput kSdlOutput = {WallClock, Prepare, Start, Heard, TimeOf, GoLive, Stop, StopAudio};

int32_t SND_SetDefaults() {
  snd.settings = SndSettings{};
  SND_SetOutput(&kSdlOutput);
  SND_SetErrorHandler(nullptr);
  return kSndOk;
}

int32_t SND_MeasureRefresh(int32_t* refreshPeriod) {
  if (refreshPeriod) *refreshPeriod = kRefreshPeriodUs;
  return kSndOk;
}

// The device's block: about 23 ms of audio, a power of two in samples.
static Uint16 BlockSamples(int rate) {
  Uint16 samples = 256;
  while (samples < 4096 && samples * 43 < rate) samples = static_cast<Uint16>(samples * 2);
  return samples;
}

// Opens the chosen output; false when it cannot be opened.
static bool OpenDevice(const char* name) {
  if (!SND_StartAudio()) return false;
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = snd.settings.rate;
  want.format = snd.settings.bits16 ? AUDIO_S16SYS : AUDIO_S8;
  want.channels = static_cast<Uint8>(snd.settings.stereo ? 2 : 1);
  want.samples = BlockSamples(snd.settings.rate);
  want.callback = PullAudio;
  {
    QuietProbe quiet;
    snd.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  }
  if (!snd.device) return false;
  MIX_SetDeviceBuffer(have.samples);
  return true;
}

static std::string DefaultOutputName() {
  char* name = nullptr;
  SDL_AudioSpec format;
  if (SDL_GetDefaultAudioInfo(&name, &format, 0) == 0 && name) {
    std::string copy = name;
    SDL_free(name);
    return copy;
  }
  const char* first = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
  return first ? first : "Default audio output";
}

int32_t SND_Init() {
  if (snd.device) {
    std::lock_guard<std::mutex> guard(PLT_SdlLock());
    SDL_CloseAudioDevice(snd.device);
  }
  snd.device = 0;
  snd.wallClock = true;
  DescribeDevice(kNoSound, kNoSound);
  const SndSettings& settings = snd.settings;
  if (PLT_Options().headless) {
    // Headless, the music goes to the files that record it, if any.
    if (const char* recorder = SND_HeadlessRecorder()) DescribeDevice("Recorder", recorder);
    return kSndOk;
  }
  if (settings.device == SndDevice::None) return kSndOk;
  if (settings.device == SndDevice::Named) {
    if (!OpenDevice(settings.deviceName.c_str())) SND_ReportError(kSndDeviceFailure);
    DescribeDevice(settings.deviceName, SDL_GetCurrentAudioDriver());
  } else if (OpenDevice(nullptr)) {
    DescribeDevice(DefaultOutputName(), SDL_GetCurrentAudioDriver());
  } else {
    // Auto-detect found nothing: play silently, and say why.
    const char* reason = SDL_GetError();
    std::fprintf(stderr, "demo: no audio output could be opened (%s): playing without sound\n",
                 reason && *reason ? reason : "no audio driver works here");
    StopAudio();
    return kSndOk;
  }
  snd.wallClock = false;
  return kSndOk;
}

const SndDeviceInfo& SND_DeviceInfo() {
  if (!snd.info.cardNames) DescribeDevice(kNoSound, kNoSound);
  return snd.info;
}
