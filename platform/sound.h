// The sound kit as the show uses it: set-up screen, device, module loading
// and playback, the play position, and the per-refresh tick that calls the
// show's routines.  Every operation returns 0 for success or an error code
// that SND_ReportError turns into "MIDAS Error: <text>" and exit code 255.
#pragma once

#include <cstddef>
#include <cstdint>

struct SndModule;  // a loaded music module, owned by the kit

// Every XM module begins with this text; the kit's loader and the data kit's
// writer and check share it.
constexpr char kXmSignature[] = "Extended Module: ";
constexpr size_t kXmSignatureBytes = sizeof kXmSignature - 1;
// The largest module file the kit reads, far above any real song: a longer
// file is refused as an invalid module before it is read.
constexpr size_t kXmMaxBytes = size_t{64} << 20;  // 64 MiB

struct SndDeviceInfo {
  const char* name;              // the sound device, for instance the audio output's name
  int cardType;                  // selected card type, numbered from 1
  const char* const* cardNames;  // the device's card-type names
  unsigned port;                 // I/O port, 0 where the device has none
  int irq;
  int dma;
};

struct SndPlayInfo {
  uint32_t position;  // order position of the row being heard
  uint32_t pattern;
  uint32_t row;
};

using SndRoutine = void (*)();
// Takes the error report's text ("MIDAS Error: ..."); must not return.
using SndErrorHandler = void (*)(const char* text);

// Error codes of the kit; SND_ErrorText gives their texts.
enum SndError : int32_t {
  kSndOk = 0,
  kSndNoMemory = 1,
  kSndCannotOpenFile = 2,
  kSndInvalidModule = 3,
  kSndDeviceFailure = 4,
  kSndNotPlaying = 5,
  kSndTimerFailure = 6,
};

int32_t SND_SetDefaults();
int32_t SND_ConfigScreen();  // 1 confirmed, 0 cancelled or not shown
int32_t SND_MeasureRefresh(int32_t* refreshPeriod);
int32_t SND_Init();
const SndDeviceInfo& SND_DeviceInfo();
int32_t SND_LoadModule(const char* fileName, int sampleFlag, void* sampleRoutine, SndModule** module);
int32_t SND_SyncToRefresh(int32_t refreshPeriod, SndRoutine beforeRetrace, SndRoutine atRetrace,
                          SndRoutine afterPlayer);
int32_t SND_PlayModule(SndModule* module, int extraChannels);
int32_t SND_GetPlayInfo(SndPlayInfo* info);
// Sleeps until the play position may have moved on: the next row start of the
// playing music or the next refresh tick, whichever comes first.  A wait for a
// sync point calls it between two polls.
void SND_WaitForChange();
int32_t SND_StopModule(SndModule* module);
int32_t SND_FreeModule(SndModule* module);
int32_t SND_Close();
const char* SND_ErrorText(int32_t code);
// Not one of the kit's: the playing module's length as the player estimates
// it from its patterns, in milliseconds; 0 when nothing plays.
uint32_t SND_ModuleLengthMs();
// Closes the kit and hands "MIDAS Error: <text>" to the error handler.
[[noreturn]] void SND_ReportError(int32_t code);
// Writes the text and a newline to stderr and ends with exit code 255.
[[noreturn]] void SND_DefaultErrorHandler(const char* text);
// The handler SND_ReportError calls; SND_SetDefaults sets the default one.
void SND_SetErrorHandler(SndErrorHandler handler);
