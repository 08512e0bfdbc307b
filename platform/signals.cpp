// The signals that end the show: SIGINT, SIGTERM and SIGHUP ask for the
// orderly end at the show's next platform call; a closed pipe is a failed
// write like any other.  Owns the handlers only; the quit state they set
// is platform.cpp's.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/backend.h"

// A first signal asks the show to end at its next platform call; a second
// one, while that request is still pending, ends the process at once.
static void OnSignal(int signalNumber) {
  int code = 128 + signalNumber;  // 130 for SIGINT, 129 for SIGHUP, 143 for SIGTERM
  int pending = PLT_SignalQuit(code);
  if (pending >= 0) {
    TRM_RestoreFromSignal();
    _exit(pending);
  }
}

void SIG_Install() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns and sees the request
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // a closed terminal ends the show in the same orderly way
  // A closed pipe is a failed write, reported like any other.
  signal(SIGPIPE, SIG_IGN);
}
