// The command line of the show.
#pragma once

#include <string>

#include "platform/platform.h"

struct ShowOptions {
  PlatformOptions platform;
  std::string directory;  // -C DIR
  std::string frameLog;   // --frame-log FILE
  std::string framesDir;  // --frames DIR
  int frameEvery = 1;     // --frame-every N
  std::string videoOut;   // --video-out FILE
  int videoWidth = 1440;  // --video-size WxH
  int videoHeight = 1080;
  int videoFps = 70;      // --video-fps 70|60
};

// Parses argv.  Returns true to go on; false with exitCode set when the
// program should end at once (--help, --version, a bad option).
bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode);
