/* A test shim loaded with LD_PRELOAD: an open of a file whose name ends in
   $SLOW_OPEN_SUFFIX (without regard to case) first sleeps $SLOW_OPEN_MS
   milliseconds, so that a test can hold a program in the middle of its
   loading and look at what it has done so far.  With
   $SLOW_OPEN_INTERRUPTIBLE set, a signal that arrives meanwhile ends the
   open with EINTR, as an open on a hung network file system does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

/* 0 once the hold is over; -1 when a signal interrupted it. */
static int Hold(const char* path) {
  const char* suffix = getenv("SLOW_OPEN_SUFFIX");
  if (!suffix || !*suffix || !path) return 0;
  size_t length = strlen(path), suffixLength = strlen(suffix);
  if (length < suffixLength || strcasecmp(path + length - suffixLength, suffix) != 0) return 0;
  const char* ms = getenv("SLOW_OPEN_MS");
  long wait = ms ? atol(ms) : 1000;
  struct timespec time = {wait / 1000, (wait % 1000) * 1000000L};
  while (nanosleep(&time, &time) != 0) {
    if (getenv("SLOW_OPEN_INTERRUPTIBLE")) return -1;
  }
  return 0;
}

typedef int (*OpenFunction)(const char*, int, ...);

static int Forward(const char* name, const char* path, int flags, mode_t mode) {
  if (Hold(path) != 0) {
    errno = EINTR;
    return -1;
  }
  OpenFunction real = (OpenFunction)dlsym(RTLD_NEXT, name);
  return real(path, flags, mode);
}

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Forward("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Forward("open64", path, flags, mode);
}

int __open_2(const char* path, int flags) { return Forward("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return Forward("open64", path, flags, 0); }
