// The console's streams as the show asks about them; shared by every
// backend (a page's streams are never one terminal).
#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

bool CON_StreamsShareATerminal() {
  struct stat out, err;
  if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}
