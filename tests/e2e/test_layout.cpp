// The rooms' rules: only the platform talks to SDL, libxmp, ncurses and the
// terminal, the rest of the show is portable; and a file includes only
// headers of its own room and of the floors below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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

namespace {

// The floors of the show, lowest first; rooms side by side on one floor
// (gfx and engine3d) do not include each other either.
struct Room {
  std::string name;
  int floor;
};

// The room of a source file or header, by its path from the top of the
// tree ("scenes/twirl.cpp", "shell/clock.h"); an empty name for a path
// outside the rooms (a system header, a test).
Room RoomOf(std::string_view path) {
  static const struct {
    std::string_view prefix;
    int floor;
  } kFloors[] = {
      {"platform/", 0},
      {"gfx/", 1},
      {"engine3d/", 1},
      // The shell's foundation: the orderly exit, the frame clock, the memory
      // plan with the asset manifest, and the run's options as plain values.
      {"shell/exit.", 2},
      {"shell/manifest.", 2},
      {"shell/clock.", 2},
      {"shell/memory.", 2},
      {"shell/show_options.", 2},
      {"scenes/", 3},
      {"capture/", 4},
      {"shell/", 5},  // the top: start-up, the loader, the options' parser, main
      {"tools/datakit/", 6},
  };
  for (const auto& floor : kFloors) {
    if (path.substr(0, floor.prefix.size()) == floor.prefix) {
      std::string_view prefix = floor.prefix;
      if (prefix.back() != '/') prefix = prefix.substr(0, prefix.size() - 1);  // the file's own module
      return {std::string(prefix), floor.floor};
    }
  }
  return {"", -1};
}

// Why `file` may not include `header`, or an empty string when it may.
std::string Breach(std::string_view file, std::string_view header) {
  const Room from = RoomOf(file), to = RoomOf(header);
  if (to.name.empty() || from.name.empty()) return "";
  if (to.floor > from.floor) return "a room above it";
  // The shell's two floors are one directory; other rooms are one each.
  const std::string_view fromDir = std::string_view(from.name).substr(0, from.name.find('/'));
  const std::string_view toDir = std::string_view(to.name).substr(0, to.name.find('/'));
  if (to.floor == from.floor && fromDir != toDir) return "a room beside it";
  return "";
}

}  // namespace

TEST(Layout, EachFileIncludesOnlyItsRoomAndTheFloorsBelow) {
  // The rule itself, on includes that would break it and ones that keep it.
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  } cases[] = {
      {"platform/display.cpp", "scenes/timeline.h", false},
      {"platform/display.cpp", "platform/vga.h", true},
      {"gfx/pcx.cpp", "engine3d/mesh.h", false},
      {"engine3d/mesh.cpp", "gfx/flc.h", false},
      {"shell/clock.cpp", "scenes/timeline.h", false},
      {"shell/exit.cpp", "shell/options.h", false},
      {"shell/exit.cpp", "gfx/flc.h", true},
      {"scenes/twirl.cpp", "shell/clock.h", true},
      {"scenes/twirl.cpp", "capture/capture.h", false},
      {"capture/capture.h", "shell/options.h", false},
      {"capture/capture.h", "shell/show_options.h", true},
      {"shell/main.cpp", "capture/capture.h", true},
      {"shell/startup.cpp", "tools/datakit/pictures.h", false},
      {"tools/datakit/check.cpp", "scenes/cues.h", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Breach(c.file, c.header).empty(), c.allowed) << c.file << " -> " << c.header;

  namespace fs = std::filesystem;
  const fs::path top(SOURCE_DIR);
  int files = 0;
  for (const char* room : {"platform", "gfx", "engine3d", "shell", "scenes", "capture", "tools/datakit"}) {
    for (const auto& entry : fs::directory_iterator(top / room)) {
      const std::string file = fs::relative(entry.path(), top).string();
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        const std::string header(IncludedHeader(line));
        const std::string why = Breach(file, header);
        EXPECT_TRUE(why.empty()) << file << ":" << number << ": includes " << header << ", of " << why;
      }
      ++files;
    }
  }
  EXPECT_GT(files, 60);
}
