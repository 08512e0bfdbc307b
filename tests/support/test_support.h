// Small helpers shared by the test programs: scratch directories, files,
// and running the built programs with their output captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A fresh empty directory under the system's temporary directory, removed
// when the object goes out of scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);

struct RunResult {
  int exitCode = -1;  // the process's exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell), stdin from /dev/null, in `cwd`
// when given; stdout and stderr are captured.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd = "");

// Whether a program of that name is on the PATH.
bool Have(const std::string& program);

// The command that runs shell `script` on a virtual X server of its own with
// a screen of `screen` (such as "1024x768"), giving the script's exit code.
// Unlike xvfb-run -a, many may start at once: the server picks a free display
// itself; and it never resets, so a window may close and open again.
std::vector<std::string> OnVirtualDisplay(const std::string& screen, const std::string& script);

// The default data set made once per test program by `datakit make`.
const std::string& KitData();

// The kit's data with the music starting at speed 1 and 255 beats per
// minute, made once per test program: the whole show takes about 6,400
// ticks instead of 19,100 (the scenes of a fixed length keep theirs, and
// the module's own speed commands from (3, 32) on slow its rows again, at
// the fast tempo), and the first keyboard check comes about 530 ticks in.
const std::string& FastKitData();

}  // namespace test

namespace test {

struct LogLine {
  uint32_t tick, position, row;
  int step;
  std::string frameCrc, dacCrc;
};

// Reads a frame log written by `demo --headless --frame-log`; empty when the
// header is not the expected one.
std::vector<LogLine> ReadFrameLog(const std::string& path);

// The file in which `demo --frames DIR` keeps the frame of `tick`.
std::string FrameFile(const std::string& dir, uint32_t tick);

// The palette indices of a frame written by `--frames`, in rows; empty when
// the file cannot be read as one.
std::vector<uint8_t> ReadFrameIndices(const std::string& path);

}  // namespace test
