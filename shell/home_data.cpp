// The default data set in the user's data directory.  Made once, into a
// directory of its own beside the final one and renamed into place when the
// data kit is done, so that a start never finds half a set.  Owns nothing;
// writes only under $XDG_DATA_HOME/demo.
#include "shell/home_data.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/home.h"

namespace fs = std::filesystem;

static bool Fail(const std::string& message, int* exitCode) {
  std::fprintf(stderr, "demo: %s\n", message.c_str());
  *exitCode = 1;
  return false;
}

bool DEMO_UseHomeData(ShowOptions* options, int* exitCode) {
  const std::string home = HOM_DataHome();
  if (home.empty()) return Fail("--home-data needs XDG_DATA_HOME or HOME to be set", exitCode);
  const fs::path set = fs::path(home) / "demo" / "data-set";
  options->directory = set.string();
  options->platform.windowTitle = "demo \u2014 " + set.string();
  std::error_code error;
  if (fs::exists(set / "SAD.XM", error)) return true;
  if (fs::exists(set, error)) {
    return Fail(set.string() + " holds no data set (no SAD.XM); remove it, or name a data set with -C", exitCode);
  }
  std::fprintf(stderr, "demo: making the default data set in %s (once)\n", set.string().c_str());
  fs::create_directories(set.parent_path(), error);
  if (error) return Fail("cannot make " + set.parent_path().string() + ": " + error.message(), exitCode);
  const fs::path partial = set.parent_path() / ("data-set.partial-" + std::to_string(getpid()));
  fs::remove_all(partial, error);
  std::string why;
  if (!HOM_Run({HOM_ProgramDirectory() + "datakit", "make", partial.string()}, &why)) {
    fs::remove_all(partial, error);
    return Fail("cannot make the default data set in " + set.string() + ": " + why, exitCode);
  }
  std::error_code renamed;
  fs::rename(partial, set, renamed);
  if (renamed) {
    fs::remove_all(partial, error);
    // Another start may have made it meanwhile.
    if (fs::exists(set / "SAD.XM", error)) return true;
    return Fail("cannot move the default data set into " + set.string() + ": " + renamed.message(), exitCode);
  }
  return true;
}
