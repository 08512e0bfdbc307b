// The show's two clocks, the refresh count and the music's play position,
// and the keyboard checks between scenes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/pacing.h"

struct PlayPosition {
  uint32_t position;
  uint32_t row;
};

extern std::atomic<uint32_t> frameCount;  // refreshes since the tick started; written only by CLK_OnRefresh
extern PlayPosition playPosition;         // as of the last poll; written only by MUS_PollPosition

void CLK_OnRefresh();
void CLK_WaitNextFrame();
// The pacing point at the top of every pass of a loop that never waits
// itself (platform/pacing.h): under refresh pacing such a loop runs one pass
// a refresh, the last of its refresh.  A loop that ends on a sync point
// tests it first and then calls CLK_BeginPass: the position it tests was
// polled as the last refresh ended.  A loop that runs for a count of
// refreshes calls CLK_BeginCountedPass, which tests the count of the
// refresh the pass would run in: false when `refreshes` or more have
// passed since `start`, and no pass begins.
void CLK_BeginPass(ScenePacing* pacing);
bool CLK_BeginCountedPass(ScenePacing* pacing, uint32_t start, uint32_t refreshes);
void MUS_PollPosition();
// Sleeps until the music's position may have moved on (the next row start or
// the next refresh, whichever comes first); a wait for a sync point polls
// again after it.
void MUS_WaitForChange();
// Position and row compared separately, as unsigned numbers.
bool MUS_Reached(uint32_t position, uint32_t row);
// A pure form of the same test, for any recorded position.
bool MUS_ReachedAt(const PlayPosition& at, uint32_t position, uint32_t row);
void KBD_AbortOnAnyKey();
void KBD_AbortOnEscape();
