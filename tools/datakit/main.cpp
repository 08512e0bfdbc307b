// The data kit's command line: `make`, `view`, `check`, `-h`/`--help` and
// `--version`; errors go to stderr after "datakit: ".  Owns the argument
// parsing and where `make` writes (a new directory beside the target,
// renamed into place); the work is done by the KIT_* parts, which this file
// never reimplements.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/datakit/kit.h"

namespace fs = std::filesystem;

static const char kVersion[] = "datakit " DEMO_VERSION;  // the build's project version

static const char kUsage[] =
    "usage: datakit make [--force] DIR             write the default data set into DIR, a new\n"
    "                                              or empty directory (--force: over the set's\n"
    "                                              own files in one that holds others)\n"
    "       datakit view FILE [--frame N] -o OUT   draw a PCX picture, a FLIC frame or an\n"
    "                                              ASC mesh into an indexed PNG picture\n"
    "       datakit check DIR                      read the data set in DIR as the show does\n"
    "                                              and report what it would trip over\n"
    "       datakit -h | --help | --version\n"
    "Options take their value as the next argument or after '=' (--frame=3).\n";

// A null `problem` prints the usage alone, as when no command is given. The result is 2, so
// callers return it straight as the exit code; failures with a path give 1 instead.
static int PrintUsageError(const char* problem) {
  if (problem) std::fprintf(stderr, "datakit: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// Counts the regular files below `dir` and their bytes, for the summary of `make`.
static void CountFiles(const fs::path& dir, long& files, unsigned long long& bytes) {
  std::error_code error;
  // The error-code overloads report trouble instead of throwing. An error while walking ends the
  // loop, and the totals keep what was counted up to then.
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code sizeError;
    // `sizeError` is separate from `error` so that one unreadable entry is skipped without ending
    // the walk.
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

// Moves every file of the made set into the existing directory `target`,
// each by one rename over the file of the same name; the directories of the
// set are created where missing.  Other files in `target` stay as they are.
static bool MoveSetInto(const fs::path& made, const fs::path& target, std::string& problem) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(made, error), end; !error && it != end; it.increment(error)) {
    const fs::path to = target / fs::relative(it->path(), made, error);
    if (error) break;
    if (it->is_directory(error)) {
      if (!fs::is_directory(to, error)) fs::create_directory(to, error);
    } else {
      fs::rename(it->path(), to, error);
    }
    if (error) {
      problem = "cannot replace " + to.string() + ": " + error.message();
      return false;
    }
  }
  if (error) problem = "cannot read back the made set: " + error.message();
  return !error;
}

// The set is written into a new directory beside the target and renamed
// into place once complete, so a failure leaves the target as it was.  An
// existing directory that holds anything is left alone unless `force`; with
// it, the set's own files replace theirs one by one and nothing else in it
// is touched.
static int MakeDataSet(const std::string& dir, bool force) {
  std::error_code error;
  fs::path target = fs::absolute(dir, error).lexically_normal();
  if (error) return PathError(dir, error.message());
  if (!target.has_filename()) target = target.parent_path();  // "out/" is "out"
  const fs::file_status status = fs::status(target, error);
  const bool exists = fs::exists(status);
  if (exists && !fs::is_directory(status)) return PathError(dir, "not a directory");
  error.clear();  // a target that does not exist is an error to status(), not to us
  const bool empty = !exists || fs::is_empty(target, error);
  if (error) return PathError(dir, error.message());
  if (!empty && !force) {
    return PathError(dir, "not empty; `datakit make --force DIR` writes the set's files over theirs");
  }
  if (!target.has_parent_path() || target == target.root_path()) return PathError(dir, "not empty");
  const fs::path parent = target.parent_path();
  if (!fs::is_directory(parent, error)) {
    fs::create_directories(parent, error);
    if (error) {
      std::fprintf(stderr, "datakit: cannot create %s: %s\n", parent.c_str(), error.message().c_str());
      return 1;
    }
  }
  std::string pattern = (parent / ("." + target.filename().string() + ".making-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "datakit: cannot create a directory in %s: %s\n", parent.c_str(), std::strerror(errno));
    return 1;
  }
  const fs::path made = pattern;
  auto giveUp = [&made](const std::string& problem) {
    std::error_code ignored;
    fs::remove_all(made, ignored);
    if (!problem.empty()) std::fprintf(stderr, "datakit: %s\n", problem.c_str());
    return 1;
  };
  fs::create_directory(made / "data", error);
  if (error) return giveUp("cannot create " + (made / "data").string() + ": " + error.message());
  if (!KIT_WriteMusic(made) || !KIT_WritePictures(made) || !KIT_WriteMeshes(made)) {
    return giveUp("nothing was written to " + dir + ": the data set could not be made");
  }
  long files = 0;
  unsigned long long bytes = 0;
  CountFiles(made, files, bytes);
  if (empty) {
    if (exists) fs::remove(target, error);  // an empty directory gives way to the made one
    if (!error) fs::rename(made, target, error);
    if (error) return giveUp("cannot rename the made set to " + dir + ": " + error.message());
  } else {
    std::string problem;
    if (!MoveSetInto(made, target, problem)) return giveUp(problem);
    giveUp("");
  }
  if (empty) {  // the temporary directory was private; the set is not
    const mode_t mask = umask(0);
    umask(mask);
    chmod(target.c_str(), 0777 & ~mask);
  }
  std::printf("wrote the default data set to %s: %ld files, %llu bytes\n", dir.c_str(), files, bytes);
  return 0;
}

// A frame number: decimal digits only, at most 9 of them.
static bool ParseFrame(const char* text, int& frame) {
  size_t length = std::strlen(text);
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow.
  if (length == 0 || length > 9) return false;
  int value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // For "42" the value goes 0, 4, then 4 * 10 + 2 = 42.
    value = value * 10 + (text[i] - '0');
  }
  // Stored only after every digit has passed, so a rejected text leaves the caller's value alone.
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
  std::error_code error;
  if (out == file || fs::equivalent(file, out, error)) {
    return PathError(out, "is the file being viewed; name another output");
  }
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
    // make takes --force before or after its directory.
    std::vector<std::string> args(argv + 2, argv + argc);
    bool force = false;
    if (command == "make") {
      auto given = std::find(args.begin(), args.end(), "--force");
      if (given != args.end()) {
        force = true;
        args.erase(given);
      }
    }
    if (args.empty()) return PrintUsageError((command + " needs a directory").c_str());
    if (args.size() > 1) return PrintUsageError(("unexpected argument '" + args[1] + "'").c_str());
    if (args[0].empty()) return PrintUsageError((command + " needs a directory, not an empty name").c_str());
    return command == "make" ? MakeDataSet(args[0], force) : CheckDataSet(args[0]);
  }
  if (command == "view") return ViewCommand(argc, argv);
  std::string problem = "unknown command '" + command + "'";
  return PrintUsageError(problem.c_str());
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is seen as the write's EPIPE
  return CheckedOutput(Run(argc, argv));
}
