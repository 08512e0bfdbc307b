// The pacing point and what a present costs on the clock.  Each loop keeps
// its own record of its passes (ScenePacing); display memory is never read
// back.  Show's thread only.
#include "platform/pacing.h"

#include "platform/backend.h"
#include "platform/platform.h"

static struct {
  uint64_t passes = 0;
  uint64_t presents = 0;
  bool passOpen = false;  // a pass of a free-running loop has begun and not yet presented
  PresentObserver presentObserver = nullptr;
} pac;

void PAC_Reset() { pac = {}; }

void PAC_OnPresent() {
  ++pac.presents;
  if (pac.presentObserver) pac.presentObserver(TCK_Count());
  const bool closesPass = pac.passOpen;
  pac.passOpen = false;
  // Under --pace free a quarter of a tick, so that the loops that never wait
  // still end.  Under refresh pacing the one pass stands for all that a fast
  // machine would draw in the refresh, so it is the last of it: what it
  // polls next is the music as the refresh ends.
  TIM_ChargePresent(PLT_Options().pace == Pace::Free, closesPass);
}

void PAC_AwaitPass(const ScenePacing* pacing) {
  if (PLT_Options().pace == Pace::Free) return;
  if (pacing->begun && pacing->refresh == TCK_Count()) PLT_WaitTick();
}

void PAC_OpenPass(ScenePacing* pacing) {
  ++pac.passes;
  pacing->begun = true;
  pacing->refresh = TCK_Count();
  pac.passOpen = PLT_Options().pace == Pace::Refresh;
}

uint64_t PAC_PassCount() { return pac.passes; }

uint64_t PAC_PresentCount() { return pac.presents; }

void PAC_SetPresentObserver(PresentObserver observer) { pac.presentObserver = observer; }
