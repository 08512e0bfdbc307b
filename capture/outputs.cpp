// Checks the output paths of a run against each other, against the data
// set's files and against what they name on disk, without opening anything
// but a named pipe (to learn, without waiting, whether a program reads it;
// that end is held open until the process ends).
// Reads the manifest's names; writes nothing.
#include "capture/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "shell/manifest.h"

namespace fs = std::filesystem;

namespace {
struct Output {
  const char* option;
  std::string path;
  bool directory;
};
}  // namespace

static std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Names are compared as the file system would resolve them where both
// exist, and as spelt (normalised) otherwise.
static bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (a.lexically_normal() == b.lexically_normal()) return true;
  return fs::equivalent(a, b, error);
}

// Every file the show reads, by its stored name.
static std::vector<const char*> InputNames() {
  std::vector<const char*> names = {kMusicFile, kLightMapFile, kShadeTableFile, kAnimationFile};
  for (const PictureAsset& picture : kPictureAssets) names.push_back(picture.storedName);
  for (const MeshAsset& mesh : kMeshAssets) names.push_back(mesh.storedName);
  return names;
}

// The input an output would replace, or an empty string.  The data set's
// names are matched without regard to case, so an output that differs from
// an input only in case would stand in for it too.
static std::string InputAt(const fs::path& output) {
  const fs::path here = fs::current_path();
  for (const char* name : InputNames()) {
    const fs::path spelt = here / FIL_HostName(name), found = here / FIL_Resolve(name);
    if (SameFile(output, found) || Lower(output.lexically_normal().string()) == Lower(spelt.string())) {
      return found.string();
    }
  }
  return {};
}

// Why a file output cannot be written, before it is opened; empty when it
// can be tried.  A device such as /dev/null and a pipe that a program reads
// are written like files; a pipe that nobody reads would stop the run before
// it starts, and anything else that is not a regular file takes no output.
static std::string Unwritable(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {};  // opening it says what is wrong
  if (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  if (S_ISFIFO(info.st_mode)) {
    // The probe stays open to the end: closed now, it would tell the
    // reader that the writing is over before it has begun.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return {};
    return errno == ENXIO ? "a pipe that no program reads" : std::strerror(errno);
  }
  return "not a regular file";
}

OutputProblem OUT_CheckOutputs(const ShowOptions& options, std::string* message) {
  std::vector<Output> outputs;
  if (!options.frameLog.empty()) outputs.push_back({"--frame-log", options.frameLog, false});
  if (!options.platform.audioOut.empty()) outputs.push_back({"--audio-out", options.platform.audioOut, false});
  if (!options.videoOut.empty()) outputs.push_back({"--video-out", options.videoOut, false});
  if (!options.framesDir.empty()) outputs.push_back({"--frames", options.framesDir, true});
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (SameFile(outputs[i].path, outputs[j].path)) {
        *message = std::string(outputs[i].option) + " and " + outputs[j].option + " name the same file, " +
                   fs::path(outputs[i].path).lexically_normal().string();
        return OutputProblem::kUsage;
      }
    }
  }
  for (const Output& output : outputs) {
    const std::string input = InputAt(output.path);
    if (!input.empty()) {
      *message = std::string(output.option) + " names " + input + ", which the show reads";
      return OutputProblem::kUsage;
    }
  }
  for (const Output& output : outputs) {
    if (output.directory) continue;
    const std::string reason = Unwritable(output.path);
    if (!reason.empty()) {
      *message = output.path + ": " + reason;
      return OutputProblem::kCannotWrite;
    }
  }
  return OutputProblem::kNone;
}
