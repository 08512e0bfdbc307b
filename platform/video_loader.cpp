// The video encoder's operations as the program calls them, forwarded to the
// encoder module (demo-video.so) that the first one loads: beside the
// program in a build tree, in the installed tree's module directory
// (DEMO_MODULE_DIR, relative to the program's directory) otherwise.  FFmpeg's
// libraries are most of what the program would otherwise load at every
// start, so a run that writes no video never loads them.  Owns the module's
// handle; encodes nothing itself.
#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/home.h"
#include "platform/platform.h"
#include "platform/video_module.h"

#ifndef DEMO_MODULE_DIR
#error "DEMO_MODULE_DIR comes from the build: the module's directory relative to the installed program's"
#endif

namespace {
constexpr char kModuleName[] = "demo-video.so";
}  // namespace

static struct {
  std::once_flag loaded;
  const VideoEncoderOps* ops = nullptr;
  std::string failure;
} loader;

// Where the module may be, in the order they are tried.
static std::vector<std::string> ModulePaths() {
  const std::string program = HOM_ProgramDirectory();
  return {program + kModuleName, program + DEMO_MODULE_DIR "/" + kModuleName};
}

static void Load() {
  // The first place that holds the module is the one loaded; a module that
  // is there but cannot load is named with the loader's reason.
  const std::vector<std::string> paths = ModulePaths();
  void* module = nullptr;
  std::string path;
  for (const std::string& candidate : paths) {
    if (access(candidate.c_str(), F_OK) != 0) continue;
    path = candidate;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      loader.failure = "cannot load the video encoder " + path + ": " + (why ? why : "unknown error");
      return;
    }
    break;
  }
  if (!module) {
    loader.failure = "cannot load the video encoder " + paths[0] + " or " + paths[1] + ": neither is there";
    return;
  }
  auto entry = reinterpret_cast<VideoEncoderEntry>(dlsym(module, kVideoEncoderEntry));
  if (!entry) {
    loader.failure = "the video encoder " + path + " has no entry point";
    return;
  }
  loader.ops = entry(PLT_OutputFailed);
}

static const VideoEncoderOps* Encoder(std::string* error) {
  std::call_once(loader.loaded, Load);
  if (!loader.ops && error) *error = loader.failure;
  return loader.ops;
}

const char* VID_Extensions() {
  const VideoEncoderOps* ops = Encoder(nullptr);
  return ops ? ops->extensions() : ".mkv, .mp4 or .webm";
}

bool VID_Open(const std::string& path, const VideoFormat& format, std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->open(path, format, error);
}

bool VID_NextFrame(int64_t frame, VideoPicture* picture, std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->nextFrame(frame, picture, error);
}

bool VID_SendFrame(int64_t frame, std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->sendFrame(frame, error);
}

bool VID_WriteAudio(const int16_t* samples, size_t frames, std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->writeAudio(samples, frames, error);
}

bool VID_Close(std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->close(error);
}

void VID_Abort() {
  if (const VideoEncoderOps* ops = Encoder(nullptr)) ops->abort();
}

int VID_UsableCpus() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}
