// Video files in the page: there is no encoder in the web build, so every
// attempt to open one fails with a sentence saying so.  The page itself
// never asks for one; the operations exist so that capture links unchanged.
#include "platform/video.h"

namespace {
constexpr char kNoEncoder[] = "the web page writes no video files";
}  // namespace

const char* VID_Extensions() { return "none in the web page"; }

static bool Refuse(std::string* error) {
  if (error) *error = kNoEncoder;
  return false;
}

bool VID_Open(const std::string&, const VideoFormat&, std::string* error) { return Refuse(error); }
bool VID_NextFrame(int64_t, VideoPicture*, std::string* error) { return Refuse(error); }
bool VID_SendFrame(int64_t, std::string* error) { return Refuse(error); }
bool VID_WriteAudio(const int16_t*, size_t, std::string* error) { return Refuse(error); }
bool VID_Close(std::string* error) { return Refuse(error); }
void VID_Abort() {}
int VID_UsableCpus() { return 1; }
