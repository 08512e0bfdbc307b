// What the show asks of the console beside its texts: whether its two
// streams end on one screen.
#pragma once

// True when standard output and the error stream are the same terminal, so
// that a line on the error stream continues whatever standard output left
// unfinished on the screen.
bool CON_StreamsShareATerminal();
