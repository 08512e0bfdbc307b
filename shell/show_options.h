// What the command line asks of a run, as plain values: the options that
// the parser (shell/options.h) fills and that capture and start-up read.
// Types only, so that every floor above the foundation may include it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/types.h"
#include "platform/video.h"

// ShowPoint, a point of the show for --from and --to: platform.h (the seek is the platform's).

struct ShowOptions {
  PlatformOptions platform;
  std::string directory;       // -C DIR
  bool homeData = false;       // --home-data: the default set in the user's data directory
  std::string startDirectory;  // where the program was started (empty: it cannot be read)
  std::string shotDir;         // --shot-dir DIR: where screenshots go
  std::string frameLog;        // --frame-log FILE
  std::string framesDir;       // --frames DIR
  int frameEvery = 1;          // --frame-every N
  std::string videoOut;        // --video-out FILE
  int videoWidth = 1440;       // --video-size WxH
  int videoHeight = 1080;
  int videoFps = kRefreshesPerSecond;                 // --video-fps 70|60
  VideoQuality videoQuality = VideoQuality::kMedium;  // --video-quality low|medium|high
  ShowPoint from;                                     // --from NAME|TICK: what is shown and recorded begins here
  ShowPoint to;                                       // --to NAME|TICK: and ends just before this
};
