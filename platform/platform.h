// Choosing and starting the platform backend: the real window, audio device
// and terminal, or the headless machine with its virtual clock.  Also the
// two ways the platform reports upward: the quit request (window closed,
// SIGINT, SIGTERM), acted on by the show's own thread, and the per-tick
// observer of a headless run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scale.h"

enum class Pace { Refresh, Free };

struct ScheduledKey {
  uint32_t tick;
  int code;
};

struct PlatformOptions {
  bool headless = false;
  bool noSetup = false;
  Pace pace = Pace::Refresh;
  std::string audioOut;            // headless: the rendered music as a WAV file
  std::vector<ScheduledKey> keys;  // headless: key presses put into the buffer at given ticks
  ScaleMode scale = ScaleMode::Sharp;  // the window's picture
  bool fullscreen = false;             // the window starts fullscreen
  std::string windowTitle;             // empty: the program's name
};

// Called once, before any other platform operation.
void PLT_Init(const PlatformOptions& options);
const PlatformOptions& PLT_Options();

// The routine that ends the show in an orderly way with an exit code
// (0 for a closed window, 130 for SIGINT, 143 for SIGTERM).  The platform
// calls it on the show's thread at its next present, poll or wait.
using QuitHandler = void (*)(int exitCode);
void PLT_SetQuitHandler(QuitHandler handler);

// Called when the viewer asks for a screenshot (F12 or PrintScreen in the window), on the show's
// thread at its next present, poll or wait, with the 320x200 indices and the 6-bit DAC then on screen.
using ScreenshotHandler = void (*)(const uint8_t* pixels, const uint8_t* dac);
void PLT_SetScreenshotHandler(ScreenshotHandler handler);

// Headless only: called on the show's thread after every refresh tick, with
// the tick's frameCount value, once the tick's routines have run.
using TickObserver = void (*)(uint32_t tick);
void PLT_SetTickObserver(TickObserver observer);

// Headless only: called on the show's thread with each block of music as it
// is rendered (the samples the audio file gets: interleaved 16-bit stereo),
// `at` being the virtual clock's sample at which the block starts to sound.
// The music is rendered ahead of the ticks.
using AudioObserver = void (*)(const int16_t* samples, uint32_t frames, uint64_t at);
void PLT_SetAudioObserver(AudioObserver observer);

// Blocks until the next refresh tick; headless, advances the virtual clock
// to it (firing the tick).  Returns at once when a quit is pending, after
// handing it to the quit handler.
void PLT_WaitTick();

// Restores the terminal and closes the window and audio device; also runs at exit.
void PLT_Shutdown();

// Asks for the show to end with `exitCode`, as the window's close button
// does; safe from any thread.  The first request wins.
void PLT_RequestQuit(int exitCode);

// Headless only: the virtual clock, in samples at the mixing rate since
// PLT_Init.  It moves only while the show waits.
uint64_t PLT_VirtualSample();
