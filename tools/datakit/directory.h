// Working in a data set's directory for a while: the show's readers resolve
// the stored names relative to the current directory.
#pragma once

#include <filesystem>
#include <system_error>

// Enters `dir` (an empty path stays where it is) and returns on destruction.
class DirectoryVisit {
 public:
  explicit DirectoryVisit(const std::filesystem::path& dir) {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    if (!dir.empty()) std::filesystem::current_path(dir, error);
    entered_ = !error;
  }
  ~DirectoryVisit() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  DirectoryVisit(const DirectoryVisit&) = delete;
  DirectoryVisit& operator=(const DirectoryVisit&) = delete;
  bool entered() const { return entered_; }

 private:
  std::filesystem::path previous_;
  bool entered_ = false;
};
