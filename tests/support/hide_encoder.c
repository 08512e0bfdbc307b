/* A test shim loaded with LD_PRELOAD: FFmpeg's libraries seem to have no
   encoder named $HIDE_ENCODER, as a build of them without it would, so
   that a test can see what a program says when a codec it needs is
   missing.  Every other encoder is looked up as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

typedef const void* (*FindEncoder)(const char*);

/* The loaded libavcodec's path: it may be loaded privately (RTLD_LOCAL),
   where RTLD_NEXT does not reach. */
static int FindLibrary(struct dl_phdr_info* info, size_t size, void* found) {
  (void)size;
  if (info->dlpi_name && strstr(info->dlpi_name, "/libavcodec.so")) {
    *(const char**)found = info->dlpi_name;
    return 1;
  }
  return 0;
}

static FindEncoder RealFindEncoder(void) {
  FindEncoder real = (FindEncoder)dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
  if (real) return real;
  const char* path = NULL;
  dl_iterate_phdr(FindLibrary, &path);
  void* library = path ? dlopen(path, RTLD_NOLOAD | RTLD_LAZY) : NULL;
  return library ? (FindEncoder)dlsym(library, "avcodec_find_encoder_by_name") : NULL;
}

const void* avcodec_find_encoder_by_name(const char* name) {
  const char* hidden = getenv("HIDE_ENCODER");
  if (hidden && name && strcmp(hidden, name) == 0) return NULL;
  FindEncoder real = RealFindEncoder();
  return real ? real(name) : NULL;
}
