// What a headless run records, tick by tick, from the switch to the graphics
// mode to the end: the frame log and the displayed pictures, of the ticks
// the platform hands over (those within a seek).  Reads the display and the
// show's state; writes only its own files.
#include "capture/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/screenshot.h"
#include "capture/video.h"
#include "gfx/crc.h"
#include "gfx/png.h"
#include "platform/vga.h"
#include "scenes/timeline.h"
#include "shell/clock.h"

namespace {

// A file of text lines, written in blocks of whole lines.  When a write is
// cut short the file is cut back to its last whole line, and nothing more
// is written; the failure goes to the platform's report.
class LineFile {
 public:
  // False with errno set when the file cannot be created.
  bool Open(const std::string& path) {
    path_ = path;
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }
  bool IsOpen() const { return fd_ >= 0; }

  // `line` ends with its newline.
  void Append(const char* line, size_t length) {
    if (fd_ < 0 || failed_) return;
    buffer_.append(line, length);
    if (buffer_.size() >= kBlockBytes) Flush();
  }

  void Close() {
    if (fd_ < 0) return;
    Flush();
    if (close(fd_) != 0 && errno != EINTR) Fail(errno);
    fd_ = -1;
  }

 private:
  static constexpr size_t kBlockBytes = 1 << 16;

  void Flush() {
    size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      ssize_t wrote = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        int error = wrote < 0 ? errno : ENOSPC;
        if (ftruncate(fd_, static_cast<off_t>(wholeLines_)) != 0) {
          // A pipe or a device: what went out stays out.
        }
        Fail(error);
        break;
      }
      done += static_cast<size_t>(wrote);
    }
    if (!failed_) wholeLines_ += buffer_.size();
    buffer_.clear();
  }

  void Fail(int error) {
    if (!failed_) PLT_OutputFailed(path_, error);
    failed_ = true;
  }

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::string buffer_;
  uint64_t wholeLines_ = 0;  // bytes of whole lines in the file
};

// The displayed pictures are encoded and written by a few worker threads;
// the show waits only when all the frame slots are taken.
class FrameWriter {
 public:
  void Start(std::string directory, int workers) {
    directory_ = std::move(directory);
    slots_.resize(static_cast<size_t>(4 * workers));
    for (Slot& slot : slots_) free_.push_back(&slot);
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }

  bool Running() const { return !threads_.empty(); }

  void Put(uint32_t tick, const uint8_t* pixels, const uint8_t* dac) {
    std::unique_lock<std::mutex> hold(lock_);
    freed_.wait(hold, [this] { return !free_.empty() || failed_; });
    if (failed_) return;
    Slot* slot = free_.back();
    free_.pop_back();
    slot->tick = tick;
    std::copy_n(pixels, kFrameBytes, slot->pixels);
    std::copy_n(dac, kPaletteBytes, slot->dac);
    ready_.push_back(slot);
    filled_.notify_one();
  }

