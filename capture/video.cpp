// The video writer.  Tick k of the recording (counted from the first tick in
// the graphics mode) is shown from k/70 s; output frame n at n/fps s shows
// the latest tick at that time.  The sound track is the music as rendered,
// placed by the virtual clock's sample of each block, silent before the
// music starts, cut or padded with silence to the last frame's end.  The
// show's thread queues copies of the display; the worker places the music
// and hands each picture to the painter of its part's lane, which scales it
// (over the picture path's bands) into the encoder's buffer.  The queue is
// bounded so that the show runs ahead of the encoders by a part for each
// lane at most: enough for every lane to have its next part while the
// others finish theirs.
// Owns the worker, the painters and their queues; writes only the video file.
#include "capture/video.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/planes.h"
#include "capture/progress.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/types.h"
#include "platform/vga.h"
#include "platform/video.h"

namespace {
constexpr size_t kQueuedPictures = 48;  // beyond the lanes' parts: about 3 MB of display copies

// One queued item: a displayed picture with the number of output frames
// that show it (0 or 1 below 70 frames per second), or a block of music.
struct Item {
  bool picture = false;
  int frames = 0;
  std::vector<uint8_t> display;  // kFrameBytes indices, then kPaletteBytes of DAC
  std::vector<int16_t> samples;  // interleaved stereo
  uint64_t at = 0;               // the block's first sample on the virtual clock
};

// Pictures for a painter: the output frames from `frame` on that show one display.
struct Painting {
  int64_t frame = 0;
  int frames = 0;
  std::vector<uint8_t> display;
};
}  // namespace

static struct {
  std::string path;
  VideoFormat format;
  std::thread worker;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Item> queue;                   // under lock
  std::vector<std::vector<uint8_t>> spare;  // display buffers to reuse, under lock
  size_t queuedPictures = 0;                // not yet painted, under lock
  size_t pictureLimit = kQueuedPictures;
  bool closing = false;  // under lock
  int lanes = 1;
  std::thread painters[kVideoMaxLanes];
  std::deque<Painting> paintings[kVideoMaxLanes];  // under lock
  bool paintersClosing = false;                    // under lock
  std::mutex planes;                               // the picture path paints one frame at a time
  bool failed = false;                             // under lock
  bool removed = false;                            // the worker removed the unfinished file; read after the join
  std::string error;                               // under lock, set once

  // Show's thread only.
  bool recording = false;
  uint32_t ticks = 0;         // ticks recorded
  uint64_t origin = 0;        // virtual-clock sample of the first recorded tick
  uint64_t framesQueued = 0;  // output frames
  uint32_t firstTick = 0;     // frameCount at the first recorded tick
  uint32_t endTick = 0;       // --to given as a tick: the recording ends just before it; else 0
  bool reported = false;

  // Worker only.
  std::vector<int16_t> sound;  // from soundUsed on: not yet encoded, from soundStart on
  size_t soundUsed = 0;
  uint64_t soundStart = 0;    // video-time sample of sound[soundUsed]
  uint64_t framesPassed = 0;  // to the painters
  bool originKnown = false;
  uint64_t workerOrigin = 0;
  std::deque<Item> early;  // music blocks that came before the first picture
} mov;

static void FailWith(const std::string& error) {
  std::lock_guard<std::mutex> guard(mov.lock);
  if (!mov.failed) mov.error = error;
  mov.failed = true;
}

// Sound up to video-time sample `end`, as far as the music has been placed;
// at the end (`pad`) silence fills what no music reached.  The music of a
// tick is rendered after the tick's picture, so the sound trails a little.
static bool EncodeSoundTo(uint64_t end, bool pad, std::string* error) {
  const uint64_t placed = mov.soundStart + (mov.sound.size() - mov.soundUsed) / 2;
  if (!pad) end = std::min(end, placed);
  if (end <= mov.soundStart) return true;
  const uint64_t wanted = end - mov.soundStart;
  const size_t from = mov.soundUsed, needed = from + static_cast<size_t>(wanted) * 2;
  if (mov.sound.size() < needed) mov.sound.resize(needed, 0);
  if (!VID_WriteAudio(mov.sound.data() + from, wanted, error)) return false;
  mov.soundUsed = needed;
  mov.soundStart = end;
  if (mov.soundUsed * 2 > mov.sound.size()) {  // drop what was sent, now and then
    mov.sound.erase(mov.sound.begin(), mov.sound.begin() + static_cast<ptrdiff_t>(mov.soundUsed));
    mov.soundUsed = 0;
  }
  return true;
}

