// The main routine's start-up sequence: the sound kit, the memory plan and
// tables, every asset, the music and the show.  Control never comes back.
#include "shell/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// The kit's own line first; then which file was looked for and why it could
// not be read, and, when it is not there at all, how to make a data set.
[[noreturn]] static void ReportUnreadableMusic(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  const char* reason = nullptr;
  if (std::FILE* file = FIL_Open(kMusicFile, &reason)) std::fclose(file);
  if (!reason) reason = "cannot be read";
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(FIL_Resolve(kMusicFile), error);
  std::fprintf(stderr, "demo: looked for %s: %s", path.string().c_str(), reason);
  if (std::strcmp(reason, FIL_DescribeError(ENOENT)) == 0) {
    std::fputs("; `datakit make DIR` makes a default data set in DIR", stderr);
  }
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::exit(255);
}

void DEMO_InitSound() {
  SND_SetDefaults();
  SND_ConfigScreen();  // confirmed or cancelled, start-up goes on with the settings in force
  DEMO_CheckSound(SND_MeasureRefresh(&refreshPeriod));
  SND_Init();

  const SndDeviceInfo& device = SND_DeviceInfo();
  std::printf("Using %s\n%s, using port %X, IRQ %i and DMA %i\n", device.name, device.cardNames[device.cardType - 1],
              device.port, device.irq, device.dma);
  std::printf("Loading music\n");
  std::fflush(stdout);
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
  std::fflush(stdout);
  DEMO_BuildTables();
  DEMO_LoadAssets();
  SND_PlayModule(musicModule, 0);
  VGA_SetPalette(introPalette);
  VGA_SetPalette(fadePalette2);
  SCN_RunShow();
}
