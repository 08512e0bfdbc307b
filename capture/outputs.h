// The files a headless run is asked to write, checked together before any
// of them is opened: no two name the same file, none names a file of the
// data set the show is about to read, and none is a pipe that nobody reads
// or something that is no file at all.
#pragma once

#include <string>

#include "shell/show_options.h"

enum class OutputProblem { kNone, kUsage, kCannotWrite };

// Run from the data set's directory (after -C), before the platform opens
// the audio file.  kUsage: two outputs or an output and an input clash, and
// `message` says which; kCannotWrite: an output cannot be written at all,
// and `message` is the path and the reason.
OutputProblem OUT_CheckOutputs(const ShowOptions& options, std::string* message);