// Places a block of music on the video's time line, from its origin on.
static void PlaceSound(const Item& item) {
  const uint64_t frames = item.samples.size() / 2;
  if (item.at + frames <= mov.workerOrigin) return;
  const uint64_t skip = item.at < mov.workerOrigin ? mov.workerOrigin - item.at : 0;
  const uint64_t start = item.at + skip - mov.workerOrigin;  // video-time sample
  if (start + (frames - skip) <= mov.soundStart) return;
  const uint64_t from = std::max(start, mov.soundStart);
  const size_t offset = mov.soundUsed + static_cast<size_t>(from - mov.soundStart) * 2;
  const size_t first = static_cast<size_t>(skip + (from - start)) * 2;
  if (mov.sound.size() < offset) mov.sound.resize(offset, 0);
  mov.sound.resize(offset);  // a later block replaces what an earlier one left past its start
  mov.sound.insert(mov.sound.end(), item.samples.begin() + static_cast<ptrdiff_t>(first), item.samples.end());
}

static uint64_t SoundEndOfFrames(uint64_t frames) {
  return frames * static_cast<uint64_t>(mov.format.audioRate) / static_cast<uint64_t>(mov.format.fps);
}

// The picture's frames to the painters of their parts' lanes: the display
// itself to the first, a copy to the next where its frames reach into
// another part.
static void PassOn(Item& item) {
  const int64_t partFrames = VID_PartFrames(mov.format);
  int64_t frame = static_cast<int64_t>(mov.framesPassed);
  const int64_t end = frame + item.frames;
  mov.framesPassed = static_cast<uint64_t>(end);
  std::lock_guard<std::mutex> guard(mov.lock);
  while (frame < end) {
    const int64_t until = std::min(end, (frame / partFrames + 1) * partFrames);
    Painting painting;
    painting.frame = frame;
    painting.frames = static_cast<int>(until - frame);
    if (until == end) {
      painting.display = std::move(item.display);
      item.display.clear();
    } else {
      painting.display = item.display;
      ++mov.queuedPictures;  // each copy is painted and let go on its own
    }
    mov.paintings[(frame / partFrames) % mov.lanes].push_back(std::move(painting));
    frame = until;
  }
  mov.changed.notify_all();
}

static bool Paint(const Painting& painting, std::string* error) {
  for (int i = 0; i < painting.frames; ++i) {
    VideoPicture picture;
    if (!VID_NextFrame(painting.frame + i, &picture, error)) return false;
    {
      std::lock_guard<std::mutex> guard(mov.planes);
      PLN_Fill(painting.display.data(), painting.display.data() + kFrameBytes, picture);
    }
    if (!VID_SendFrame(painting.frame + i, error)) return false;
  }
  return true;
}

// A lane's painter: its paintings in order, until the worker has passed on
// the last; after a failure they are let go unpainted.
static void PaintLane(int lane) {
  std::unique_lock<std::mutex> hold(mov.lock);
  std::deque<Painting>& paintings = mov.paintings[lane];
  for (;;) {
    mov.changed.wait(hold, [&] { return !paintings.empty() || mov.paintersClosing; });
    if (paintings.empty()) return;
    Painting painting = std::move(paintings.front());
    paintings.pop_front();
    const bool failed = mov.failed;
    hold.unlock();
    std::string error;
    if (!failed && !Paint(painting, &error)) FailWith(error);
    hold.lock();
    --mov.queuedPictures;
    mov.spare.push_back(std::move(painting.display));
    mov.changed.notify_all();
  }
}