  // Writes what is queued, then ends the workers; a failure is reported
  // for the earliest picture that failed.
  void Finish() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    filled_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    if (failed_) PLT_OutputFailed(PathOf(failedTick_, ""), failedError_);
  }

 private:
  struct Slot {
    uint32_t tick = 0;
    uint8_t pixels[kFrameBytes];
    uint8_t dac[kPaletteBytes];
  };

  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      filled_.wait(hold, [this] { return !ready_.empty() || stopping_; });
      if (ready_.empty()) return;
      Slot* slot = ready_.front();
      ready_.erase(ready_.begin());
      bool skip = failed_;
      hold.unlock();
      if (!skip) Write(*slot);
      hold.lock();
      free_.push_back(slot);
      freed_.notify_one();
    }
  }

  std::string PathOf(uint32_t tick, const char* prefix) const {
    char name[40];
    std::snprintf(name, sizeof name, "/%stick-%06u.png", prefix, tick);
    return directory_ + name;
  }

  // Each picture is written under a hidden name and renamed once whole, so
  // the directory never holds a cut picture under a picture's name.  The
  // workers write out of order: the first failure in tick order is the one
  // reported, once they have stopped, and the show is ended at once.
  void Write(const Slot& slot) {
    const std::string path = PathOf(slot.tick, ""), part = PathOf(slot.tick, ".part-");
    errno = 0;
    bool written = PNG_WriteIndexed(part.c_str(), slot.pixels, kScreenWidth, kScreenHeight, slot.dac, kShowPixelAspect,
                                    PngCompression::Fast);
    int error = errno != 0 ? errno : EIO;
    if (written && std::rename(part.c_str(), path.c_str()) != 0) {
      written = false;
      error = errno;
    }
    if (written) return;
    std::remove(part.c_str());
    std::lock_guard<std::mutex> guard(lock_);
    if (!failed_ || slot.tick < failedTick_) {
      failedTick_ = slot.tick;
      failedError_ = error;
    }
    if (!failed_) PLT_RequestQuit(1);
    failed_ = true;
    freed_.notify_all();
  }

  std::string directory_;
  std::vector<Slot> slots_;
  std::mutex lock_;
  std::condition_variable filled_, freed_;
  std::vector<Slot*> free_, ready_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  bool failed_ = false;
  uint32_t failedTick_ = 0;  // the earliest picture that failed, and why
  int failedError_ = 0;
};

}  // namespace

static struct {
  LineFile frameLog;
  FrameWriter frames;
  int frameEvery = 1;
} capture;

static void CloseCapture() {
  MOV_Finish();
  if (capture.frames.Running()) capture.frames.Finish();
  capture.frameLog.Close();
}

// Every output takes the tick here.
static void Record(uint32_t tick) {
  if (capture.frameLog.IsOpen()) {
    char line[96];
    int length =
        std::snprintf(line, sizeof line, "%u\t%u\t%u\t%d\t%08x\t%08x\n", tick, playPosition.position, playPosition.row,
                      timelineStep, CRC_Compute(screenBase, kFrameBytes), CRC_Compute(VGA_Dac(), kPaletteBytes));
    capture.frameLog.Append(line, static_cast<size_t>(length));
  }
  if (capture.frames.Running() && tick % static_cast<uint32_t>(capture.frameEvery) == 0) {
    capture.frames.Put(tick, screenBase, VGA_Dac());
  }
  MOV_RecordTick(tick);
}

// The platform hands over only the ticks within the seek's window.
static void ObserveTick(uint32_t) {
  if (!VGA_InGraphicsMode()) return;
  Record(frameCount.load());
}

// Fails before the show begins: nothing has been recorded yet.
[[noreturn]] static void FailAtStart(const std::string& path, int error) {
  PLT_OutputFailed(path, error);
  std::exit(1);
}

void DEMO_StartCapture(const ShowOptions& options) {
  if (!options.platform.headless) {
    SHOT_Start(options.shotDir, options.startDirectory);  // a window records nothing
    return;
  }
  if (!options.frameLog.empty()) {
    if (!capture.frameLog.Open(options.frameLog)) FailAtStart(options.frameLog, errno);
    static const char kHeader[] = "tick\tposition\trow\tstep\tframe_crc\tdac_crc\n";
    capture.frameLog.Append(kHeader, sizeof kHeader - 1);
  }
  if (!options.framesDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.framesDir, error);
    if (!error && !std::filesystem::is_directory(options.framesDir, error)) {
      error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) FailAtStart(options.framesDir, error.value());
    unsigned cores = std::thread::hardware_concurrency();
    int workers = cores > 2 ? static_cast<int>(std::min(cores - 1, 4u)) : 1;
    capture.frames.Start(options.framesDir, workers);
    capture.frameEvery = options.frameEvery;
  }
  if (!options.videoOut.empty()) MOV_Start(options);
  PLT_SetOutputCloser(CloseCapture);
  PLT_SetTickObserver(ObserveTick);
}
