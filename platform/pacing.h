// The refresh pacing of the scenes' loops.  Under the default refresh
// pacing each loop runs one pass a refresh, and each pass is the last of
// its refresh: the frame it presents is the one the refresh shows, and the
// music it polls after presenting is where the music stands as the refresh
// ends.  Under --pace free nothing here waits.
#pragma once

#include <cstdint>

// One scene loop's own record: the refresh its latest pass began in.
// Made fresh at the loop's start, so that a loop's first pass never waits
// for the loop before it.
struct ScenePacing {
  bool begun = false;
  uint32_t refresh = 0;
};

// The pacing point at the top of a pass of a loop that never waits itself.
// PAC_AwaitPass: under refresh pacing, a pass that would begin in the
// refresh the loop's previous pass began in waits for the next refresh.
// PAC_OpenPass: the pass runs in this refresh; its present is the last of
// the refresh (on the virtual clock the present takes the rest of it).
void PAC_AwaitPass(const ScenePacing* pacing);
void PAC_OpenPass(ScenePacing* pacing);
// Passes of free-running loops opened and frames presented since PLT_Init, under either
// pacing (for the tests that count passes per scene and presents per refresh).
uint64_t PAC_PassCount();
uint64_t PAC_PresentCount();
// Called on the show's thread at every present, with the refresh it falls
// in (the value of frameCount), before the frame is copied.
using PresentObserver = void (*)(uint32_t refresh);
void PAC_SetPresentObserver(PresentObserver observer);