static bool Process(Item& item, std::string* error) {
  if (!item.picture) {
    if (!mov.originKnown) {
      mov.early.push_back(item);
    } else {
      PlaceSound(item);
    }
    return true;
  }
  if (!mov.originKnown) {
    mov.originKnown = true;
    mov.workerOrigin = item.at;
    for (const Item& early : mov.early) PlaceSound(early);
    mov.early.clear();
  }
  PassOn(item);
  return EncodeSoundTo(SoundEndOfFrames(mov.framesPassed), false, error);
}

// An mp4 is only playable once its index is written at the end: one cut
// short is removed.  Matroska and WebM files are playable up to their last
// whole block and are left as they are.
static bool RemoveUnfinished() {
  std::string extension = mov.path.substr(std::min(mov.path.size(), mov.path.find_last_of("./")));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::error_code error;
  return extension == ".mp4" && std::filesystem::is_regular_file(mov.path, error) && std::remove(mov.path.c_str()) == 0;
}

static void Work() {
  std::unique_lock<std::mutex> hold(mov.lock);
  for (;;) {
    mov.changed.wait(hold, [] { return !mov.queue.empty() || mov.closing; });
    if (mov.queue.empty()) break;
    Item item = std::move(mov.queue.front());
    mov.queue.pop_front();
    const bool failed = mov.failed;
    hold.unlock();
    std::string error;
    if (!failed && !Process(item, &error)) FailWith(error);
    hold.lock();
    if (item.picture && !item.display.empty()) {  // not passed on: no frame shows it
      --mov.queuedPictures;
      mov.spare.push_back(std::move(item.display));
    }
    mov.changed.notify_all();
  }
  mov.paintersClosing = true;
  mov.changed.notify_all();
  hold.unlock();
  for (int lane = 0; lane < mov.lanes; ++lane) mov.painters[lane].join();
  std::string error;
  if (!mov.failed && !(EncodeSoundTo(SoundEndOfFrames(mov.framesPassed), true, &error) && VID_Close(&error))) {
    FailWith(error);
  }
  PLN_Stop();
  if (mov.failed) {
    VID_Abort();
    mov.removed = RemoveUnfinished();
  }
}

static void Queue(Item&& item) {
  std::unique_lock<std::mutex> hold(mov.lock);
  if (item.picture) {
    mov.changed.wait(hold, [] { return mov.queuedPictures < mov.pictureLimit; });
    ++mov.queuedPictures;
  }
  mov.queue.push_back(std::move(item));
  mov.changed.notify_all();
}

static void RecordMusic(const int16_t* samples, uint32_t frames, uint64_t at) {
  if (!mov.recording || frames == 0) return;
  Item item;
  item.samples.assign(samples, samples + 2 * static_cast<size_t>(frames));
  item.at = at;
  Queue(std::move(item));
}

// The bar's length in ticks of the recording: up to a --to given as a tick,
// else to the music's end.  The music starts with the show's first tick, and
// the show ends shortly before the music does.  (A --to given as a scene's
// name is known only when the show reaches it.)
static uint32_t ShowLengthTicks() {
  const uint64_t musicTicks = static_cast<uint64_t>(SND_ModuleLengthMs()) * kRefreshesPerSecond / 1000;
  uint64_t total = musicTicks > mov.firstTick ? musicTicks - mov.firstTick + 1 : 0;
  if (mov.endTick > mov.firstTick) total = std::min<uint64_t>(total, mov.endTick - mov.firstTick);
  return static_cast<uint32_t>(total);
}

// A failure ends the show through its orderly path with exit code 1.  Failed
// writes have been reported by the encoder already; anything else is said
// here, and counts as a failed write of the video file.
static void Report(const std::string& error) {
  BAR_Finish();
  if (!error.empty()) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    PLT_OutputFailed(mov.path, EIO);
  }
}

