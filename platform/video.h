// The video file encoder: one file at a time, its container and codecs
// chosen by the file's extension (.mkv: FFV1 and FLAC, lossless; .mp4:
// H.264 and AAC; .webm: VP9 and Opus).  Pictures come as 0xAARRGGBB words,
// sound as interleaved 16-bit stereo at the mixing rate.  Owns the open file
// and the encoders; call it from one thread at a time.  A failed write of
// the file goes to PLT_OutputFailed and leaves `error` empty; every other
// failure fills `error` with a sentence to print.
#pragma once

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
};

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
// The buffer of the next frame, to fill before VID_SendFrame.
bool VID_NextFrame(VideoPicture* picture, std::string* error);
// Encodes the filled frame; frame n lasts from n / fps to (n + 1) / fps seconds.
bool VID_SendFrame(std::string* error);
// The next `frames` sample frames of the sound track, which starts at 0 s.
bool VID_WriteAudio(const int16_t* samples, size_t frames, std::string* error);
// Drains the encoders, finishes and closes the file.
bool VID_Close(std::string* error);
// Closes without finishing, after a failure; the file is left as it is.
void VID_Abort();
// The CPUs this process may run on (its affinity), for the export's own threads;
// 1 where there is no encoder.
int VID_UsableCpus();
