// The screenshot writer.  The show's thread only copies the picture; a
// thread of the writer's own deflates the two files, so a screenshot never
// stalls the show.  Owns that thread and its queue; writes only demo-*.png,
// and makes the pictures directory's demo/ for them.
#include "capture/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/png.h"
#include "platform/home.h"
#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/types.h"
#include "platform/vga.h"

namespace {
constexpr int kShotWidth = 1600, kShotHeight = 1200;  // each pixel a 5x6 block
constexpr int kMaxNumber = 9999;

struct Shot {
  std::vector<uint8_t> pixels, dac;
};
}  // namespace

static struct {
  std::string directory;
  bool makeDirectory = false;  // the pictures directory's demo/, made for the first shot
  std::thread writer;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Shot> queue;  // under lock
  bool closing = false;    // under lock: the writer ends once the queue is empty
  int next = 1;            // writer only: the first number that may be free
} shot;

static std::string NameOf(int number, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "/demo-%04d%s.png", number, suffix);
  return shot.directory + name;
}

// Creates `path` only if nothing is there; null with errno set otherwise.
static std::FILE* CreateNew(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

static bool Close(std::FILE* file, bool written) {
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (closed) errno = error;
  return written && closed;
}

static void Write(const Shot& picture) {
  if (shot.makeDirectory) {
    if (mkdir(shot.directory.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "demo: cannot make %s: %s\n", shot.directory.c_str(), std::strerror(errno));
      return;
    }
    shot.makeDirectory = false;
  }
  // The first number whose two names are both free; the files are created
  // exclusively, so another program taking a name meanwhile only moves us on.
  std::FILE* plain = nullptr;
  std::string plainPath, widePath;
  for (; shot.next <= kMaxNumber && !plain; ++shot.next) {
    plainPath = NameOf(shot.next, "");
    widePath = NameOf(shot.next, "-4x3");
    std::FILE* probe = std::fopen(widePath.c_str(), "rb");
    if (probe) {
      std::fclose(probe);
      continue;
    }
    plain = CreateNew(plainPath);
    if (!plain && errno != EEXIST) {
      std::fprintf(stderr, "demo: cannot write %s: %s\n", plainPath.c_str(), std::strerror(errno));
      return;
    }
  }
  if (!plain) {
    std::fprintf(stderr, "demo: no screenshot name is free in %s (demo-0001.png to demo-%04d.png)\n",
                 shot.directory.c_str(), kMaxNumber);
    return;
  }
  const bool plainDone = Close(plain, PNG_WriteIndexed(plain, picture.pixels.data(), kScreenWidth, kScreenHeight,
                                                       picture.dac.data(), kShowPixelAspect));
  if (!plainDone) {
    std::fprintf(stderr, "demo: cannot write %s: %s\n", plainPath.c_str(), std::strerror(errno));
    return;
  }
  std::FILE* wide = CreateNew(widePath);
  bool wideDone = false;
  if (wide) {
    ScalePlan plan;
    uint32_t colours[256];
    std::vector<uint32_t> scaled(static_cast<size_t>(kShotWidth) * kShotHeight);
    SCL_PlanExact(kShotWidth, kShotHeight, &plan);
    VGA_DacToRgba(picture.dac.data(), colours);
    SCL_Draw(&plan, picture.pixels.data(), colours, scaled.data(), kShotWidth);
    wideDone = Close(wide, PNG_WriteRgb(wide, scaled.data(), kShotWidth, kShotHeight));
  }
  if (!wideDone) {
    std::fprintf(stderr, "demo: cannot write %s: %s\n", widePath.c_str(), std::strerror(errno));
    return;
  }
  std::fprintf(stderr, "demo: screenshot %s and %s\n", plainPath.c_str(), widePath.c_str());
}

static void RunWriter() {
  std::unique_lock<std::mutex> hold(shot.lock);
  for (;;) {
    shot.changed.wait(hold, [] { return !shot.queue.empty() || shot.closing; });
    if (shot.queue.empty()) return;
    Shot picture = std::move(shot.queue.front());
    shot.queue.pop_front();
    hold.unlock();
    Write(picture);
    hold.lock();
  }
}

std::string SHOT_ChooseDirectory(const std::string& shotDir, const std::string& startDirectory) {
  if (!shotDir.empty()) return shotDir;
  const std::string pictures = HOM_PicturesDirectory();
  return pictures.empty() ? startDirectory : pictures + "/demo";
}

void SHOT_Start(const std::string& shotDir, const std::string& startDirectory) {
  shot.directory = SHOT_ChooseDirectory(shotDir, startDirectory);
  shot.makeDirectory = shotDir.empty() && shot.directory != startDirectory;
  PLT_SetScreenshotHandler(SHOT_Take);
  std::atexit(SHOT_Finish);
}

void SHOT_Take(const uint8_t* pixels, const uint8_t* dac) {
  Shot picture{{pixels, pixels + kFrameBytes}, {dac, dac + kPaletteBytes}};
  std::lock_guard<std::mutex> guard(shot.lock);
  if (shot.closing) return;
  if (!shot.writer.joinable()) shot.writer = std::thread(RunWriter);
  shot.queue.push_back(std::move(picture));
  shot.changed.notify_all();
}

void SHOT_Finish() {
  {
    std::lock_guard<std::mutex> guard(shot.lock);
    shot.closing = true;
  }
  shot.changed.notify_all();
  if (shot.writer.joinable()) shot.writer.join();
}
