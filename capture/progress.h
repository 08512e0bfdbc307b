// The progress bar of a long capture, on the error stream when it is a
// terminal: ticks done of the show's length, the rate and the time left.
// Drawn from the show's thread; silent when stderr is not a terminal.
#pragma once

#include <cstdint>

// Starts a bar labelled `label`; `total` ticks (0: not known yet).
void BAR_Start(const char* label, uint32_t total);
void BAR_SetTotal(uint32_t total);
// `done` ticks so far; redraws at most ten times a second.
void BAR_Update(uint32_t done);
// Draws the final state and ends the line.
void BAR_Finish();
