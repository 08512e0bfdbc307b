// The show's one clock: the virtual clock (headless, and a seek until it
// arrives) and the real one (the tick thread and the audio output) behind
// one set of operations.  Every wait of the display, the keyboard, the sound
// kit and the web backend is one of these, and no other file asks which
// clock runs.  Owns the switch from the virtual clock to the real one.
#include <atomic>

#include "platform/backend.h"
#include "platform/platform.h"

static struct {
  std::atomic<bool> live{false};  // the real clock runs; read by the window thread
} tim;

void TIM_Reset(bool headless, bool seeking) { tim.live = !headless && !seeking; }

bool TIM_Live() { return tim.live.load(); }

void TIM_StartTicks() {
  if (tim.live) {
    TCK_StartThread();
  } else {
    HLS_StartTicks();
  }
}

void TIM_WaitTick() {
  if (tim.live) {
    TCK_WaitNext();
  } else {
    HLS_WaitTick();
  }
}

void TIM_WaitForMusic(const SndOutput* output, bool playing) {
  if (!tim.live) {
    if (playing) {
      HLS_WaitRowStart();
    } else {
      HLS_WaitTick();
    }
    return;
  }
  int64_t deadline = 0;
  if (playing) {
    const uint64_t heard = output->heard();
    uint64_t rowStart = 0;
    if (MIX_NextRowStart(heard, output->wallClock(), &rowStart)) deadline = output->timeOf(rowStart, heard);
  }
  TCK_WaitNext(deadline);
}

uint64_t TIM_MusicHeard(const SndOutput* output) {
  if (tim.live) return output->heard();
  const uint64_t sample = HLS_MusicSample();
  MIX_RenderTo(sample);
  return sample;
}

void TIM_StartMixer(void* xmpContext, const MixFormat& format, const SndOutput* output) {
  const bool headless = PLT_Options().headless;
  // Live, No Sound keeps the music's time by the steady clock; a seek keeps
  // what it renders for the output it will hand over to.
  MIX_Start(xmpContext, format, headless, tim.live && output->wallClock(), !headless && !tim.live);
}

void TIM_StartMusic(const SndOutput* output) {
  if (tim.live) {
    output->start();
  } else {
    HLS_StartMusic();
  }
}

void TIM_ChargePresent(bool freePacing, bool closesPass) {
  if (tim.live) return;
  if (freePacing) {
    HLS_ChargeFreePresent();
  } else if (closesPass) {
    HLS_FinishRefresh();
  }
}

void TIM_CatchUp() {
  if (tim.live) TCK_CatchUp();
}

// The tick thread counts on from the virtual clock's count.
bool TIM_GoLive() {
  if (tim.live.exchange(true)) return false;
  if (TCK_Started()) TCK_StartThread();
  SND_GoLive();
  return true;
}
