/*
 * Gives the tests throwaway directories, whole-file reads and writes, and child processes with
 * captured output, and reads back the frame log and pictures a run leaves. Run sends a child's
 * output to files in a scratch directory of its own and reads them once the child has ended. The
 * kit data is built through it on first use, copied and patched for the fast variant, and then
 * shared until the test program exits. The file readers return an empty result for a missing file
 * instead of throwing.
 */
#include "support/test_support.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "demo-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the program.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

RunResult Run(const std::vector<std::string>& argv, const std::string& cwd) {
  ScratchDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  // Text still buffered here would be copied into the child and written a second time when its
  // streams are reopened.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "rb", stdin);
    std::freopen(outPath.c_str(), "wb", stdout);
    std::freopen(errPath.c_str(), "wb", stderr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search the PATH, so argv[0] must be a path; a relative one is looked up from
    // cwd, as the chdir has already happened.
    execv(args[0], args.data());
    // _exit skips the exit handlers and buffers inherited from the parent; 127 means the program
    // could not be started, 126 that cwd could not be entered.
    _exit(127);
  }
  RunResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by signal 11 gives 139.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

bool Have(const std::string& program) {
  // The name goes into the shell text unquoted, so it must be a plain word.
  return Run({"/bin/sh", "-c", "command -v " + program + " >/dev/null"}).exitCode == 0;
}

std::vector<std::string> OnVirtualDisplay(const std::string& screen, const std::string& script) {
  // The server writes its display number and then a newline to descriptor 3.
  std::string wrapped =
      "number=$(mktemp)\n"
      "Xvfb -displayfd 3 -screen 0 " +
      screen +
      "x24 -nolisten tcp -noreset 3>\"$number\" 2>/dev/null &\n"
      "server=$!\n"
      "for i in $(seq 200); do [ \"$(wc -l <\"$number\")\" -ge 1 ] && break; sleep 0.05; done\n"
      "DISPLAY=:$(cat \"$number\") && export DISPLAY\n"
      "rm -f \"$number\"\n"
      "(\n" +
      script +
      "\n)\n"
      "code=$?\n"
      "kill $server 2>/dev/null; wait $server 2>/dev/null\n"
      "exit $code\n";
  // The wait for the server lasts about 10 seconds at most (200 times 0.05). The script runs in a
  // subshell, so an exit in it still reaches the kill, and its code is saved before the kill
  // overwrites it.
  return {"/bin/sh", "-c", wrapped};
}

static ScratchDir* kitDirectory = nullptr;
static ScratchDir* fastKitDirectory = nullptr;
static pid_t kitOwner = 0;

// Only the process that made the data removes it: a forked child that exits
// (a death test) must leave it to its parent.
static void RemoveKitData() {
  if (getpid() != kitOwner) return;
  // Either pointer may still be null if its data was never asked for; delete then does nothing.
  delete fastKitDirectory;
  delete kitDirectory;
}

const std::string& KitData() {
  // Made once per test program, also when several threads ask at once.
  static const std::string path = [] {
    kitDirectory = new ScratchDir();
    kitOwner = getpid();
    std::atexit(RemoveKitData);
    RunResult made = Run({DATAKIT_BINARY, "make", kitDirectory->path()});
    if (made.exitCode != 0) throw std::runtime_error("datakit make failed: " + made.err);
    return kitDirectory->path();
  }();
  return path;
}

const std::string& FastKitData() {
  static const std::string path = [] {
    const std::string& kit = KitData();  // registers the removal at exit
    fastKitDirectory = new ScratchDir();
    // The patch goes into a copy, so users of KitData keep the normal speed.
    std::filesystem::copy(kit, fastKitDirectory->path(), std::filesystem::copy_options::recursive);
    // The module header's default speed and tempo, two 16-bit words.
    std::vector<uint8_t> xm = ReadFile(fastKitDirectory->file("SAD.XM"));
    if (xm.size() < 80) throw std::runtime_error("the kit's SAD.XM is too short");
    // Low byte first: 1, 0 is speed 1 and 255, 0 is tempo 255.
    xm[76] = 1;
    xm[77] = 0;
    xm[78] = 255;
    xm[79] = 0;
    WriteFile(fastKitDirectory->file("SAD.XM"), xm);
    return fastKitDirectory->path();
  }();
  return path;
}

}  // namespace test

namespace test {

std::vector<LogLine> ReadFrameLog(const std::string& path) {
  std::vector<LogLine> lines;
  std::ifstream in(path);
  std::string header;
  if (!std::getline(in, header) || header != "tick\tposition\trow\tstep\tframe_crc\tdac_crc") return lines;
  LogLine line;
  // Reading stops at the first line that does not parse, and the lines before it are kept.
  while (in >> line.tick >> line.position >> line.row >> line.step >> line.frameCrc >> line.dacCrc) {
    lines.push_back(line);
  }
  return lines;
}

std::string FrameFile(const std::string& dir, uint32_t tick) {
  char name[32];
  // Tick 42 gives /tick-000042.png; even a ten-digit tick needs only 21 of the 32 bytes.
  std::snprintf(name, sizeof name, "/tick-%06u.png", tick);
  return dir + name;
}

std::vector<uint8_t> ReadFrameIndices(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format must be set before the sizes are computed from it: with a colour map, a pixel is
  // one index byte.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image)), colours(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colours.data())) return {};
  return pixels;
}

}  // namespace test
