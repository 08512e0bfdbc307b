// A video frame's picture path: the displayed indices through the DAC into
// the encoder's form (0xAARRGGBB words, or BT.709 limited-range Y, Cb, Cr
// planes) and the sharp scaling to the video's size.  The work is split into
// bands of output rows over a few threads of this module's own; every band
// is computed as a single pass would compute it, so the frame is the same
// bits whatever the number of bands.  Call it from one thread at a time.
#pragma once

#include <cstdint>

#include "platform/video.h"

// The threads this process may run on (its CPU affinity), at most 8.
int PLN_DefaultParts();
// Plans the scaling to width x height and starts `parts` - 1 threads (the
// caller's thread takes one band too).  False for a size the scaler cannot
// make.
bool PLN_Start(int width, int height, int parts);
// Fills `picture` with the frame: `pixels` (kFrameBytes indices) through `dac`.
void PLN_Fill(const uint8_t* pixels, const uint8_t* dac, const VideoPicture& picture);
// Ends the threads.
void PLN_Stop();
