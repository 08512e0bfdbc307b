// The data kit's instrument synthesiser: renders every sound of the default
// music from a fixed recipe (additive loops, plucked string, bell partials,
// drums from noise and swept sines) with a seeded generator, so the samples
// are the same on every run. Knows nothing of patterns or the song.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/datakit/xm_writer.h"

// Instrument numbers as the patterns use them (1-based, as in the module).
enum SynthInstrument : uint8_t {
  kInsBass = 1,
  kInsPad,
  kInsLead,
  kInsPluck,
  kInsBell,
  kInsKick,
  kInsSnare,
  kInsHat,
  kInsCrash,
  kInsLast = kInsCrash,
};

// Every instrument tuned so that note 49 (C-4) sounds at 261.63 Hz; the
// drums play at their own rate on C-4. Element i is instrument i + 1.
std::vector<XmInstrument> SYN_MakeInstruments();
