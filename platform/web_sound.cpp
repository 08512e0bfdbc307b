// The sound kit in the page, on libxmp and Web Audio: settings, the page's
// audio output (an AudioWorklet fed from a ring of rendered blocks),
// playback and the play position of the row being heard (the module's
// reading, the tick's start and the error report are sound_kit.cpp's).
// Owns the output's feed; never touches the display.
#include <emscripten.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/sound_module.h"
#include "platform/types.h"
#include "platform/web.h"

namespace {
constexpr int32_t kRefreshPeriodUs = 1000000 / kRefreshesPerSecond;
constexpr char kNoSound[] = "No Sound";
constexpr char kWebAudio[] = "Web Audio";
constexpr char kWorklet[] = "AudioWorklet";
// The page's output is kept this far ahead of the ear: it covers the
// longest stretch the show computes without waiting.
constexpr double kLeadSeconds = 0.25;
constexpr int kBlockSamples = 1024;
}  // namespace

// The page's audio output, set up by the page's start button.  All in the
// page's script: whether an output runs, the sample being heard now
// (latency-compensated from the output's timestamp), handing it a block of
// rendered bytes, and stopping it.
EM_JS(int, web_audio_rate, (), { return Module.web && Module.web.audio ? Module.web.audio.rate() : 0; });
EM_JS(double, web_audio_heard, (), { return Module.web.audio.heard(); });
// One block of samples as the output plays them, two channels of floats.
EM_JS(void, web_audio_post, (const float* left, const float* right, int samples), {
  Module.web.audio.post(HEAPF32.subarray(left >> 2, (left >> 2) + samples),
                        HEAPF32.subarray(right >> 2, (right >> 2) + samples));
});
// The music has started: the show got past its start-up.
EM_JS(void, web_music_started, (), {
  if (Module.web && Module.web.musicStarted) Module.web.musicStarted();
});
EM_JS(void, web_audio_stop, (), {
  if (Module.web && Module.web.audio) Module.web.audio.stop();
});

static struct {
  SndSettings settings;
  bool output = false;    // the page's audio output is ours
  bool wallClock = true;  // No Sound: the music keeps time by the steady clock
  const char* cardNames[1] = {kNoSound};
  SndDeviceInfo info = {kNoSound, 1, cardNames, 0, 0, 0};
  SndModule* playing = nullptr;
  SndPlayInfo last = {0, 0, 0};
  uint64_t delivered = 0;  // samples handed to the page's output since it started playing
  uint64_t liveFrom = 0;   // the music's sample that the output's first sample plays
  int bytesPerSample = 4;
  uint8_t block[kBlockSamples * 4];
  float left[kBlockSamples], right[kBlockSamples];
  uint32_t lengthMs = 0;  // the playing module's length, as the player estimates it
} snd;

SndSettings& SND_Settings() { return snd.settings; }

int64_t SND_SteadyNs() { return static_cast<int64_t>(WEB_NowMs() * 1e6); }

bool SND_StartAudio() { return web_audio_rate() > 0; }

