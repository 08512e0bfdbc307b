// The data kit's command line: `make`, `view`, `check`, `--help` and
// `--version`.  Owns only the argument parsing and the summary of `make`;
// the work is done by the KIT_* parts, which this file never reimplements.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/datakit/kit.h"

namespace fs = std::filesystem;

static const char kVersion[] = "datakit 1.0";

static const char kUsage[] =
    "usage: datakit make DIR                       write the default data set into DIR\n"
    "       datakit view FILE [--frame N] -o OUT   draw a PCX picture, a FLIC frame or an\n"
    "                                              ASC mesh into an indexed PNG picture\n"
    "       datakit check DIR                      read the data set in DIR as the show does\n"
    "                                              and report what it would trip over\n"
    "       datakit --help | --version\n";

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

static int MakeDataSet(const std::string& dir) {
  std::error_code error;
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

static int ViewCommand(int argc, char** argv) {
  std::string file, out;
  int frame = 0;
  bool haveFile = false, haveOut = false, haveFrame = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frame") == 0) {
      if (haveFrame || i + 1 >= argc || !ParseFrame(argv[i + 1], frame))
        return PrintUsageError("--frame needs one whole number");
      haveFrame = true;
      ++i;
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

int main(int argc, char** argv) {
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
  if (command == "make") {
    if (argc != 3) return PrintUsageError("make takes one directory");
    return MakeDataSet(argv[2]);
  }
  if (command == "check") {
    if (argc != 3) return PrintUsageError("check takes one directory");
    return KIT_Check(argv[2]);
  }
  if (command == "view") return ViewCommand(argc, argv);
  std::string problem = "unknown command '" + command + "'";
  return PrintUsageError(problem.c_str());
}
