// The show's two clocks, the refresh count and the music's play position,
// and the keyboard checks between scenes.
#pragma once

#include <atomic>
#include <cstdint>

struct PlayPosition {
  uint32_t position;
  uint32_t row;
};

extern std::atomic<uint32_t> frameCount;  // refreshes since the tick started; written only by CLK_OnRefresh
extern PlayPosition playPosition;         // as of the last poll; written only by MUS_PollPosition

void CLK_OnRefresh();
void CLK_WaitNextFrame();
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
