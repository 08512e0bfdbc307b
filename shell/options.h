// The command line of the show.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/video.h"

// A point of the show: a refresh tick, or the first tick of a named scene.
struct ShowPoint {
  uint32_t tick = 0;  // when step is 0; 0 with step 0: not given
  int step = 0;       // the timeline step that the scene begins with
  bool given() const { return tick != 0 || step != 0; }
};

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
  int videoFps = 70;                                  // --video-fps 70|60
  VideoQuality videoQuality = VideoQuality::kMedium;  // --video-quality low|medium|high
  ShowPoint from;                                     // --from NAME|TICK: what is shown and recorded begins here
  ShowPoint to;                                       // --to NAME|TICK: and ends just before this
};

// Parses argv.  Returns true to go on; false with exitCode set when the
// program should end at once (--help, --version, a bad option).
bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode);
