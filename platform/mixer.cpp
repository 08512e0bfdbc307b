// The music renderer between libxmp and the ears: renders xmp frames on
// demand, remembers where each rendered frame starts and which row it
// plays, and tells which sample is being heard.  Owns the frame ring and the
// audio device's pull state; the module itself belongs to the sound kit.
#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/backend.h"

namespace {
struct FrameRecord {
  uint64_t start;  // first sample, counted from the music's start
  uint32_t length;
  int32_t pos, pattern, row, frame;
};
constexpr uint64_t kRingSize = 512;
constexpr int kLookAheadFrames = 8192;  // row starts searched for before giving up
constexpr int kSilentFrameSamples = 960;
// Rendered audio kept for the audio file, which takes it as the clock passes,
// and for the replay at the end of a seek: far more than the rendering ever
// runs ahead of the clock (one row of the music).
constexpr uint64_t kHistorySamples = uint64_t{1} << 20;
// When the music is stopped its sound falls to silence over 5 ms (at
// 44.1 kHz) instead of breaking off, which would click.
constexpr int kFadeOutSamples = 220;
}  // namespace

static struct {
  std::mutex lock;
  xmp_context ctx = nullptr;
  bool running = false;
  bool ended = false;
  bool feed = false;  // headless: the music goes on as the clock passes it
  bool wallClock = false;
  MixFormat format{44100, true, true};
  int bytesPerSample = 4;
  FrameRecord ring[kRingSize];
  uint64_t frames = 0;                    // frames rendered in all
  uint64_t rendered = 0;                  // samples rendered in all
  const uint8_t* pendingBytes = nullptr;  // the rest of the newest frame not yet pulled
  int pendingLength = 0;
  uint64_t delivered = 0;        // samples handed to the device before its last pull
  uint64_t origin = 0;           // the sample the device or the steady clock began to play at
  std::vector<uint8_t> history;  // the last kHistorySamples rendered, by sample number
  uint64_t fedUpTo = 0;          // the music has gone to PLT_NotifyAudio up to here
  bool replaying = false;        // after a seek, the device first takes the history
  uint64_t replay = 0;           // from this sample on
  int64_t lastPullNs = 0;
  int64_t startNs = 0;
  int deviceBuffer = 0;
  bool fading = false;
  int fadePosition = 0;  // sample frames of the fade pulled so far
  uint64_t pullsAfterFade = 0;
  alignas(4) uint8_t silence[kSilentFrameSamples * 4] = {};
} mix;

// Scales `frames` sample frames in place along the fade-out, from fade
// position `position` on; past the fade's end they become silence (signed
// samples: 0 is silence).
static void FadeOut(uint8_t* bytes, int frames, int position) {
  int channels = mix.format.stereo ? 2 : 1;
  for (int f = 0; f < frames; ++f) {
    int remaining = std::max(0, kFadeOutSamples - (position + f));
    for (int c = 0; c < channels; ++c) {
      if (mix.format.bits16) {
        int16_t v;
        std::memcpy(&v, bytes, 2);
        v = static_cast<int16_t>(v * remaining / kFadeOutSamples);
        std::memcpy(bytes, &v, 2);
        bytes += 2;
      } else {
        int8_t v = static_cast<int8_t>(*bytes);
        *bytes++ = static_cast<uint8_t>(static_cast<int8_t>(v * remaining / kFadeOutSamples));
      }
    }
  }
}

// Copies a rendered frame into the history ring (lock held).
static void KeepHistory(const uint8_t* bytes, uint64_t samples) {
  if (mix.history.empty()) return;
  const uint64_t size = static_cast<uint64_t>(mix.bytesPerSample);
  uint64_t at = mix.rendered;
  while (samples > 0) {
    uint64_t slot = at % kHistorySamples, run = std::min(samples, kHistorySamples - slot);
    std::memcpy(mix.history.data() + slot * size, bytes, run * size);
    bytes += run * size;
    at += run;
    samples -= run;
  }
}

