// The sound kit's half in the page, on Web Audio: settings and the page's
// audio output (an AudioWorklet fed with rendered blocks) as the kit's output
// (sound_kit.cpp plays the module over it).  Owns the output's feed; never
// touches the display.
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
constexpr int kBlockSamples = 4096;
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
  bool feeding = false;    // the output is playing the music: blocks go to it as it plays
  uint64_t delivered = 0;  // samples handed to the page's output since it started playing
  uint64_t liveFrom = 0;   // the music's sample that the output's first sample plays
  int bytesPerSample = 4;
  bool stereo = true, bits16 = true;  // the format the mixer renders in
  uint8_t block[kBlockSamples * 4];
  float left[kBlockSamples], right[kBlockSamples];
} snd;

SndSettings& SND_Settings() { return snd.settings; }

int64_t SND_SteadyNs() { return static_cast<int64_t>(WEB_NowMs() * 1e6); }

bool SND_StartAudio() { return web_audio_rate() > 0; }

static void Describe(const char* name, const char* card) {
  snd.cardNames[0] = card;
  snd.info = {name, 1, snd.cardNames, 0, 0, 0};
}

static const SndOutput* PageOutput();

int32_t SND_SetDefaults() {
  snd.settings = SndSettings{};
  SND_SetOutput(PageOutput());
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
    // Headless, the music goes to the files that record it, if any.
    if (const char* recorder = SND_HeadlessRecorder()) Describe("Recorder", recorder);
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
  const bool stereo = snd.stereo, bits16 = snd.bits16;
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
  if (!snd.feeding) return;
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

// --- the page's output as the kit's ---

static bool WallClock() { return snd.wallClock; }

static void Prepare(const MixFormat& format) {
  snd.stereo = format.stereo;
  snd.bits16 = format.bits16;
  snd.bytesPerSample = (format.stereo ? 2 : 1) * (format.bits16 ? 2 : 1);
  snd.delivered = 0;
  snd.liveFrom = 0;
  web_music_started();  // on either clock: the show got past its start-up
}

static void Start() {
  snd.feeding = snd.output;
  WEB_FeedAudio();
}

static uint64_t Heard() {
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

// The browser clock counts on from the virtual clock's count, and the
// output plays on from the sample the virtual clock stands at.
static void GoLive(uint64_t sample) {
  snd.liveFrom = sample;
  snd.delivered = 0;
  MIX_GoLive(snd.liveFrom, snd.wallClock);
  snd.feeding = snd.output;
  WEB_FeedAudio();
}

static void Stop() {
  snd.feeding = false;
  if (snd.output) web_audio_stop();
  MIX_Stop();
}

static void Close() {
  snd.feeding = false;
  if (snd.output) web_audio_stop();
  snd.output = false;
}

static const SndOutput kPageOutput = {WallClock, Prepare, Start, Heard, TimeOf, GoLive, Stop, Close};

static const SndOutput* PageOutput() { return &kPageOutput; }
