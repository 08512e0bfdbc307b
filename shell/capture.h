// What a headless run records: the frame log (one line per refresh tick
// from the switch to graphics mode) and the displayed pictures as PNG.
#pragma once

#include "shell/options.h"

// Opens the requested outputs and registers the tick observer.
void DEMO_StartCapture(const ShowOptions& options);
