// The default data set kept in the user's data directory, for a start from
// a desktop menu (--home-data): made by the data kit on the first start.
#pragma once

#include "shell/options.h"

// Points the options at $XDG_DATA_HOME/demo/data-set, making the set there
// first (with the datakit beside the program) when it is not there yet.
// Returns false with `exitCode` set, and the reason said, when it cannot.
bool DEMO_UseHomeData(ShowOptions* options, int* exitCode);
