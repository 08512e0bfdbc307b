// The video file encoder: one file at a time, its container and codecs
// chosen by the file's extension (.mkv: FFV1 and FLAC, lossless; .mp4:
// H.264 and AAC; .webm: VP9 and Opus).  Pictures come as 0xAARRGGBB words,
// sound as interleaved 16-bit stereo at the mixing rate.  Owns the open file
// and the encoders.  The pictures are encoded in parts of VID_PartFrames()
// frames, each from a key frame on its own, a few parts at once: part p on
// lane p % lanes.  Call VID_NextFrame and VID_SendFrame for each lane's
// frames from one thread, in order (the lanes may be filled from threads of
// their own), and everything else from one thread.  A failed write of the
// file goes to PLT_OutputFailed and leaves `error` empty; every other
// failure fills `error` with a sentence to print.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

// The lossy codecs' trade of size for fidelity (the lossless file has one).
enum class VideoQuality { kLow, kMedium, kHigh };

struct VideoFormat {
  int width = 1440, height = 1080;
  int fps = kRefreshesPerSecond;
  int audioRate = 44100;
  VideoQuality quality = VideoQuality::kMedium;
  int lanes = 1;  // parts encoded at once, at most (very large pictures take one)
};

// The frames of a part: four seconds, the longest a video runs without a key frame.
constexpr int64_t VID_PartFrames(const VideoFormat& format) { return 4 * static_cast<int64_t>(format.fps); }

// The lanes a format takes: its `lanes`, from 1 to 4, fewer where the
// encoders' pictures together would pass four 1080p ones.
constexpr int kVideoMaxLanes = 4;
constexpr int VID_Lanes(const VideoFormat& format) {
  const int64_t pixels = std::max<int64_t>(1, static_cast<int64_t>(format.width) * format.height);
  return static_cast<int>(
      std::clamp<int64_t>(std::min<int64_t>(format.lanes, 4 * 1920 * 1080 / pixels), 1, kVideoMaxLanes));
}

// The buffer of the next frame, filled by the caller: for the lossless
// codec one plane of 0xAARRGGBB words (strides in bytes), for the others
// BT.709 limited-range Y, Cb and Cr planes, the chroma at half the width and
// height.
struct VideoPicture {
  bool yuv = false;
  uint8_t* planes[3] = {};
  int strides[3] = {};
};

// The names VID_Open accepts, for messages: ".mkv, .mp4 or .webm".
const char* VID_Extensions();
// Chooses the codecs for `path`, opens them and creates the file; fails
// before writing anything for an unknown extension, a codec the installed
// libraries lack, a size the codecs refuse or a path that cannot be written.
bool VID_Open(const std::string& path, const VideoFormat& format, std::string* error);
// The buffer of frame `frame`, to fill before VID_SendFrame; every frame
// from 0 on is sent once.
bool VID_NextFrame(int64_t frame, VideoPicture* picture, std::string* error);
// Encodes the filled frame; frame n lasts from n / fps to (n + 1) / fps seconds.
bool VID_SendFrame(int64_t frame, std::string* error);
// The next `frames` sample frames of the sound track, which starts at 0 s.
bool VID_WriteAudio(const int16_t* samples, size_t frames, std::string* error);
// Drains the encoders, finishes and closes the file.
bool VID_Close(std::string* error);
// Closes without finishing, after a failure; the file is left as it is.
void VID_Abort();
// The CPUs this process may run on (its affinity), for the export's own threads;
// 1 where there is no encoder.
int VID_UsableCpus();
