// The sound kit's half that no audio device touches, shared by the desktop
// kit (sound.cpp) and the page's (web_sound.cpp): the module read from its
// file, the refresh tick's start, the error texts, the error report and its
// handler.  Owns the error handler only.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/sound_module.h"

static struct { SndErrorHandler errorHandler = SND_DefaultErrorHandler; } kit;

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
  if (running) return kSndOk;
  if (PLT_Virtual()) {
    HLS_StartTicks();
  } else {
    TCK_StartThread();
  }
  return kSndOk;
}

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