// Hands the history's samples [first, end) to `use` in contiguous pieces;
// samples no longer held are skipped (lock held).
template <typename Use>
static void ReadHistory(uint64_t first, uint64_t end, Use use) {
  const uint64_t size = static_cast<uint64_t>(mix.bytesPerSample);
  uint64_t oldest = mix.rendered > kHistorySamples ? mix.rendered - kHistorySamples : 0;
  first = std::max(first, oldest);
  end = std::min(end, mix.rendered);
  while (first < end) {
    uint64_t slot = first % kHistorySamples, run = std::min(end - first, kHistorySamples - slot);
    use(first, mix.history.data() + slot * size, run * size);
    first += run;
  }
}

// Renders one frame (lock held).  After the module's end the renderer goes
// on with silent frames that keep the last position and start no row.
static const FrameRecord& RenderFrame(const uint8_t** bytes, int* length) {
  FrameRecord record{mix.rendered, 0, 0, 0, 0, -1};
  struct xmp_frame_info info;
  if (!mix.ended && xmp_play_frame(mix.ctx) == 0) {
    xmp_get_frame_info(mix.ctx, &info);
    *bytes = static_cast<const uint8_t*>(info.buffer);
    *length = std::max(0, info.buffer_size);
    record.pos = info.pos;
    record.pattern = info.pattern;
    record.row = info.row;
    record.frame = info.frame;
  } else {
    mix.ended = true;
    if (mix.frames > 0) {
      const FrameRecord& last = mix.ring[(mix.frames - 1) % kRingSize];
      record.pos = last.pos;
      record.pattern = last.pattern;
      record.row = last.row;
    }
    *bytes = mix.silence;
    *length = std::min<int>(sizeof mix.silence, mix.format.rate / 50 * mix.bytesPerSample);
  }
  record.length = static_cast<uint32_t>(*length / mix.bytesPerSample);
  if (record.length == 0) {  // a frame always moves time on, whatever the player says
    record.length = 1;
    *bytes = mix.silence;
    *length = mix.bytesPerSample;
  }
  KeepHistory(*bytes, record.length);
  mix.rendered += record.length;
  FrameRecord& slot = mix.ring[mix.frames % kRingSize];
  slot = record;
  ++mix.frames;
  return slot;
}

void MIX_Start(void* xmpContext, const MixFormat& format, bool feed, bool wallClock, bool keepHistory) {
  std::lock_guard<std::mutex> guard(mix.lock);
  mix.ctx = static_cast<xmp_context>(xmpContext);
  mix.format = format;
  mix.bytesPerSample = (format.stereo ? 2 : 1) * (format.bits16 ? 2 : 1);
  mix.feed = feed;
  mix.wallClock = wallClock;
  mix.running = true;
  mix.ended = false;
  mix.frames = 0;
  mix.rendered = 0;
  mix.pendingBytes = nullptr;
  mix.pendingLength = 0;
  mix.delivered = 0;
  mix.origin = 0;
  mix.lastPullNs = 0;
  mix.startNs = SND_SteadyNs();
  mix.fedUpTo = 0;
  mix.replaying = false;
  mix.replay = 0;
  mix.fading = false;
  mix.fadePosition = 0;
  mix.pullsAfterFade = 0;
  if (keepHistory || feed) {
    mix.history.assign(kHistorySamples * static_cast<uint64_t>(mix.bytesPerSample), 0);
  } else {
    mix.history.clear();
  }
}

void MIX_BeginFadeOut() {
  std::lock_guard<std::mutex> guard(mix.lock);
  if (mix.fading) return;
  mix.fading = true;
  mix.fadePosition = 0;
  mix.pullsAfterFade = 0;
}

bool MIX_FadeOutPlayed() {
  std::lock_guard<std::mutex> guard(mix.lock);
  return !mix.running || (mix.fading && mix.pullsAfterFade > 0);
}

