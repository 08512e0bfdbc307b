/* A test shim loaded with LD_PRELOAD: a calloc of exactly
   $FAIL_CALLOC_BYTES bytes (count times size) fails as it does when memory
   runs out, so that a test can see how a program ends then.  Every other
   request goes to the next calloc (the C library's, or a sanitizer's). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

typedef void* (*CallocFunction)(size_t, size_t);

/* What the lookup of the next calloc may itself ask for, before it is known. */
static char early[1024];
static size_t earlyUsed;

void* calloc(size_t count, size_t size) {
  static CallocFunction next;
  static int resolving;
  if (!next) {
    if (resolving) {
      size_t bytes = (count * size + 15) & ~(size_t)15;
      if (bytes > sizeof early - earlyUsed) return NULL;
      void* block = early + earlyUsed;
      earlyUsed += bytes;
      return block; /* static storage: already zero */
    }
    resolving = 1;
    next = (CallocFunction)dlsym(RTLD_NEXT, "calloc");
    resolving = 0;
    if (!next) return NULL;
  }
  const char* failing = getenv("FAIL_CALLOC_BYTES");
  if (failing && *failing && strtoull(failing, NULL, 10) == (unsigned long long)count * size) return NULL;
  return next(count, size);
}
