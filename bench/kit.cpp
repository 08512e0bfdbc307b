// The kit's data set for the benchmarks (see kit.h).
#include "kit.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine3d/raster.h"
#include "reference/kit_show.h"
#include "shell/memory.h"

namespace bench {

namespace {

// Empty until the set has been made, which is how KitDirectory knows whether it still has to build
// it.
std::string kitDirectory;

void RemoveKit() { std::filesystem::remove_all(kitDirectory); }

}  // namespace

const std::string& KitDirectory() {
  if (kitDirectory.empty()) {
    char pattern[] = "/tmp/bench-kit-XXXXXX";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The datakit program is looked for beside the running executable, so the current directory
    // does not matter.
    std::string kit = self.substr(0, self.rfind('/')) + "/datakit";
    if (!mkdtemp(pattern)) std::abort();
    std::string make = "'" + kit + "' make '" + pattern + "' > /dev/null";
    if (std::system(make.c_str()) != 0) std::abort();
    // Set only once datakit has succeeded, so a later call never gets a half-made set.
    kitDirectory = pattern;
    std::atexit(RemoveKit);
  }
  return kitDirectory;
}

void UseKitShow() {
  ref::LoadShow(KitDirectory());
  R3D_BindSources(RasterSources{lightMap, shadeTable, texturePages, introPicture, rowOffset});
}

}  // namespace bench
