// The program: reads the options, starts the platform and runs the show,
// which ends the process itself.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/capture.h"
#include "capture/outputs.h"
#include "platform/platform.h"
#include "scenes/timeline.h"
#include "shell/exit.h"
#include "shell/home_data.h"
#include "shell/options.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  ShowOptions options;
  int exitCode = 0;
  // False also covers --help and --version, which leave the code at 0, while a mistake sets 2 or
  // 1. The usage text may still be buffered, so the flush inside DEMO_CheckedOutput can turn that
  // 0 into a failure code.
  if (!DEMO_ParseOptions(argc, argv, &options, &exitCode)) return DEMO_CheckedOutput(exitCode);
  if (options.homeData && !DEMO_UseHomeData(&options, &exitCode)) return exitCode;
  // This has to follow the parse, which has already resolved the output paths against the starting
  // directory. The data files' relative names are looked up from the new one.
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
    std::fprintf(stderr, "demo: cannot change to %s: %s\n", options.directory.c_str(), std::strerror(errno));
    return 1;
  }
  std::string problem;
  switch (OUT_CheckOutputs(options, &problem)) {
    case OutputProblem::kUsage:
      std::fprintf(stderr, "demo: %s\nTry 'demo --help'.\n", problem.c_str());
      return 2;
    case OutputProblem::kCannotWrite:
      std::fprintf(stderr, "demo: cannot write %s\n", problem.c_str());
      return 1;
    case OutputProblem::kNone:
      break;
  }
  PLT_Init(options.platform);
  PLT_SetQuitHandler(DEMO_ShutdownWithCode);
  PLT_SetSeek(
      options.from, options.to, [] { return timelineStep; }, kStepEnd);
  DEMO_StartCapture(options);
  DEMO_Run();
}
