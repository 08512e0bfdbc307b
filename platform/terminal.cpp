// The text-mode console: the terminal's saved settings and their restore,
// clearing the screen, and reading single keys without echo.  Owns the
// terminal state; writes to stdout only the clear sequence, and only to a
// terminal in a run with a window.
#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {
constexpr int kEscapeSequenceMs = 30;  // the rest of an escape sequence arrives within this
}  // namespace

static struct {
  bool saved = false;
  struct termios original;
  std::atomic<bool> raw{false};
  std::atomic<bool> curses{false};
} trm;

void TRM_Save() {
  if (trm.saved || !isatty(STDIN_FILENO)) return;
  trm.saved = tcgetattr(STDIN_FILENO, &trm.original) == 0;
}

void TRM_Restore() {
  if (trm.curses.exchange(false)) endwin();
  if (trm.saved && trm.raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &trm.original);
}

void TRM_RestoreFromSignal() {
  if (trm.saved) tcsetattr(STDIN_FILENO, TCSANOW, &trm.original);
}

void TRM_SetCursesActive(bool active) { trm.curses = active; }

// A headless run leaves the terminal as it was: what it printed, and any
// progress line on the error stream, stay on the screen.
void TRM_Clear() {
  if (PLT_Options().headless || !isatty(STDOUT_FILENO)) return;
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
}

// Keys arrive one by one, unechoed; Ctrl+C still raises SIGINT.
static void EnterRaw() {
  struct termios raw = trm.original;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  trm.raw = true;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

static void LeaveRaw() {
  if (trm.raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &trm.original);
}

static bool InputWithin(int milliseconds) {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, milliseconds) > 0 && (input.revents & POLLIN);
}

bool TRM_KeyWaiting() {
  if (!trm.saved) return false;
  EnterRaw();
  bool waiting = InputWithin(0);
  LeaveRaw();
  return waiting;
}

int TRM_ReadKey() {
  if (!trm.saved) return 0;
  EnterRaw();
  int key = -1;
  for (;;) {
    struct pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {PLT_WakeDescriptor(), POLLIN, 0}};
    int ready = poll(wait, wait[1].fd >= 0 ? 2 : 1, -1);
    if (PLT_QuitPending()) break;
    if (ready <= 0) continue;  // interrupted by a signal that asked for nothing
    if (wait[1].revents & POLLIN) {
      char drain[16];
      while (read(wait[1].fd, drain, sizeof drain) > 0) {
      }
      continue;
    }
    unsigned char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 0) {  // end of input: nothing more will come
      key = 0;
      break;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      key = 0;
      break;
    }
    key = byte == '\n' ? 13 : byte;
    // A key without a character (an arrow, a function key) sends an escape
    // sequence: it reads as one press with code 0, Escape alone as 27.
    if (byte == 27 && InputWithin(kEscapeSequenceMs)) {
      unsigned char rest[16];
      while (InputWithin(0) && read(STDIN_FILENO, rest, sizeof rest) > 0) {
      }
      key = 0;
    }
    break;
  }
  LeaveRaw();
  return key;
}
