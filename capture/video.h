// The video of a headless run: every tick's displayed picture, scaled to the
// video's size, and the music as rendered, muxed into one file.  The show's
// thread only hands copies over; a worker scales and encodes them.
#pragma once

#include <cstdint>

#include "shell/show_options.h"

// Opens the video file and its encoders and starts the worker; a file that
// cannot be written or a type the libraries cannot make ends the program
// with a message and exit code 1 before the show starts.
void MOV_Start(const ShowOptions& options);
// The tick observer's part: the picture now on display is the next tick's.
void MOV_RecordTick(uint32_t tick);
// Lets the worker encode what is queued and closes the file; a failure is
// reported and makes the exit code 1.  Called when the capture closes.
void MOV_Finish();
