// The rooms' rule: only the platform talks to SDL, libxmp, ncurses and the
// terminal; the rest of the show is portable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

TEST(Layout, OnlyThePlatformIncludesSystemLibraries) {
  const std::regex forbidden(R"(^\s*#\s*include\s*[<"](SDL[^>"]*|xmp\.h|n?curses\.h|termios\.h|sys/ioctl\.h)[>"])");
  int files = 0;
  for (const char* room : {"shell", "gfx", "engine3d", "scenes"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_DIR) / room)) {
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        EXPECT_FALSE(std::regex_search(line, forbidden)) << entry.path().string() << ":" << number << ": " << line;
      }
      ++files;
    }
  }
  EXPECT_GT(files, 20);
}
