// The user's places: the program's own directory, the XDG data and pictures
// directories, and the helper programs the show runs.  Owns nothing beyond
// the calls; writes no file itself.
#include "platform/home.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Handed to posix_spawn in HOM_Run, so a helper program gets the same environment as the show.
extern char** environ;

std::string HOM_ProgramDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string program(path, static_cast<size_t>(length));
  // The + 1 keeps the slash: "/opt/show/demo" gives "/opt/show/".
  return program.substr(0, program.rfind('/') + 1);
}

std::string HOM_DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative or empty value fails this test and falls through to HOME.
  if (data && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share";
  return "";
}

std::string HOM_PicturesDirectory() {
#ifdef __EMSCRIPTEN__
  return "";  // a web page has no pictures directory of the user's
#else
  // xdg-user-dir answers the home directory for a name that is not set.
  std::FILE* answer = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
  if (!answer) return "";
  char line[PATH_MAX];
  std::string pictures;
  if (std::fgets(line, sizeof line, answer)) pictures = line;
  // The exit status is that of the shell, which is 127 when xdg-user-dir is not installed; any
  // line read is then dropped.
  if (pclose(answer) != 0) return "";
  while (!pictures.empty() && (pictures.back() == '\n' || pictures.back() == '/')) pictures.pop_back();
  // HOME loses its final slashes just as the answer did, so "/home/u/" and "/home/u" compare equal
  // below.
  const char* home = std::getenv("HOME");
  std::string homeDir = home ? home : "";
  while (!homeDir.empty() && homeDir.back() == '/') homeDir.pop_back();
  struct stat info;
  if (pictures.empty() || pictures[0] != '/' || pictures == homeDir || stat(pictures.c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return "";
  }
  return pictures;
#endif
}

bool HOM_Run(const std::vector<std::string>& argv, std::string* error) {
#ifdef __EMSCRIPTEN__
  *error = "a web page runs no programs, not " + argv[0];
  return false;
#else
  std::vector<char*> args;
  // The pointers borrow from argv's strings, which must stay unchanged until the spawn returns.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // args[0] is taken as a path, with no search through PATH. The error number is the return value,
  // not errno.
  int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    *error = "cannot run " + argv[0] + ": " + std::strerror(failed);
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR waits again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "lost " + argv[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  // The exit code is meaningful only after a normal exit; a child killed by a signal reports the
  // signal's number instead.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = argv[0] + (WIFEXITED(status) ? " ended with " + std::to_string(WEXITSTATUS(status))
                                        : " was ended by signal " + std::to_string(WTERMSIG(status)));
  return false;
#endif
}
