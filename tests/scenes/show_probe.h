// The whole show run inside the test program, headless, in a child process:
// a record at every refresh tick of the graphics mode and at every present.
// What the frame log cannot say (how many passes a scene ran, how many
// frames a refresh got, the scene counters at a cut) is read here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scenes/timeline.h"

namespace scenes_test {

struct ProbeRecord {
  uint32_t tick;  // frameCount: at a tick, the tick's number; at a present, the refresh it falls in
  uint32_t position, row;
  int32_t step;
  int32_t lightPhase, swayPhase, slideShift;
  int32_t lightAngle[3];  // the light's angles, the slot and the texture the engine draws with
  int32_t slot, texture;
  uint32_t frameCrc, dacCrc;  // ticks only: display memory and DAC as the tick found them
};

struct ProbeRun {
  std::vector<ProbeRecord> ticks;
  std::vector<ProbeRecord> presents;
  // What the tests hold the records against, taken in the child once the
  // data is loaded: CRCs of palettes and pictures, and sizes.  "fade-first"
  // and "fade-last": the ball fade's working palette at its start and once
  // the fade is over; "fade-in-N": step N of the background fade-in;
  // "twirl-background": with its black bands.
  std::map<std::string, uint32_t> references;
  bool ok = false;  // the show ran to its end (or to the step asked for) and exited 0
};

// Runs the show on `data` with `pace` up to the first tick of a step after
// `lastStep` (or to its end).  `poison`: after every tick's record, display
// memory is overwritten behind the show's back with a pattern no scene draws.
ProbeRun RunShowProbe(const std::string& data, Pace pace, int lastStep = kStepEnd, bool poison = false);

// The probes of the kit's data set, run once per test program and pacing.
const ProbeRun& KitProbe(Pace pace);

// The records of one step, in order.
std::vector<ProbeRecord> OfStep(const std::vector<ProbeRecord>& records, int step);

}  // namespace scenes_test
