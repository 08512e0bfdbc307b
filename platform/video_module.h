// What the video encoder module (demo-video.so, over FFmpeg's libraries)
// offers the program that loads it: the operations of platform/video.h as a
// table.  Only video.cpp and video_loader.cpp include this.
#pragma once

#include <string>

#include "platform/video.h"

struct VideoEncoderOps {
  const char* (*extensions)();
  bool (*open)(const std::string& path, const VideoFormat& format, std::string* error);
  bool (*nextFrame)(int64_t frame, VideoPicture* picture, std::string* error);
  bool (*sendFrame)(int64_t frame, std::string* error);
  bool (*writeAudio)(const int16_t* samples, size_t frames, std::string* error);
  bool (*close)(std::string* error);
  void (*abort)();
};

// A failed write of the file, reported back to the loading program.
using VideoWriteFailure = void (*)(const std::string& path, int error);

// The module's one entry point.
constexpr char kVideoEncoderEntry[] = "DEMO_VideoEncoder";
using VideoEncoderEntry = const VideoEncoderOps* (*)(VideoWriteFailure failure);
