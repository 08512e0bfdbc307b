// The signals that end the show: SIGINT, SIGTERM, SIGHUP and SIGQUIT ask for
// the orderly end at the show's next platform call; a closed pipe and a
// file over the size limit are failed writes like any other.  Owns the
// handlers only; the quit state they set is platform.cpp's.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/backend.h"

namespace {
constexpr char kFinishingVideo[] = "demo: finishing the video...\n";
constexpr char kFinishingFiles[] = "demo: finishing the output files...\n";
}  // namespace

static std::atomic<bool> waitedForFiles{false};

// A first signal asks the show to end at its next platform call.  A second
// one, while that end is under way, ends the process at once, unless output
// files are still being finished: a video cut off before its close cannot be
// played, so that signal only says what the end is waiting for, and a third
// ends the process.
static void OnSignal(int signalNumber) {
  int code = 128 + signalNumber;  // 130 for SIGINT, 129 for SIGHUP, 131 for SIGQUIT, 143 for SIGTERM
  int pending = PLT_SignalQuit(code);
  if (pending < 0) return;
  OutputsOpen open = PLT_OutputsOpenFromSignal();
  if (open != OutputsOpen::None && !waitedForFiles.exchange(true)) {
    const char* text = open == OutputsOpen::Video ? kFinishingVideo : kFinishingFiles;
    size_t length = open == OutputsOpen::Video ? sizeof kFinishingVideo - 1 : sizeof kFinishingFiles - 1;
    ssize_t ignored = write(STDERR_FILENO, text, length);
    (void)ignored;
    return;
  }
  TRM_RestoreFromSignal();
  _exit(pending);
}

void SIG_Install() {
  waitedForFiles = false;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns and sees the request
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);   // a closed terminal ends the show in the same orderly way
  sigaction(SIGQUIT, &action, nullptr);  // Ctrl+\ too: no core dump, the terminal given back
  // A closed pipe and a file grown to the size limit (ulimit -f) are failed
  // writes, reported with their reason (EPIPE, EFBIG) like any other.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}