// Ends the music that goes to the audio file and observer with the fade:
// what the clock would have passed next, faded; nothing is fed after it
// (lock held).
static void FeedFadeOut() {
  if (!mix.running || !mix.feed) return;
  mix.feed = false;
  const uint8_t* bytes;
  int length;
  uint64_t end = mix.fedUpTo + kFadeOutSamples;
  while (!mix.ended && mix.rendered < end) RenderFrame(&bytes, &length);
  alignas(4) uint8_t tail[kFadeOutSamples * 4];
  int frames = 0;
  ReadHistory(mix.fedUpTo, end, [&](uint64_t, const uint8_t* piece, uint64_t pieceLength) {
    std::memcpy(tail + frames * mix.bytesPerSample, piece, pieceLength);
    frames += static_cast<int>(pieceLength / static_cast<uint64_t>(mix.bytesPerSample));
  });
  FadeOut(tail, frames, 0);
  if (frames > 0) PLT_NotifyAudio(tail, static_cast<uint32_t>(frames * mix.bytesPerSample), mix.fedUpTo);
  mix.fedUpTo += static_cast<uint64_t>(frames);
}

void MIX_EndFeed() {
  std::lock_guard<std::mutex> guard(mix.lock);
  FeedFadeOut();
}

void MIX_Stop() {
  std::lock_guard<std::mutex> guard(mix.lock);
  FeedFadeOut();
  mix.running = false;
  mix.ctx = nullptr;
  mix.pendingBytes = nullptr;
  mix.pendingLength = 0;
}

void MIX_RenderTo(uint64_t sample) {
  std::lock_guard<std::mutex> guard(mix.lock);
  const uint8_t* bytes;
  int length;
  while (mix.running && mix.rendered <= sample) RenderFrame(&bytes, &length);
  // The audio file and observer take the music as the clock passes it,
  // never what was rendered ahead.
  if (mix.feed && mix.fedUpTo < sample) {
    ReadHistory(mix.fedUpTo, sample, [](uint64_t first, const uint8_t* piece, uint64_t pieceLength) {
      PLT_NotifyAudio(piece, static_cast<uint32_t>(pieceLength), first);
    });
    mix.fedUpTo = std::min(sample, mix.rendered);
  }
}

void MIX_Pull(uint8_t* bytes, int length) {
  std::lock_guard<std::mutex> guard(mix.lock);
  if (!mix.running) {
    std::memset(bytes, 0, static_cast<size_t>(length));  // signed samples: 0 is silence
    return;
  }
  mix.lastPullNs = SND_SteadyNs();
  if (mix.fading && mix.fadePosition >= kFadeOutSamples) {
    std::memset(bytes, 0, static_cast<size_t>(length));
    ++mix.pullsAfterFade;
    return;
  }
  uint8_t* start = bytes;
  int wanted = length;
  // After a seek, first what was rendered beyond the point it arrived at.
  if (mix.replaying) {
    uint64_t end = std::min(mix.rendered, mix.replay + static_cast<uint64_t>(length / mix.bytesPerSample));
    ReadHistory(mix.replay, end, [&](uint64_t, const uint8_t* piece, uint64_t pieceLength) {
      std::memcpy(bytes, piece, pieceLength);
      bytes += pieceLength;
      length -= static_cast<int>(pieceLength);
    });
    mix.replay = end;
    // Caught up: what follows is rendered as the device asks for it.
    if (mix.replay >= mix.rendered) mix.replaying = false;
  }
  while (length > 0) {
    if (mix.pendingLength == 0) RenderFrame(&mix.pendingBytes, &mix.pendingLength);
    int step = std::min(length, mix.pendingLength);
    std::memcpy(bytes, mix.pendingBytes, static_cast<size_t>(step));
    bytes += step;
    length -= step;
    mix.pendingBytes += step;
    mix.pendingLength -= step;
  }
  if (mix.fading) {
    int frames = wanted / mix.bytesPerSample;
    FadeOut(start, frames, mix.fadePosition);
    mix.fadePosition += frames;
  }
  mix.delivered += static_cast<uint64_t>(wanted / mix.bytesPerSample);
}

