// The program: reads the options, starts the platform and runs the show,
// which ends the process itself.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/capture.h"
#include "platform/platform.h"
#include "scenes/timeline.h"
#include "shell/exit.h"
#include "shell/options.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  ShowOptions options;
  int exitCode = 0;
  if (!DEMO_ParseOptions(argc, argv, &options, &exitCode)) return exitCode;
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
    std::fprintf(stderr, "demo: cannot change to %s: %s\n", options.directory.c_str(), std::strerror(errno));
    return 1;
  }
  PLT_Init(options.platform);
  PLT_SetQuitHandler(DEMO_ShutdownWithCode);
  PLT_SetSeek(
      options.from, options.to, [] { return timelineStep; }, kStepEnd);
  DEMO_StartCapture(options);
  DEMO_Run();
}
