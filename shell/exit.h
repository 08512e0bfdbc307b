// The orderly ends of the program: the shutdown every end of the show's own
// goes through, the four picture-error exits and the other start-up exits.
// Never includes the loader or the scenes.
#pragma once

#include "platform/sound.h"

extern SndModule* musicModule;  // the loaded music; written by start-up
extern int32_t soundResult;     // the last kit result; written where a kit call is tested

// Releases the animation, stops and frees the music, closes the kit and
// ends the process with exit code 0.
[[noreturn]] void DEMO_Shutdown();
// The same with another exit code (a signal's 130 or 143, a failed start's 1).
[[noreturn]] void DEMO_ShutdownWithCode(int exitCode);
// Picture-load exits 1 to 4: text mode, the variant's message, then on the
// error stream "demo: cannot load FILE: REASON" when a file is named, a key
// wait for 1 to 3, then DEMO_Shutdown.  `index` is printed by variant 4.
[[noreturn]] void DEMO_FileError(int variant, int index = 0, const char* file = nullptr, const char* reason = nullptr);
// Other start-up failures (tables, animation, memory): text mode, the
// message on one line, then the shutdown with exit code 1.
[[noreturn]] void DEMO_StartupError(const char* message);
// Standard output's failures.  DEMO_FlushOutput writes what is buffered and,
// when that fails, ends the show at once through DEMO_ShutdownWithCode.
// DEMO_CheckedOutput flushes too and gives the exit code to end with: the
// given one when all went out; after a failed write "demo: cannot write
// standard output: REASON" on the error stream and 1 (or the given code if
// not 0); after a closed pipe, quietly, 141 as SIGPIPE's end would give.
void DEMO_FlushOutput();
int DEMO_CheckedOutput(int exitCode);
// Stores a kit result in soundResult and reports a nonzero one.
void DEMO_CheckSound(int32_t result);
