// Choosing and starting the platform backend: the real window, audio device
// and terminal, or the headless machine with its virtual clock.  Also the
// two ways the platform reports upward: the quit request (window closed,
// SIGINT, SIGTERM, SIGHUP), acted on by the show's own thread, and the per-tick
// observer of a headless run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scale.h"

enum class Pace { Refresh, Free };

// A point of the show: a refresh tick, or the first tick of the scene that
// begins with timeline step `step`.
struct ShowPoint {
  uint32_t tick = 0;  // when step is 0; 0 with step 0: not given
  int step = 0;       // the timeline step that the scene begins with
  bool given() const { return tick != 0 || step != 0; }
};

struct ScheduledKey {
  uint32_t tick;
  int code;
};

struct PlatformOptions {
  bool headless = false;
  bool noSetup = false;
  Pace pace = Pace::Refresh;
  std::string audioOut;                // headless: the rendered music as a WAV file
  std::vector<ScheduledKey> keys;      // headless: key presses put into the buffer at given ticks
  ScaleMode scale = ScaleMode::Sharp;  // the window's picture
  bool fullscreen = false;             // the window starts fullscreen
  std::string windowTitle;             // empty: the program's name
  // The show starts further on: until the seek arrives (PLT_SetSeek) it runs
  // on the virtual clock, unseen and unheard, and a headless run's audio
  // goes nowhere.
  bool seeking = false;
};

// Called once, before any other platform operation.
void PLT_Init(const PlatformOptions& options);
const PlatformOptions& PLT_Options();

// The routine that ends the show in an orderly way with an exit code (0 for
// a closed window, 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP, 1 for a
// failed write of an output file).  The platform calls it on the show's
// thread at its next present, poll or wait.
using QuitHandler = void (*)(int exitCode);
void PLT_SetQuitHandler(QuitHandler handler);

// Called when the viewer asks for a screenshot (F12 or PrintScreen in the window), on the show's
// thread at its next present, poll or wait, with the 320x200 indices and the 6-bit DAC then on screen.
using ScreenshotHandler = void (*)(const uint8_t* pixels, const uint8_t* dac);
void PLT_SetScreenshotHandler(ScreenshotHandler handler);

// Called on the show's thread after every tick of the virtual clock (the
// whole of a headless run, and a windowed run until its seek is finished),
// with the tick's frameCount value, once the tick's routines have run.  With
// a seek, only the ticks within it: from --from's on, before --to's.
using TickObserver = void (*)(uint32_t tick);
void PLT_SetTickObserver(TickObserver observer);

// The seek: the clock's own switch.  Until the tick of `from` (in graphics
// mode) the show runs unseen and unheard on the virtual clock; there a
// headless run's audio begins and a window goes on in real time.  At the
// tick of `to` a headless run's audio and ticks end and the show ends with
// 0.  A `to` the show reaches no later than `from` (a name and a tick are
// compared as ticks, when the show gets there) is a usage error, exit code
// 2; a `from` the show never reaches before `lastStep` makes the run's exit
// code 1.  `step` reads the timeline step the show stands at.
using StepReader = int (*)();
void PLT_SetSeek(const ShowPoint& from, const ShowPoint& to, StepReader step, int lastStep);

// Headless only: called on the show's thread with the music as the virtual
// clock passes it (the samples the audio file gets: interleaved 16-bit
// stereo), within the part of the show a seek asks for; `at` is the virtual
// clock's sample at which the block starts to sound.  The blocks come in
// order, never beyond the clock's present sample, so a block may lag the
// tick observer's latest tick by a wait's worth of music.  Set it before
// the music starts: a headless run that nobody listens to renders it silent.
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
// The music's mixing rate in samples per second.
int PLT_AudioRate();

// Output files.  The first failed write, seek or close of any of them is
// reported as "demo: cannot write PATH: reason" and asks the show to end with
// exit code 1; later ones are not reported.  Safe from any thread.
void PLT_OutputFailed(const std::string& path, int error);
// The capture room's files, closed (and checked) by PLT_CloseOutputs.
using OutputCloser = void (*)();
void PLT_SetOutputCloser(OutputCloser closer);
// Closes every output file: the capture's, then the audio file.  False when
// any write of any of them failed, or a seek's --from was never reached.
bool PLT_CloseOutputs();
