// Loading a data set into the show's buffers (see kit_show.h).
#include "kit_show.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "shell/assets.h"
#include "shell/memory.h"

namespace ref {

// Enters the data directory before starting the headless platform, reserving buffers, building
// tables and loading assets, then returns to the caller's directory; the flag is set first, and a
// directory that cannot be entered ends the process with status 1.
void LoadShow(const std::string& directory) {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const std::filesystem::path here = std::filesystem::current_path();
  if (chdir(directory.c_str()) != 0) {
    std::perror(directory.c_str());
    std::exit(1);
  }
  PlatformOptions options;
  options.headless = true;
  options.noSetup = true;
  PLT_Init(options);
  DEMO_AllocateBuffers();
  DEMO_InitScene3D();
  DEMO_FillRowOffset();
  DEMO_BuildTables();
  DEMO_LoadAssets();
  std::filesystem::current_path(here);
}

}  // namespace ref
