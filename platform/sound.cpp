// The sound kit on libxmp and SDL audio: settings, the audio device,
// playback and the play position of the row being heard (the module's
// reading, the tick's start and the error report are sound_kit.cpp's).
// Owns the device and the playing module's hand-over to the mixer; never
// touches the display.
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
  SndModule* playing = nullptr;
  SndPlayInfo last = {0, 0, 0};
  uint32_t lengthMs = 0;  // the playing module's length, as the player estimates it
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

int32_t SND_SetDefaults() {
  snd.settings = SndSettings{};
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
    bool toFile = !PLT_Options().audioOut.empty(), toVideo = PLT_HeadlessMusicTaken() && !toFile;
    if (toFile || toVideo) DescribeDevice("Recorder", toFile ? "WAV file" : "Video file");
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

int32_t SND_PlayModule(SndModule* module, int) {
  if (!module) SND_ReportError(kSndNotPlaying);
  if (snd.playing) SND_StopModule(snd.playing);
  bool headless = PLT_Options().headless;
  MixFormat format{snd.settings.rate, headless || snd.settings.stereo, headless || snd.settings.bits16};
  int flags = (format.bits16 ? 0 : XMP_FORMAT_8BIT) | (format.stereo ? 0 : XMP_FORMAT_MONO);
  if (xmp_start_player(module->context, format.rate, flags) != 0) SND_ReportError(kSndDeviceFailure);
  // Headless with neither an audio file nor an audio observer, the samples
  // go nowhere: at volume 0 the player skips mixing its voices, while the
  // positions, rows and frame lengths that the clock follows stay the same.
  // Otherwise the player's own default, 100.
  const bool unheard = headless && !PLT_HeadlessMusicTaken();
  xmp_set_player(module->context, XMP_PLAYER_VOLUME, unheard ? 0 : 100);
  bool virtualClock = PLT_Virtual();
  MIX_Start(module->context, format, headless, !virtualClock && snd.wallClock, !headless && virtualClock);
  snd.playing = module;
  snd.last = {0, 0, 0};
  struct xmp_frame_info info;
  xmp_get_frame_info(module->context, &info);
  snd.lengthMs = static_cast<uint32_t>(std::max(0, info.total_time));
  if (virtualClock) {
    HLS_StartMusic();
  } else if (snd.device) {
    SDL_PauseAudioDevice(snd.device, 0);
  }
  return kSndOk;
}

// The seek has arrived: the tick thread counts on from the virtual clock's
// count, and the music plays on from the sample the virtual clock stands at.
void SND_GoLive() {
  if (TCK_Started()) TCK_StartThread();
  if (!snd.playing) return;
  if (snd.device) SDL_LockAudioDevice(snd.device);
  MIX_GoLive(HLS_MusicSample(), snd.wallClock);
  if (snd.device) {
    SDL_UnlockAudioDevice(snd.device);
    SDL_PauseAudioDevice(snd.device, 0);
  }
}

// The sample being heard now, on whichever clock the music keeps.
static uint64_t HeardNow() {
  if (PLT_Virtual()) {
    uint64_t sample = HLS_MusicSample();
    MIX_RenderTo(sample);
    return sample;
  }
  uint64_t sample = MIX_HeardSample();
  if (snd.wallClock) MIX_RenderTo(sample);
  return sample;
}

// The wait for a sync point between two polls: it sleeps until the next
// tick or the next row start, whichever comes first, so a waiting scene
// sees every row and every tick as a spinning poll would, without spinning.
void SND_WaitForChange() {
  PLT_TakeQuit();
  if (PLT_Virtual()) {
    if (snd.playing) {
      HLS_WaitRowStart();
    } else {
      HLS_WaitTick();
    }
  } else {
    int64_t deadline = 0;
    uint64_t rowStart = 0;
    if (snd.playing && MIX_NextRowStart(HeardNow(), snd.wallClock, &rowStart)) {
      deadline = MIX_DeviceTimeOf(rowStart);
    }
    TCK_WaitNext(deadline);
  }
  PLT_TakeQuit();
}

int32_t SND_GetPlayInfo(SndPlayInfo* info) {
  PLT_TakeQuit();
  if (snd.playing) MIX_PositionAt(HeardNow(), &snd.last);
  if (info) *info = snd.last;
  return kSndOk;
}

int32_t SND_StopModule(SndModule* module) {
  if (!module || module != snd.playing) return kSndOk;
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
  xmp_end_player(module->context);
  snd.playing = nullptr;
  snd.lengthMs = 0;
  return kSndOk;
}

int32_t SND_FreeModule(SndModule* module) {
  if (!module) return kSndOk;
  SND_StopModule(module);
  xmp_release_module(module->context);
  xmp_free_context(module->context);
  delete module;
  return kSndOk;
}

int32_t SND_Close() {
  TCK_Stop();
  if (snd.playing) SND_StopModule(snd.playing);
  StopAudio();
  WAV_Close();
  snd.last = {0, 0, 0};
  return kSndOk;
}

uint32_t SND_ModuleLengthMs() { return snd.lengthMs; }
