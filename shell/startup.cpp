// The main routine's start-up sequence: the sound kit, the memory plan and
// tables, every asset, the music and the show.  Control never comes back.
#include "shell/startup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/sound.h"
#include "platform/vga.h"
#include "scenes/timeline.h"
#include "shell/assets.h"
#include "shell/clock.h"
#include "shell/exit.h"
#include "shell/manifest.h"
#include "shell/memory.h"

static int32_t refreshPeriod = 0;

// A data set near the directory the music was looked for in: a directory
// one or two levels below it (out/data-set, where the build scripts put
// one, first) holding the music.  Empty when there is none.  The look is
// bounded: a large tree below is not walked.
static std::filesystem::path NearbyDataSet() {
  namespace fs = std::filesystem;
  constexpr int kMostLooks = 4000;
  const auto holdsMusic = [](const fs::path& directory) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "sad.xm" && entry.is_regular_file(error)) return true;
    }
    return false;
  };
  if (holdsMusic("out/data-set")) return "out/data-set";
  std::vector<fs::path> levels[2];
  int looks = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", error)) {
    if (++looks > kMostLooks) break;
    if (entry.path().filename().string().front() != '.' && entry.is_directory(error)) levels[0].push_back(entry.path());
  }
  for (const fs::path& directory : levels[0]) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
      if (++looks > kMostLooks) break;
      if (entry.path().filename().string().front() != '.' && entry.is_directory(error))
        levels[1].push_back(entry.path());
    }
  }
  for (std::vector<fs::path>& level : levels) {
    std::sort(level.begin(), level.end());
    for (const fs::path& directory : level) {
      if (holdsMusic(directory)) return directory.lexically_normal();
    }
  }
  return {};
}

// The kit's own line first; then which file was looked for and why it could
// not be read, and, when it is not there at all, a data set nearby to name
// with -C, or how to make one.
[[noreturn]] static void ReportUnreadableMusic(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  const char* reason = nullptr;
  if (std::FILE* file = FIL_Open(kMusicFile, &reason)) std::fclose(file);
  if (!reason) reason = "cannot be read";
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(FIL_Resolve(kMusicFile), error);
  std::fprintf(stderr, "demo: looked for %s: %s", path.string().c_str(), reason);
  if (std::strcmp(reason, FIL_DescribeError(ENOENT)) == 0) {
    std::filesystem::path nearby = NearbyDataSet();
    if (!nearby.empty()) {
      // Named as the user can type it: from where the shell stands when the
      // program runs there, else in full.
      const char* shell = std::getenv("PWD");
      std::filesystem::path here = std::filesystem::current_path(error);
      bool sameDirectory = shell && std::filesystem::equivalent(shell, here, error);
      std::string name = sameDirectory ? nearby.string() : std::filesystem::absolute(nearby, error).string();
      std::fprintf(stderr, "; a data set is in %s: try `demo -C %s`", name.c_str(), name.c_str());
    } else {
      std::fputs("; `datakit make DIR` makes a default data set in DIR", stderr);
    }
  }
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::exit(255);
}

std::string DEMO_DeviceLines(const SndDeviceInfo& device) {
  static const char kFormat[] = "Using %s\n%s, using port %X, IRQ %i and DMA %i\n";
  const char* card = device.cardNames[device.cardType - 1];  // card types are numbered from 1
  const int length = std::snprintf(nullptr, 0, kFormat, device.name, card, device.port, device.irq, device.dma);
  std::string lines(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(lines.data(), lines.size(), kFormat, device.name, card, device.port, device.irq, device.dma);
  lines.pop_back();
  return lines;
}

void DEMO_InitSound() {
  SND_SetDefaults();
  SND_ConfigScreen();  // confirmed or cancelled, start-up goes on with the settings in force
  DEMO_CheckSound(SND_MeasureRefresh(&refreshPeriod));
  SND_Init();

  std::fputs(DEMO_DeviceLines(SND_DeviceInfo()).c_str(), stdout);
  std::printf("Loading music\n");
  DEMO_FlushOutput();
  int32_t loaded = SND_LoadModule(kMusicFile, 1, nullptr, &musicModule);
  if (loaded == kSndCannotOpenFile) SND_SetErrorHandler(ReportUnreadableMusic);
  DEMO_CheckSound(loaded);
  DEMO_CheckSound(SND_SyncToRefresh(refreshPeriod, CLK_OnRefresh, nullptr, nullptr));
}

void DEMO_Run() {
  DEMO_InitSound();
  std::printf("Allocating memory, might make your machine puke,..\n");
  DEMO_AllocateBuffers();
  DEMO_InitScene3D();
  DEMO_FillRowOffset();
  // The figure is part of the fixed text, not a sum of the allocations.
  std::printf("Allocated 14642240 bytes of memory,..\n");
  DEMO_FlushOutput();
  DEMO_BuildTables();
  DEMO_LoadAssets();
  SND_PlayModule(musicModule, 0);
  VGA_SetPalette(introPalette);
  VGA_SetPalette(fadePalette2);
  SCN_RunShow();
}
