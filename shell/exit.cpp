// The orderly ends of the program.  Owns the music handle and the last kit
// result; never includes the loader or the scenes.
#include "shell/exit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/flc.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/vga.h"

SndModule* musicModule = nullptr;
int32_t soundResult = 0;

namespace {
constexpr int kClosedPipeCode = 128 + 13;  // 128 + SIGPIPE, as a shell reports a pipeline's writer ended by it
}  // namespace

static struct {
  int error = 0;  // the first failed write's error number
  bool reported = false;
} output;

static bool OutputFailed() {
  errno = 0;
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (failed && output.error == 0) output.error = errno != 0 ? errno : EIO;
  return failed;
}

int DEMO_CheckedOutput(int exitCode) {
  if (!OutputFailed()) return exitCode;
  if (output.error == EPIPE) return kClosedPipeCode;
  if (!output.reported) {
    output.reported = true;
    std::fprintf(stderr, "demo: cannot write standard output: %s\n", std::strerror(output.error));
    std::fflush(stderr);
  }
  return exitCode != 0 ? exitCode : 1;
}

void DEMO_FlushOutput() {
  if (OutputFailed()) DEMO_ShutdownWithCode(0);
}

void DEMO_CheckSound(int32_t result) {
  soundResult = result;
  if (soundResult != 0) SND_ReportError(soundResult);
}

void DEMO_ShutdownWithCode(int exitCode) {
  exitCode = DEMO_CheckedOutput(exitCode);
  if (!PLT_CloseOutputs()) exitCode = 1;  // a capture file could not be written in full
  FLC_FreeFrames();
  SND_StopModule(musicModule);
  DEMO_CheckSound(SND_FreeModule(musicModule));
  SND_Close();
  std::exit(exitCode);
}

void DEMO_Shutdown() { DEMO_ShutdownWithCode(0); }

void DEMO_FileError(int variant, int index, const char* file, const char* reason) {
  VGA_SetMode(kModeText);
  switch (variant) {
    case 1:
      std::fputs(".pcx file not found\n", stdout);
      break;
    case 2:
      std::fputs("Error: File not found.", stdout);
      break;
    case 3:
      std::fputs(".pcx file not found .. \n", stdout);
      break;
    default:
      std::printf(".pcx file not found (%d)\n", index);
      break;
  }
  OutputFailed();  // a failure is kept for the shutdown's exit code
  if (file) {
    // The message above names no file: this line does.  Variant 2 leaves its
    // line open; on a shared screen this line starts below it.
    const bool lineOpen = variant == 2 && CON_StreamsShareATerminal();
    std::fprintf(stderr, "%sdemo: cannot load %s: %s\n", lineOpen ? "\n" : "", file,
                 reason ? reason : "cannot be read");
    std::fflush(stderr);
  }
  if (variant >= 1 && variant <= 3) KEY_Read();
  DEMO_Shutdown();
}

// These failures have no exit of their own in the show, so they end with 1:
// a script can tell a start that failed from a show that ran to its end.
void DEMO_StartupError(const char* message) {
  VGA_SetMode(kModeText);
  std::printf("%s\n", message);
  DEMO_ShutdownWithCode(1);
}
