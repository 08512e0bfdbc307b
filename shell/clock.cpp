// The frame clock, the music position and the keyboard checks between
// scenes.  Owns frameCount (written only by the tick routine) and
// playPosition (written only by the poll).
#include "shell/clock.h"

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "shell/exit.h"

std::atomic<uint32_t> frameCount{0};
PlayPosition playPosition{0, 0};

void CLK_OnRefresh() { frameCount.fetch_add(1, std::memory_order_relaxed); }

// Returns at the next tick, as a loop re-reading the counter would, but
// sleeps in the platform's wait instead of spinning.
void CLK_WaitNextFrame() {
  const uint32_t start = frameCount.load();
  while (frameCount.load() == start) PLT_WaitTick();
}

void CLK_BeginPass(ScenePacing* pacing) {
  PAC_AwaitPass(pacing);
  PAC_OpenPass(pacing);
}

bool CLK_BeginCountedPass(ScenePacing* pacing, uint32_t start, uint32_t refreshes) {
  PAC_AwaitPass(pacing);
  if (frameCount.load() - start >= refreshes) return false;
  PAC_OpenPass(pacing);
  return true;
}

void MUS_PollPosition() {
  SndPlayInfo info{};
  DEMO_CheckSound(SND_GetPlayInfo(&info));
  playPosition.position = info.position;
  playPosition.row = info.row;
}

void MUS_WaitForChange() { SND_WaitForChange(); }

// The two fields are compared separately on purpose: (P, R) is reached only
// in a row >= R of a position >= P, so a wait that begins late waits for row
// R of whatever position is playing.
bool MUS_ReachedAt(const PlayPosition& at, uint32_t position, uint32_t row) {
  return at.position >= position && at.row >= row;
}

bool MUS_Reached(uint32_t position, uint32_t row) { return MUS_ReachedAt(playPosition, position, row); }

void KBD_AbortOnAnyKey() {
  if (KEY_Waiting()) DEMO_Shutdown();
}

void KBD_AbortOnEscape() {
  if (KEY_Waiting() && KEY_Read() == 27) DEMO_Shutdown();
}
