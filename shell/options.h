// The command line of the show.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// A point of the show (platform.h): a refresh tick, or the first tick of a named scene.

struct ShowOptions {
  PlatformOptions platform;
  std::string directory;       // -C DIR
  std::string startDirectory;  // where the program was started: screenshots go there
  std::string frameLog;        // --frame-log FILE
  std::string framesDir;       // --frames DIR
  int frameEvery = 1;          // --frame-every N
  std::string videoOut;        // --video-out FILE
  int videoWidth = 1440;       // --video-size WxH
  int videoHeight = 1080;
  int videoFps = 70;  // --video-fps 70|60
  ShowPoint from;     // --from NAME|TICK: what is shown and recorded begins here
  ShowPoint to;       // --to NAME|TICK: and ends just before this
};

// Parses argv.  Returns true to go on; false with exitCode set when the
// program should end at once (--help, --version, a bad option).
bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode);
