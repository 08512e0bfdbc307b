// Resolves the show's stored DOS-style file names to host paths.  Owns no
// state; touches only the file system.
#include "platform/files.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

struct HostName {
  bool absolute = false;           // the name began with a separator
  std::vector<std::string> parts;  // its components, in UTF-8
};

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

// Folds a UTF-8 name for comparison: ASCII letters to lower case, A-ring
// (U+00C5) to a-ring, and the raw code-page-437 bytes 0x86 / 0x8F likewise.
static std::string Fold(std::string_view name) {
  std::string folded;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte >= 'A' && byte <= 'Z') {
      folded += static_cast<char>(byte - 'A' + 'a');
    } else if (byte == 0xC3 && i + 1 < name.size() &&
               (static_cast<unsigned char>(name[i + 1]) == 0x85 ||
                static_cast<unsigned char>(name[i + 1]) == 0xA5)) {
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

std::string FIL_Resolve(const char* storedName) {
  HostName host = SplitStoredName(storedName);
  fs::path resolved = host.absolute ? fs::path("/") : fs::path();
  bool found = true;
  for (const std::string& part : host.parts) {
    fs::path exact = resolved / part;
    std::error_code error;
    if (found && !fs::exists(exact, error)) {
      found = false;
      std::string want = Fold(part);
      fs::path directory = resolved.empty() ? fs::path(".") : resolved;
      for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (Fold(it->path().filename().string()) == want) {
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

std::FILE* FIL_Open(const char* storedName) {
  std::string path = FIL_Resolve(storedName);
  std::error_code error;
  if (path.empty() || fs::is_directory(path, error)) return nullptr;
  return std::fopen(path.c_str(), "rb");
}
