// The rooms' rule: only the platform talks to SDL, libxmp, ncurses and the
// terminal; the rest of the show is portable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string_view>

// The header an #include line names, or an empty view.
static std::string_view IncludedHeader(std::string_view line) {
  size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string_view::npos || line[hash] != '#') return {};
  size_t word = line.find_first_not_of(" \t", hash + 1);
  if (word == std::string_view::npos || line.substr(word, 7) != "include") return {};
  size_t open = line.find_first_of("<\"", word + 7);
  // Without this check an npos `open` would wrap to 0 in `open + 1`, and the search would start
  // over at the head of the line. For `#include <SDL.h>`, open is 9 and close 15, so the 5
  // characters between them come back.
  size_t close = open == std::string_view::npos ? open : line.find_first_of(">\"", open + 1);
  if (close == std::string_view::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

// SDL, libav and libsw match as prefixes, so SDL_image.h is caught as well; the other names must
// match whole. The empty view of a line without an include matches nothing.
static bool Forbidden(std::string_view header) {
  return header.substr(0, 3) == "SDL" || header == "xmp.h" || header == "curses.h" || header == "ncurses.h" ||
         header == "termios.h" || header == "sys/ioctl.h" || header.substr(0, 5) == "libav" ||
         header.substr(0, 5) == "libsw";  // FFmpeg's libraries
}

TEST(Layout, OnlyThePlatformIncludesSystemLibraries) {
  // The matcher is tried on known lines first: if it recognised nothing, the scan below would pass
  // whatever the rooms include.
  ASSERT_TRUE(Forbidden(IncludedHeader("#include <SDL.h>")));
  ASSERT_TRUE(Forbidden(IncludedHeader("  #  include \"termios.h\"")));
  ASSERT_TRUE(Forbidden(IncludedHeader("#include <libavcodec/avcodec.h>")));
  ASSERT_TRUE(Forbidden(IncludedHeader("#include <libswresample/swresample.h>")));
  ASSERT_FALSE(Forbidden(IncludedHeader("#include <cstdio>")));
  int files = 0;
  for (const char* room : {"shell", "gfx", "engine3d", "scenes", "capture"}) {
    // A room that does not exist makes the iterator throw, which fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_DIR) / room)) {
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        EXPECT_FALSE(Forbidden(IncludedHeader(line))) << entry.path().string() << ":" << number << ": " << line;
      }
      ++files;
    }
  }
  // Guards against a scan that passes because it found almost nothing to read.
  EXPECT_GT(files, 20);
}
