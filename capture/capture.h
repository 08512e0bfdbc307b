// Capture: what a headless run records from the display, fed by the tick
// observer: the frame log (one line per refresh tick from the switch to
// graphics mode) and the displayed pictures as PNG.  No scene calls it.
#pragma once

#include "shell/show_options.h"

// Opens the requested outputs and registers the tick observer, which the
// platform calls only for the ticks within a seek; a window records nothing.
// An output that cannot be created ends the program with exit code 1.
void DEMO_StartCapture(const ShowOptions& options);
