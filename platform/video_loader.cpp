// The video encoder's operations as the program calls them, forwarded to the
// encoder module (demo-video.so beside the program) that the first one
// loads.  FFmpeg's libraries are most of what the program would otherwise
// load at every start, so a run that writes no video never loads them.
// Owns the module's handle; encodes nothing itself.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/video_module.h"

namespace {
constexpr char kModuleName[] = "demo-video.so";
}  // namespace

static struct {
  std::once_flag loaded;
  const VideoEncoderOps* ops = nullptr;
  std::string failure;
} loader;

// The directory of the running program, with its final slash.
static std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string program(path, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

static void Load() {
  std::string path = ProgramDirectory() + kModuleName;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    loader.failure = "cannot load the video encoder " + path + ": " + (why ? why : "unknown error");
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

bool VID_NextFrame(VideoPicture* picture, std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->nextFrame(picture, error);
}

bool VID_SendFrame(std::string* error) {
  const VideoEncoderOps* ops = Encoder(error);
  return ops && ops->sendFrame(error);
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
