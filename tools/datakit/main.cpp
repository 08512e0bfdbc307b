// The data kit's command line: `make`, `view`, `check`, `-h`/`--help` and
// `--version`; errors go to stderr after "datakit: ".  Owns only the argument parsing and the summary of `make`;
// the work is done by the KIT_* parts, which this file never reimplements.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/datakit/kit.h"

namespace fs = std::filesystem;

static const char kVersion[] = "datakit " DEMO_VERSION;  // the build's project version

static const char kUsage[] =
    "usage: datakit make DIR                       write the default data set into DIR\n"
    "       datakit view FILE [--frame N] -o OUT   draw a PCX picture, a FLIC frame or an\n"
    "                                              ASC mesh into an indexed PNG picture\n"
    "       datakit check DIR                      read the data set in DIR as the show does\n"
    "                                              and report what it would trip over\n"
    "       datakit -h | --help | --version\n"
    "Options take their value as the next argument or after '=' (--frame=3).\n";

static int PrintUsageError(const char* problem) {
  if (problem) std::fprintf(stderr, "datakit: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// Counts the regular files below `dir` and their bytes, for the summary of `make`.
static void CountFiles(const fs::path& dir, long& files, unsigned long long& bytes) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code sizeError;
    if (!it->is_regular_file(sizeError)) continue;
    uintmax_t size = it->file_size(sizeError);
    if (sizeError) continue;
    ++files;
    bytes += size;
  }
}

// A problem with a path the user named: "datakit: PATH: problem", exit code 1.
static int PathError(const std::string& path, const std::string& problem) {
  std::fprintf(stderr, "datakit: %s: %s\n", path.c_str(), problem.c_str());
  return 1;
}

static int MakeDataSet(const std::string& dir) {
  std::error_code error;
  if (fs::exists(dir, error) && !fs::is_directory(dir, error)) return PathError(dir, "not a directory");
  fs::create_directories(fs::path(dir) / "data", error);
  if (error) {
    std::fprintf(stderr, "datakit: cannot create %s/data: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  if (!KIT_WriteMusic(dir) || !KIT_WritePictures(dir) || !KIT_WriteMeshes(dir)) {
    std::fprintf(stderr, "datakit: the data set in %s is incomplete\n", dir.c_str());
    return 1;
  }
  long files = 0;
  unsigned long long bytes = 0;
  CountFiles(dir, files, bytes);
  std::printf("wrote the default data set to %s: %ld files, %llu bytes\n", dir.c_str(), files, bytes);
  return 0;
}

// A frame number: decimal digits only, at most 9 of them.
static bool ParseFrame(const char* text, int& frame) {
  size_t length = std::strlen(text);
  if (length == 0 || length > 9) return false;
  int value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  frame = value;
  return true;
}

static int CheckDataSet(const std::string& dir) {
  std::error_code error;
  if (!fs::exists(dir, error)) return PathError(dir, "no such directory");
  if (!fs::is_directory(dir, error)) return PathError(dir, "not a directory");
  return KIT_Check(dir);
}

static int ViewCommand(int argc, char** argv) {
  std::string file, out;
  int frame = 0;
  bool haveFile = false, haveOut = false, haveFrame = false;
  for (int i = 2; i < argc; ++i) {
    // --frame N and --frame=N
    bool joined = std::strncmp(argv[i], "--frame=", 8) == 0;
    if (joined || std::strcmp(argv[i], "--frame") == 0) {
      const char* value = joined ? argv[i] + 8 : i + 1 < argc ? argv[i + 1] : nullptr;
      if (haveFrame || !value || !ParseFrame(value, frame)) return PrintUsageError("--frame needs one whole number");
      haveFrame = true;
      if (!joined) ++i;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      if (haveOut || i + 1 >= argc) return PrintUsageError("-o needs one output file");
      out = argv[++i];
      haveOut = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return PrintUsageError("unknown option for view");
    } else {
      if (haveFile) return PrintUsageError("view takes one file");
      file = argv[i];
      haveFile = true;
    }
  }
  if (!haveFile || !haveOut) return PrintUsageError("view needs a file and -o OUT.png");
  return KIT_View(file, frame, out);
}

// The report on standard output is the command's result: a report that
// could not be written is a failure (exit code 1), said on the error
// stream; a closed pipe ends quietly with 141, as SIGPIPE's end would.
static int CheckedOutput(int exitCode) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitCode;
  int error = errno != 0 ? errno : EIO;
  if (error == EPIPE) return 128 + SIGPIPE;
  std::fprintf(stderr, "datakit: cannot write standard output: %s\n", std::strerror(error));
  return exitCode != 0 ? exitCode : 1;
}

static int Run(int argc, char** argv) {
  if (argc < 2) return PrintUsageError(nullptr);
  std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    if (argc != 2) return PrintUsageError("--help takes no arguments");
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    if (argc != 2) return PrintUsageError("--version takes no arguments");
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (command == "make" || command == "check") {
    if (argc < 3) return PrintUsageError((command + " needs a directory").c_str());
    if (argc > 3) return PrintUsageError(("unexpected argument '" + std::string(argv[3]) + "'").c_str());
    return command == "make" ? MakeDataSet(argv[2]) : CheckDataSet(argv[2]);
  }
  if (command == "view") return ViewCommand(argc, argv);
  std::string problem = "unknown command '" + command + "'";
  return PrintUsageError(problem.c_str());
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is seen as the write's EPIPE
  return CheckedOutput(Run(argc, argv));
}
