// The playing module as both sound kits hold it: libxmp's context.  Only
// the platform's sound files include this.
#pragma once

#include <xmp.h>

struct SndModule {
  xmp_context context;
};
