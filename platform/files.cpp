// Resolves the show's stored DOS-style file names to host paths and opens
// them for reading.  Owns no state; touches only the file system.  Only a
// regular file is ever opened: a pipe or a device named as a data file would
// block start-up or never end.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/backend.h"

namespace fs = std::filesystem;

namespace {

struct HostName {
  bool absolute = false;           // the name began with a separator
  std::vector<std::string> parts;  // its components, in UTF-8
};

}  // namespace

// The stored name as host path components: trailing blanks dropped,
// backslashes as separators, the code-page-437 byte 0x86 as a-ring.
static HostName SplitStoredName(const char* storedName) {
  std::string_view name(storedName);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  HostName host;
  host.absolute = !name.empty() && (name.front() == '\\' || name.front() == '/');
  std::string part;
  for (char ch : name) {
    if (ch == '\\' || ch == '/') {
      if (!part.empty()) host.parts.push_back(part);
      part.clear();
    } else if (static_cast<unsigned char>(ch) == 0x86) {
      part += "\xC3\xA5";  // U+00E5
    } else {
      part += ch;
    }
  }
  if (!part.empty()) host.parts.push_back(part);
  return host;
}

std::string FIL_FoldName(std::string_view name) {
  std::string folded;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte >= 'A' && byte <= 'Z') {
      folded += static_cast<char>(byte - 'A' + 'a');
    } else if (byte == 0xC3 && i + 1 < name.size() &&
               (static_cast<unsigned char>(name[i + 1]) == 0x85 || static_cast<unsigned char>(name[i + 1]) == 0xA5)) {
      folded += "\xC3\xA5";
      ++i;
    } else if (byte == 0x86 || byte == 0x8F) {
      folded += "\xC3\xA5";
    } else {
      folded += static_cast<char>(byte);
    }
  }
  return folded;
}

std::string FIL_HostName(const char* storedName) {
  HostName host = SplitStoredName(storedName);
  fs::path path = host.absolute ? fs::path("/") : fs::path();
  for (const std::string& part : host.parts) path /= part;
  return path.string();
}

std::string FIL_Resolve(const char* storedName) {
  HostName host = SplitStoredName(storedName);
  fs::path resolved = host.absolute ? fs::path("/") : fs::path();
  bool found = true;
  for (const std::string& part : host.parts) {
    fs::path exact = resolved / part;
    std::error_code error;
    if (found && !fs::exists(exact, error)) {
      found = false;
      std::string want = FIL_FoldName(part);
      fs::path directory = resolved.empty() ? fs::path(".") : resolved;
      for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (FIL_FoldName(it->path().filename().string()) == want) {
          exact = resolved / it->path().filename();
          found = true;
          break;
        }
      }
    }
    resolved = exact;
  }
  return resolved.string();
}

const char* FIL_DescribeError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "file not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    default:
      return std::strerror(error);
  }
}

// Why `info` cannot be read as a data file; null for a regular file.
static const char* NotAFile(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return FIL_DescribeError(EISDIR);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  return nullptr;
}

std::FILE* FIL_OpenPath(const std::string& path, const char** reason) {
  const char* problem = nullptr;
  const auto fail = [&](const char* why) -> std::FILE* {
    if (reason) *reason = why;
    return nullptr;
  };
  // Decided from the name first, so that a pipe or a device is never opened.
  struct stat info;
  if (path.empty()) return fail(FIL_DescribeError(ENOENT));
  if (stat(path.c_str(), &info) != 0) return fail(FIL_DescribeError(errno));
  if ((problem = NotAFile(info))) return fail(problem);
  // Not blocking, in case the name was replaced since; an open that a slow
  // file system still holds up is ended by a quit request (SIGTERM, SIGINT).
  int fd;
  while ((fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {
    PLT_TakeQuit();
  }
  if (fd < 0) return fail(FIL_DescribeError(errno));
  if (fstat(fd, &info) != 0 || (problem = NotAFile(info))) {
    if (!problem) problem = FIL_DescribeError(errno);
    close(fd);
    return fail(problem);
  }
  // O_NONBLOCK changes nothing for the reads of a regular file.
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    problem = FIL_DescribeError(errno);
    close(fd);
    return fail(problem);
  }
  if (reason) *reason = nullptr;
  return file;
}

std::FILE* FIL_Open(const char* storedName, const char** reason) {
  return FIL_OpenPath(FIL_Resolve(storedName), reason);
}

FileRead FIL_ReadWithSignature(const char* storedName, const char* signature, size_t signatureBytes, size_t maxBytes,
                               std::vector<uint8_t>* bytes) {
  bytes->clear();
  std::FILE* file = FIL_Open(storedName);
  if (!file) return FileRead::kCannotOpen;
  FileRead result = FileRead::kOk;
  std::vector<uint8_t> head(signatureBytes);
  struct stat info;
  if (std::fread(head.data(), 1, signatureBytes, file) != signatureBytes ||
      std::memcmp(head.data(), signature, signatureBytes) != 0) {
    result = FileRead::kWrongKind;
  } else if (fstat(fileno(file), &info) != 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
    result = FileRead::kWrongKind;
  } else {
    *bytes = std::move(head);
    uint8_t block[65536];
    size_t got;
    while (bytes->size() <= maxBytes && (got = std::fread(block, 1, sizeof block, file)) > 0) {
      bytes->insert(bytes->end(), block, block + got);
    }
    // A file that grew while it was read is held to the same cap.
    if (std::ferror(file) || bytes->size() > maxBytes) result = FileRead::kWrongKind;
  }
  std::fclose(file);
  if (result != FileRead::kOk) bytes->clear();
  return result;
}
