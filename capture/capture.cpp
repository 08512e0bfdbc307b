// What a headless run records, tick by tick, from the switch to the graphics
// mode to the end: the frame log and the displayed pictures.  Reads the
// display and the show's state; writes only its own files.
#include "capture/capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gfx/crc.h"
#include "gfx/png.h"
#include "platform/vga.h"
#include "scenes/timeline.h"
#include "shell/clock.h"

static struct {
  std::FILE* frameLog = nullptr;
  std::string framesDir;
  int frameEvery = 1;
} capture;

static void CloseCapture() {
  if (capture.frameLog) std::fclose(capture.frameLog);
  capture.frameLog = nullptr;
}

static void RecordTick(uint32_t) {
  if (!VGA_InGraphicsMode()) return;
  const uint32_t tick = frameCount.load();
  if (capture.frameLog) {
    std::fprintf(capture.frameLog, "%u\t%u\t%u\t%d\t%08x\t%08x\n", tick, playPosition.position, playPosition.row,
                 timelineStep, CRC_Compute(screenBase, kFrameBytes), CRC_Compute(VGA_Dac(), kPaletteBytes));
  }
  if (!capture.framesDir.empty() && tick % static_cast<uint32_t>(capture.frameEvery) == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "/tick-%06u.png", tick);
    std::string path = capture.framesDir + name;
    if (!PNG_WriteIndexed(path.c_str(), screenBase, kScreenWidth, kScreenHeight, VGA_Dac(), kShowPixelAspect)) {
      std::fprintf(stderr, "demo: cannot write %s\n", path.c_str());
      capture.framesDir.clear();
    }
  }
}

void DEMO_StartCapture(const ShowOptions& options) {
  if (!options.platform.headless) return;
  if (!options.frameLog.empty()) {
    capture.frameLog = std::fopen(options.frameLog.c_str(), "w");
    if (!capture.frameLog) {
      std::fprintf(stderr, "demo: cannot write %s\n", options.frameLog.c_str());
      std::exit(1);
    }
    std::fputs("tick\tposition\trow\tstep\tframe_crc\tdac_crc\n", capture.frameLog);
  }
  if (!options.framesDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.framesDir, error);
    capture.framesDir = options.framesDir;
    capture.frameEvery = options.frameEvery;
  }
  std::atexit(CloseCapture);
  PLT_SetTickObserver(RecordTick);
}