void MIX_SetDeviceBuffer(int samples) {
  std::lock_guard<std::mutex> guard(mix.lock);
  mix.deviceBuffer = samples;
}

// The device plays the previous pull's block while the newest one waits: the
// heard sample is the start of that block plus the time since the pull.
static uint64_t HeardLocked(int64_t nowNs) {
  uint64_t rate = static_cast<uint64_t>(mix.format.rate);
  if (mix.wallClock) {
    int64_t elapsed = std::max<int64_t>(0, nowNs - mix.startNs);
    return mix.origin + static_cast<uint64_t>(elapsed) / 1000 * rate / 1000000;
  }
  if (mix.lastPullNs == 0) return mix.origin;
  uint64_t pulled = mix.delivered;
  uint64_t block = static_cast<uint64_t>(mix.deviceBuffer);
  uint64_t playing = pulled > mix.origin + 2 * block ? pulled - 2 * block : mix.origin;
  int64_t since = std::max<int64_t>(0, nowNs - mix.lastPullNs);
  uint64_t advanced = static_cast<uint64_t>(since) / 1000 * rate / 1000000;
  return playing + std::min(advanced, block);
}

uint64_t MIX_HeardSample() {
  std::lock_guard<std::mutex> guard(mix.lock);
  return HeardLocked(SND_SteadyNs());
}

int64_t MIX_DeviceTimeOf(uint64_t sample) {
  std::lock_guard<std::mutex> guard(mix.lock);
  int64_t nowNs = SND_SteadyNs();
  uint64_t heard = HeardLocked(nowNs);
  if (sample <= heard) return nowNs;
  uint64_t ahead = sample - heard;
  return nowNs + static_cast<int64_t>(ahead * 1000000 / static_cast<uint64_t>(mix.format.rate)) * 1000;
}

void MIX_GoLive(uint64_t sample, bool wallClock) {
  std::lock_guard<std::mutex> guard(mix.lock);
  mix.wallClock = wallClock;
  mix.origin = sample;
  mix.delivered = sample;
  mix.replay = sample;
  mix.replaying = !mix.history.empty();
  mix.lastPullNs = 0;
  mix.startNs = SND_SteadyNs();
}

bool MIX_PositionAt(uint64_t sample, SndPlayInfo* info) {
  std::lock_guard<std::mutex> guard(mix.lock);
  if (mix.frames == 0) return false;
  uint64_t oldest = mix.frames > kRingSize ? mix.frames - kRingSize : 0;
  uint64_t index = mix.frames - 1;
  while (index > oldest && mix.ring[index % kRingSize].start > sample) --index;
  const FrameRecord& record = mix.ring[index % kRingSize];
  info->position = static_cast<uint32_t>(record.pos);
  info->pattern = static_cast<uint32_t>(record.pattern);
  info->row = static_cast<uint32_t>(record.row);
  return true;
}

static bool IsRowStartAfter(const FrameRecord& record, uint64_t sample) {
  return record.frame == 0 && record.start > sample;
}

bool MIX_NextRowStart(uint64_t sample, bool renderAhead, uint64_t* rowStart) {
  std::lock_guard<std::mutex> guard(mix.lock);
  uint64_t oldest = mix.frames > kRingSize ? mix.frames - kRingSize : 0;
  for (uint64_t index = oldest; index < mix.frames; ++index) {
    const FrameRecord& record = mix.ring[index % kRingSize];
    if (IsRowStartAfter(record, sample)) {
      *rowStart = record.start;
      return true;
    }
  }
  if (!renderAhead) return false;
  const uint8_t* bytes;
  int length;
  for (int step = 0; step < kLookAheadFrames && mix.running && !mix.ended; ++step) {
    const FrameRecord& record = RenderFrame(&bytes, &length);
    if (IsRowStartAfter(record, sample)) {
      *rowStart = record.start;
      return true;
    }
  }
  return false;
}
