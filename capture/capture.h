// Capture: what a headless run records from the display, fed by the tick
// observer: the frame log (one line per refresh tick from the switch to
// graphics mode) and the displayed pictures as PNG.  No scene calls it.
#pragma once

#include "shell/show_options.h"

// Opens the requested outputs and registers the tick observer; with a
// window, only finds where a --from seek arrives.  An output that cannot be
// created ends the program with exit code 1.
void DEMO_StartCapture(const ShowOptions& options);
