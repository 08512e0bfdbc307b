// The sound kit's half that no audio device touches, shared by the desktop
// kit (sound.cpp) and the page's (web_sound.cpp): the module read from its
// file, its playback, the play position of the row being heard and the wait
// for it to move on, all over the backend's audio output (SndOutput) and
// the clock; the refresh tick's start, the error texts, the error report and
// its handler.  Owns the playing module and the error handler.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/sound_module.h"

static struct {
  SndErrorHandler errorHandler = SND_DefaultErrorHandler;
  const SndOutput* output = nullptr;
  SndModule* playing = nullptr;
  SndPlayInfo last = {0, 0, 0};
  uint32_t lengthMs = 0;  // the playing module's length, as the player estimates it
} kit;

void SND_SetOutput(const SndOutput* output) { kit.output = output; }

int32_t SND_LoadModule(const char* fileName, int, void*, SndModule** module) {
  if (!fileName || !module) return kSndCannotOpenFile;
  *module = nullptr;
  std::vector<uint8_t> bytes;
  FileRead read = FIL_ReadWithSignature(fileName, kXmSignature, kXmSignatureBytes, kXmMaxBytes, &bytes);
  if (read == FileRead::kCannotOpen) return kSndCannotOpenFile;
  if (read == FileRead::kWrongKind) return kSndInvalidModule;
  xmp_context context = xmp_create_context();
  if (!context) return kSndNoMemory;
  int loaded = xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size()));
  if (loaded != 0) {
    xmp_free_context(context);
    return loaded == -XMP_ERROR_SYSTEM ? kSndNoMemory : kSndInvalidModule;
  }
  *module = new (std::nothrow) SndModule{context};
  if (!*module) {
    xmp_release_module(context);
    xmp_free_context(context);
    return kSndNoMemory;
  }
  return kSndOk;
}

int32_t SND_SyncToRefresh(int32_t, SndRoutine beforeRetrace, SndRoutine atRetrace, SndRoutine afterPlayer) {
  bool running = TCK_Started();
  TCK_SetRoutines(beforeRetrace, atRetrace, afterPlayer);
  if (!running) TIM_StartTicks();
  return kSndOk;
}

int32_t SND_PlayModule(SndModule* module, int) {
  if (!module) SND_ReportError(kSndNotPlaying);
  if (kit.playing) SND_StopModule(kit.playing);
  const bool headless = PLT_Options().headless;
  const SndSettings& settings = SND_Settings();
  MixFormat format{settings.rate, headless || settings.stereo, headless || settings.bits16};
  int flags = (format.bits16 ? 0 : XMP_FORMAT_8BIT) | (format.stereo ? 0 : XMP_FORMAT_MONO);
  if (xmp_start_player(module->context, format.rate, flags) != 0) SND_ReportError(kSndDeviceFailure);
  // Headless with neither an audio file nor an audio observer, the samples
  // go nowhere: at volume 0 the player skips mixing its voices, while the
  // positions, rows and frame lengths that the clock follows stay the same.
  // Otherwise the player's own default, 100.
  const bool unheard = headless && !PLT_HeadlessMusicTaken();
  xmp_set_player(module->context, XMP_PLAYER_VOLUME, unheard ? 0 : 100);
  TIM_StartMixer(module->context, format, kit.output);
  kit.playing = module;
  kit.last = {0, 0, 0};
  struct xmp_frame_info info;
  xmp_get_frame_info(module->context, &info);
  kit.lengthMs = static_cast<uint32_t>(std::max(0, info.total_time));
  kit.output->prepare(format);
  TIM_StartMusic(kit.output);
  return kSndOk;
}

const char* SND_HeadlessRecorder() {
  if (!PLT_Options().audioOut.empty()) return "WAV file";
  return PLT_HeadlessMusicTaken() ? "Video file" : nullptr;
}

// The seek has arrived: the music plays on from the sample the virtual
// clock stands at.
void SND_GoLive() {
  if (kit.playing) kit.output->goLive(HLS_MusicSample());
}

// The wait for a sync point between two polls: it sleeps until the next
// tick or the next row start, whichever comes first, so a waiting scene
// sees every row and every tick as a spinning poll would, without spinning.
void SND_WaitForChange() {
  PLT_TakeQuit();
  TIM_WaitForMusic(kit.output, kit.playing != nullptr);
  PLT_TakeQuit();
}

int32_t SND_GetPlayInfo(SndPlayInfo* info) {
  PLT_TakeQuit();
  TIM_CatchUp();
  if (kit.playing) MIX_PositionAt(TIM_MusicHeard(kit.output), &kit.last);
  if (info) *info = kit.last;
  return kSndOk;
}

int32_t SND_StopModule(SndModule* module) {
  if (!module || module != kit.playing) return kSndOk;
  kit.output->stop();
  xmp_end_player(module->context);
  kit.playing = nullptr;
  kit.lengthMs = 0;
  return kSndOk;
}

int32_t SND_FreeModule(SndModule* module) {
  if (!module) return kSndOk;
  SND_StopModule(module);
  xmp_release_module(module->context);
  xmp_free_context(module->context);
  delete module;
  return kSndOk;
}

int32_t SND_Close() {
  TCK_Stop();
  if (kit.playing) SND_StopModule(kit.playing);
  if (kit.output) kit.output->close();
  WAV_Close();
  kit.last = {0, 0, 0};
  return kSndOk;
}

uint32_t SND_ModuleLengthMs() { return kit.lengthMs; }

const char* SND_ErrorText(int32_t code) {
  switch (code) {
    case kSndOk:
      return "OK";
    case kSndNoMemory:
      return "Not enough memory";
    case kSndCannotOpenFile:
      return "Unable to open file";
    case kSndInvalidModule:
      return "Invalid module file";
    case kSndDeviceFailure:
      return "Sound device failure";
    case kSndNotPlaying:
      return "Module is not playing";
    case kSndTimerFailure:
      return "Timer failure";
    default:
      return "Undefined error";
  }
}

void SND_ReportError(int32_t code) {
  SND_Close();
  char text[96];
  std::snprintf(text, sizeof text, "MIDAS Error: %s", SND_ErrorText(code));
  kit.errorHandler(text);
  std::exit(255);  // a handler that returns still ends the program
}

void SND_SetErrorHandler(SndErrorHandler handler) { kit.errorHandler = handler ? handler : SND_DefaultErrorHandler; }

void SND_DefaultErrorHandler(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::exit(255);
}