static void Describe(const char* name, const char* card) {
  snd.cardNames[0] = card;
  snd.info = {name, 1, snd.cardNames, 0, 0, 0};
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

// The page's output runs at the rate its audio context was opened with; the
// set-up form asked for that rate, and the music is rendered at it.
int32_t SND_Init() {
  snd.output = false;
  snd.wallClock = true;
  Describe(kNoSound, kNoSound);
  if (PLT_Options().headless) {
    // Headless, the music goes to the file that records it, if any, as natively.
    if (!PLT_Options().audioOut.empty()) Describe("Recorder", "WAV file");
    return kSndOk;
  }
  if (snd.settings.device == SndDevice::None) return kSndOk;
  int rate = web_audio_rate();
  if (rate <= 0) {
    if (snd.settings.device == SndDevice::Named) SND_ReportError(kSndDeviceFailure);
    // Auto-detect found nothing: play silently, and say why.
    std::fputs("demo: no audio output could be opened (the page has no audio output): playing without sound\n", stderr);
    return kSndOk;
  }
  snd.settings.rate = rate;
  snd.output = true;
  snd.wallClock = false;
  Describe(kWebAudio, kWorklet);
  return kSndOk;
}

const SndDeviceInfo& SND_DeviceInfo() { return snd.info; }

// The block's signed samples as the output's floats, -1 up to 1 (mono on both channels).
static void ToFloats() {
  const bool stereo = snd.settings.stereo, bits16 = snd.settings.bits16;
  const int channels = stereo ? 2 : 1;
  for (int i = 0; i < kBlockSamples; ++i) {
    float l, r;
    if (bits16) {
      int16_t frame[2];
      std::memcpy(frame, snd.block + i * channels * 2, sizeof(int16_t) * static_cast<size_t>(channels));
      l = static_cast<float>(frame[0]) / 32768.0f;
      r = stereo ? static_cast<float>(frame[1]) / 32768.0f : l;
    } else {
      const int8_t* frame = reinterpret_cast<const int8_t*>(snd.block + i * channels);
      l = static_cast<float>(frame[0]) / 128.0f;
      r = stereo ? static_cast<float>(frame[1]) / 128.0f : l;
    }
    snd.left[i] = l;
    snd.right[i] = r;
  }
}

void WEB_FeedAudio() {
  if (!snd.output || !snd.playing || PLT_Virtual()) return;
  const uint64_t rate = static_cast<uint64_t>(snd.settings.rate);
  const double heard = web_audio_heard();
  const uint64_t wanted = static_cast<uint64_t>(heard > 0 ? heard : 0) + static_cast<uint64_t>(kLeadSeconds * rate);
  while (snd.delivered < wanted) {
    int length = kBlockSamples * snd.bytesPerSample;
    MIX_Pull(snd.block, length);
    ToFloats();
    web_audio_post(snd.left, snd.right, kBlockSamples);
    snd.delivered += kBlockSamples;
  }
}

int32_t SND_PlayModule(SndModule* module, int) {
  if (!module) SND_ReportError(kSndNotPlaying);
  if (snd.playing) SND_StopModule(snd.playing);
  bool headless = PLT_Options().headless;
  MixFormat format{snd.settings.rate, headless || snd.settings.stereo, headless || snd.settings.bits16};
  int flags = (format.bits16 ? 0 : XMP_FORMAT_8BIT) | (format.stereo ? 0 : XMP_FORMAT_MONO);
  if (xmp_start_player(module->context, format.rate, flags) != 0) SND_ReportError(kSndDeviceFailure);
  bool virtualClock = PLT_Virtual();
  MIX_Start(module->context, format, headless, !virtualClock && snd.wallClock, !headless && virtualClock);
  snd.playing = module;
  web_music_started();
  snd.last = {0, 0, 0};
  struct xmp_frame_info info;
  xmp_get_frame_info(module->context, &info);
  snd.lengthMs = static_cast<uint32_t>(std::max(0, info.total_time));
  snd.bytesPerSample = (format.stereo ? 2 : 1) * (format.bits16 ? 2 : 1);
  snd.delivered = 0;
  snd.liveFrom = 0;
  if (virtualClock) {
    HLS_StartMusic();
  } else {
    WEB_FeedAudio();
  }
  return kSndOk;
}

// The seek has arrived: the browser clock counts on from the virtual
// clock's count, and the output plays on from the sample the virtual clock
// stands at.
void SND_GoLive() {
  if (TCK_Started()) TCK_StartThread();
  if (!snd.playing) return;
  snd.liveFrom = HLS_MusicSample();
  snd.delivered = 0;
  MIX_GoLive(snd.liveFrom, snd.wallClock);
  WEB_FeedAudio();
}

// The sample being heard now, on whichever clock the music keeps.
static uint64_t HeardNow() {
  if (PLT_Virtual()) {
    uint64_t sample = HLS_MusicSample();
    MIX_RenderTo(sample);
    return sample;
  }
  if (snd.output) {
    double heard = web_audio_heard();
    return snd.liveFrom + (heard > 0 ? static_cast<uint64_t>(heard) : 0);
  }
  uint64_t sample = MIX_HeardSample();
  MIX_RenderTo(sample);
  return sample;
}

// The steady-clock time at which the output plays `sample`.
static int64_t TimeOf(uint64_t sample, uint64_t heard) {
  int64_t now = SND_SteadyNs();
  if (sample <= heard) return now;
  return now + static_cast<int64_t>((sample - heard) * 1000000 / static_cast<uint64_t>(snd.settings.rate)) * 1000;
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
    uint64_t heard = snd.playing ? HeardNow() : 0;
    if (snd.playing && MIX_NextRowStart(heard, snd.wallClock, &rowStart)) deadline = TimeOf(rowStart, heard);
    TCK_WaitNext(deadline);
  }
  PLT_TakeQuit();
}

int32_t SND_GetPlayInfo(SndPlayInfo* info) {
  PLT_TakeQuit();
  if (!PLT_Virtual()) WEB_CatchUpTicks();
  if (snd.playing) MIX_PositionAt(HeardNow(), &snd.last);
  if (info) *info = snd.last;
  return kSndOk;
}

int32_t SND_StopModule(SndModule* module) {
  if (!module || module != snd.playing) return kSndOk;
  if (snd.output) web_audio_stop();
  MIX_Stop();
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
  if (snd.output) web_audio_stop();
  snd.output = false;
  WAV_Close();
  snd.last = {0, 0, 0};
  return kSndOk;
}

uint32_t SND_ModuleLengthMs() { return snd.lengthMs; }