static bool ReportFailure() {
  std::string error;
  {
    std::lock_guard<std::mutex> guard(mov.lock);
    if (!mov.failed) return false;
    error = mov.error;
  }
  if (!mov.reported) {
    mov.reported = true;
    Report(error);
  }
  return true;
}

void MOV_RecordTick(uint32_t number) {
  if (!mov.recording || ReportFailure()) return;
  if (mov.ticks == 0) {
    mov.origin = PLT_VirtualSample();
    mov.firstTick = number;
  }
  const uint32_t tick = mov.ticks++;
  // Output frames n with floor(n * 70 / fps) == tick.
  const uint64_t fps = static_cast<uint64_t>(mov.format.fps);
  uint64_t frames = 0;
  while ((mov.framesQueued + frames) * kRefreshesPerSecond < (static_cast<uint64_t>(tick) + 1) * fps) ++frames;
  mov.framesQueued += frames;

  Item item;
  item.picture = true;
  item.frames = static_cast<int>(frames);
  item.at = mov.origin;
  {
    std::lock_guard<std::mutex> guard(mov.lock);
    if (!mov.spare.empty()) {
      item.display = std::move(mov.spare.back());
      mov.spare.pop_back();
    }
  }
  item.display.resize(kFrameBytes + kPaletteBytes);
  std::copy_n(screenBase, kFrameBytes, item.display.begin());
  std::copy_n(VGA_Dac(), kPaletteBytes, item.display.begin() + kFrameBytes);
  Queue(std::move(item));
  if (mov.ticks % 35 == 1) BAR_SetTotal(ShowLengthTicks());
  BAR_Update(mov.ticks);
}

void MOV_Finish() {
  if (!mov.recording) return;
  mov.recording = false;
  {
    std::lock_guard<std::mutex> guard(mov.lock);
    mov.closing = true;
  }
  mov.changed.notify_all();
  if (mov.worker.joinable()) mov.worker.join();
  BAR_Finish();
  if (!ReportFailure()) return;
  if (mov.removed) {
    std::fprintf(stderr, "demo: removed %s: an mp4 cut short cannot be played\n", mov.path.c_str());
  } else if (std::error_code error; std::filesystem::is_regular_file(mov.path, error)) {
    std::fprintf(stderr, "demo: %s holds the video up to the failed write\n", mov.path.c_str());
  }
}

void MOV_Start(const ShowOptions& options) {
  mov.path = options.videoOut;
  mov.endTick = options.to.step == 0 ? options.to.tick : 0;
  mov.format.width = options.videoWidth;
  mov.format.height = options.videoHeight;
  mov.format.fps = options.videoFps;
  mov.format.quality = options.videoQuality;
  mov.format.audioRate = PLT_AudioRate();
  // Two processors for each lane: each encoder keeps a few busy at once.
  mov.format.lanes = std::clamp(VID_UsableCpus() / 2, 1, kVideoMaxLanes);
  mov.lanes = VID_Lanes(mov.format);
  // A part for each lane of ticks ahead (a tick shows in at most one frame
  // of a part at up to 70 frames a second).
  const size_t partTicks =
      static_cast<size_t>(VID_PartFrames(mov.format) * kRefreshesPerSecond / std::max(1, mov.format.fps)) + 1;
  mov.pictureLimit = kQueuedPictures + (mov.lanes > 1 ? static_cast<size_t>(mov.lanes) * partTicks : 0);
  std::string error = "cannot make a video of that size";
  if (!PLN_Start(mov.format.width, mov.format.height, PLN_DefaultParts()) || !VID_Open(mov.path, mov.format, &error)) {
    PLN_Stop();
    if (!error.empty()) std::fprintf(stderr, "demo: %s\n", error.c_str());
    std::exit(1);
  }
  mov.recording = true;
  mov.paintersClosing = false;
  for (int lane = 0; lane < mov.lanes; ++lane) mov.painters[lane] = std::thread(PaintLane, lane);
  mov.worker = std::thread(Work);
  PLT_SetAudioObserver(RecordMusic);
  BAR_Start("demo: video", 0);
}
