// The video file encoder over FFmpeg's libraries: libavformat writes the
// container, libavcodec the codecs and libswresample turns the sound into
// the codec's sample format and rate.  The caller fills each frame in the
// codec's own picture format, so nothing is converted twice.  Pictures and
// sound are encoded on two threads of their own, one lane each, so that the
// caller only fills buffers; the muxer is shared under a lock.  Owns the
// open file, the encoders and their threads; knows nothing of the show.
// Built as a module of its own, demo-video.so, which the program loads only
// when it writes a video.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/video_module.h"

// Where a failed write of the file is reported: the loading program's routine.
static VideoWriteFailure reportFailure = nullptr;

namespace {
// What a file's extension selects.
struct Container {
  const char* extension;
  const char* muxer;
  const char* videoEncoder;
  const char* videoName;
  const char* audioEncoder;
  const char* audioName;
};
constexpr Container kContainers[] = {
    {".mkv", "matroska", "ffv1", "FFV1", "flac", "FLAC"},
    {".mp4", "mp4", "libx264", "H.264", "aac", "AAC"},
    {".webm", "webm", "libvpx-vp9", "VP9", "libopus", "Opus"},
};
// The lossy encoders' settings for each VideoQuality, measured on the
// show's busiest scene (bench/video_quality.sh).  For x264, the superfast
// preset with its macroblock tree put back (a short look-ahead that spends
// bits where later frames reuse them) and one B-frame gives less than half
// the file of the quickest preset at a higher SSIM, the whole show taking a
// sixth to a quarter more time; the preset's three adaptive B-frames cost a
// third more time again for a few per cent less.  VP9 stays in its real-time mode: its other
// modes encode slower still.
struct LossySettings {
  const char* x264Preset;
  const char* x264Params;
  const char* x264Crf;
  const char* vp9CpuUsed;
  const char* vp9Crf;
};
constexpr LossySettings kLossySettings[] = {
    {"superfast", "mbtree=1:rc-lookahead=10:bframes=1", "27", "8", "38"},  // low
    {"superfast", "mbtree=1:rc-lookahead=10:bframes=1", "22", "8", "30"},  // medium, the default
    {"veryfast", "", "16", "7", "24"},                                     // high
};
constexpr int kFallbackFrameSize = 1024;  // for encoders that take any frame size
constexpr int kPictureBuffers = 4;        // filled by the caller or waiting for the encoder

// A thread with its queue of work.
template <typename Job>
struct Lane {
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool closing = false;
};
}  // namespace

static struct {
  std::string path;
  VideoFormat format;
  AVFormatContext* output = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* toSound = nullptr;  // null: the encoder takes the samples as they are
  AVFrame* pictures[kPictureBuffers] = {};
  AVFrame* sound = nullptr;
  AVAudioFifo* pending = nullptr;  // converted samples not yet a whole codec frame
  AVPacket* videoPacket = nullptr;
  AVPacket* audioPacket = nullptr;
  int audioFrameSize = kFallbackFrameSize;
  int64_t picturesSent = 0;
  int64_t samplesSent = 0;  // at the codec's rate

  // The caller's side of the picture lane: the buffer being filled, and the
  // buffers neither filled nor queued (under pictureLane.lock).
  int filling = -1;
  std::vector<int> freePictures;
  Lane<int> pictureLane;                 // indices of filled pictures, in order
  Lane<std::vector<int16_t>> soundLane;  // blocks of input samples, in order
  std::mutex muxLock;
  std::mutex errorLock;
  bool laneFailed = false;  // either lane failed, under errorLock
  std::string laneError;    // the first failure's message (empty: reported already)
} vid;

static std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

static bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A write that failed is reported as every output file's is; `error` is
// left empty to say so.
static bool WriteFailed(std::string* error, int code) {
  reportFailure(vid.path, code < 0 && code > -4096 ? -code : EIO);
  if (error) error->clear();
  return false;
}

static void LaneFailed(const std::string& error) {
  std::lock_guard<std::mutex> guard(vid.errorLock);
  if (!vid.laneFailed) vid.laneError = error;
  vid.laneFailed = true;
}

static bool LanesFailed(std::string* error) {
  std::lock_guard<std::mutex> guard(vid.errorLock);
  if (!vid.laneFailed) return false;
  if (error) *error = vid.laneError;
  return true;
}

static const Container* ContainerFor(const std::string& path) {
  size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return nullptr;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Container& container : kContainers) {
    if (extension == container.extension) return &container;
  }
  return nullptr;
}

static const char* Extensions() { return ".mkv, .mp4 or .webm"; }

static void FreeAll() {
  if (vid.output && vid.output->pb) avio_closep(&vid.output->pb);
  avformat_free_context(vid.output);
  avcodec_free_context(&vid.video);
  avcodec_free_context(&vid.audio);
  swr_free(&vid.toSound);
  for (AVFrame*& picture : vid.pictures) av_frame_free(&picture);
  av_frame_free(&vid.sound);
  if (vid.pending) av_audio_fifo_free(vid.pending);
  av_packet_free(&vid.videoPacket);
  av_packet_free(&vid.audioPacket);
  vid.filling = -1;
  vid.freePictures.clear();
  vid.pictureLane.jobs.clear();
  vid.soundLane.jobs.clear();
  vid.laneFailed = false;
  vid.laneError.clear();
  vid.output = nullptr;
  vid.pending = nullptr;
  vid.videoStream = vid.audioStream = nullptr;
}

static bool OpenVideoCodec(const Container& container, const AVCodec* codec, std::string* error) {
  const VideoFormat& format = vid.format;
  vid.video = avcodec_alloc_context3(codec);
  if (!vid.video) return Fail(error, "out of memory for the video encoder");
  AVCodecContext* video = vid.video;
  video->width = format.width;
  video->height = format.height;
  video->time_base = {1, format.fps};
  video->framerate = {format.fps, 1};
  video->sample_aspect_ratio = {1, 1};
  video->thread_count = 0;  // as many as the machine has
  AVDictionary* options = nullptr;
  if (std::strcmp(container.videoEncoder, "ffv1") == 0) {
    video->pix_fmt = AV_PIX_FMT_BGR0;  // the words themselves: exact colours
    video->gop_size = 1;
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slices", "16", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  } else {
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->gop_size = 4 * format.fps;
    const LossySettings& settings = kLossySettings[static_cast<int>(format.quality)];
    if (std::strcmp(container.videoEncoder, "libx264") == 0) {
      av_dict_set(&options, "preset", settings.x264Preset, 0);
      if (*settings.x264Params) av_dict_set(&options, "x264-params", settings.x264Params, 0);
      av_dict_set(&options, "crf", settings.x264Crf, 0);
    } else {
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", settings.vp9CpuUsed, 0);
      av_dict_set(&options, "crf", settings.vp9Crf, 0);
      av_dict_set(&options, "b", "0", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      // The encoder reserves a whole picture for each frame it may hold back
      // for look-ahead (25 unless told, some 50 MB each at 8K) even in its
      // real-time mode, which holds none: with none reserved the file is the
      // same and an 8K export peaks at 2.7 GB rather than 4.0.
      av_dict_set(&options, "lag-in-frames", "0", 0);
    }
  }
  if (vid.output->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int opened = avcodec_open2(video, codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    return Fail(error, std::string("cannot start the ") + container.videoName + " encoder at " +
                           std::to_string(format.width) + "x" + std::to_string(format.height) + ": " + Reason(opened));
  }
  for (int i = 0; i < kPictureBuffers; ++i) {
    AVFrame* picture = vid.pictures[i] = av_frame_alloc();
    if (!picture) return Fail(error, "out of memory for the video encoder");
    picture->format = video->pix_fmt;
    picture->width = format.width;
    picture->height = format.height;
    if (av_frame_get_buffer(picture, 0) < 0) return Fail(error, "out of memory for the video encoder");
    vid.freePictures.push_back(i);
  }
  return true;
}

// The codec's own rate and sample format where it takes the mixing rate and
// 16-bit samples; otherwise its nearest offer, and a converter to it.
static bool OpenAudioCodec(const Container& container, const AVCodec* codec, std::string* error) {
  vid.audio = avcodec_alloc_context3(codec);
  if (!vid.audio) return Fail(error, "out of memory for the audio encoder");
  AVCodecContext* audio = vid.audio;
  int rate = vid.format.audioRate;
  if (codec->supported_samplerates) {
    bool offered = false;
    for (const int* r = codec->supported_samplerates; *r; ++r) offered |= *r == rate;
    if (!offered) rate = codec->supported_samplerates[0];
  }
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
  if (codec->sample_fmts) {
    bool offered = false;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) offered |= *f == sampleFormat;
    if (!offered) sampleFormat = codec->sample_fmts[0];
  }
  audio->sample_rate = rate;
  audio->sample_fmt = sampleFormat;
  audio->time_base = {1, rate};
  av_channel_layout_default(&audio->ch_layout, 2);
  if (std::strcmp(container.audioEncoder, "flac") != 0) audio->bit_rate = 192000;
  if (vid.output->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int opened = avcodec_open2(audio, codec, nullptr);
  if (opened < 0) {
    return Fail(error, std::string("cannot start the ") + container.audioName + " encoder: " + Reason(opened));
  }
  vid.audioFrameSize = audio->frame_size > 0 ? audio->frame_size : kFallbackFrameSize;
  if (rate != vid.format.audioRate || sampleFormat != AV_SAMPLE_FMT_S16) {
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    if (swr_alloc_set_opts2(&vid.toSound, &stereo, sampleFormat, rate, &stereo, AV_SAMPLE_FMT_S16, vid.format.audioRate,
                            0, nullptr) < 0 ||
        swr_init(vid.toSound) < 0) {
      return Fail(error, "cannot convert the sound for the audio encoder");
    }
  }
  vid.pending = av_audio_fifo_alloc(sampleFormat, 2, vid.audioFrameSize * 2);
  vid.sound = av_frame_alloc();
  if (!vid.pending || !vid.sound) return Fail(error, "out of memory for the audio encoder");
  return true;
}

static bool AddStream(AVCodecContext* codec, AVStream** stream, std::string* error) {
  *stream = avformat_new_stream(vid.output, nullptr);
  if (!*stream || avcodec_parameters_from_context((*stream)->codecpar, codec) < 0) {
    return Fail(error, "out of memory for the video file");
  }
  (*stream)->time_base = codec->time_base;
  if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
    (*stream)->avg_frame_rate = codec->framerate;
    (*stream)->r_frame_rate = codec->framerate;
    (*stream)->sample_aspect_ratio = codec->sample_aspect_ratio;
  }
  return true;
}

static void StartLanes();
static void Abort();

static bool Open(const std::string& path, const VideoFormat& format, std::string* error) {
  Abort();
  av_log_set_level(AV_LOG_ERROR);  // the libraries' progress notes are not ours to print
  vid.path = path;
  vid.format = format;
  vid.picturesSent = vid.samplesSent = 0;
  const Container* container = ContainerFor(path);
  if (!container) {
    return Fail(error, "cannot tell the video type of " + path + ": name it " + Extensions());
  }
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(container->videoEncoder);
  const AVCodec* audioCodec = avcodec_find_encoder_by_name(container->audioEncoder);
  for (auto [codec, name, encoder] : {std::tuple{videoCodec, container->videoName, container->videoEncoder},
                                      std::tuple{audioCodec, container->audioName, container->audioEncoder}}) {
    if (!codec) {
      return Fail(error, std::string("the installed FFmpeg libraries have no ") + name + " encoder (" + encoder +
                             ") for " + container->extension + " files");
    }
  }
  if (avformat_alloc_output_context2(&vid.output, nullptr, container->muxer, path.c_str()) < 0 || !vid.output) {
    return Fail(error, std::string("the installed FFmpeg libraries cannot write ") + container->extension + " files");
  }
  vid.videoPacket = av_packet_alloc();
  vid.audioPacket = av_packet_alloc();
  bool ready = vid.videoPacket && vid.audioPacket && OpenVideoCodec(*container, videoCodec, error) &&
               OpenAudioCodec(*container, audioCodec, error) && AddStream(vid.video, &vid.videoStream, error) &&
               AddStream(vid.audio, &vid.audioStream, error);
  if (!ready) {
    if ((!vid.videoPacket || !vid.audioPacket) && error) *error = "out of memory for the video file";
    FreeAll();
    return false;
  }
  int result = avio_open(&vid.output->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (result >= 0) result = avformat_write_header(vid.output, nullptr);
  if (result < 0) {
    WriteFailed(error, result);
    FreeAll();
    return false;
  }
  StartLanes();
  return true;
}

// Sends one frame (null: the end) and writes every packet the encoder gives back.
static bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet, std::string* error) {
  int result = avcodec_send_frame(codec, frame);
  if (result < 0) return Fail(error, "the encoder failed: " + Reason(result));
  for (;;) {
    result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail(error, "the encoder failed: " + Reason(result));
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    std::lock_guard<std::mutex> guard(vid.muxLock);
    result = av_interleaved_write_frame(vid.output, packet);  // takes the packet's reference
    if (result < 0) return WriteFailed(error, result);
  }
}

// Takes jobs until the lane closes and its queue is empty; after a failure
// the jobs are still handed over, to be let go without encoding.
template <typename Job, typename Work>
static void RunLane(Lane<Job>& lane, Work work) {
  bool failed = false;
  std::unique_lock<std::mutex> hold(lane.lock);
  for (;;) {
    lane.changed.wait(hold, [&] { return !lane.jobs.empty() || lane.closing; });
    if (lane.jobs.empty()) return;
    Job job = std::move(lane.jobs.front());
    lane.jobs.pop_front();
    hold.unlock();
    std::string error;
    if (!work(job, failed, &error) && !failed) {
      failed = true;
      LaneFailed(error);
    }
    hold.lock();
    lane.changed.notify_all();
  }
}

// The buffer goes back to the caller whether or not it is encoded.
static bool EncodePicture(int index, bool skip, std::string* error) {
  AVFrame* picture = vid.pictures[index];
  picture->pts = vid.picturesSent++;
  bool encoded = skip || Encode(vid.video, vid.videoStream, picture, vid.videoPacket, error);
  std::lock_guard<std::mutex> guard(vid.pictureLane.lock);
  vid.freePictures.push_back(index);
  return encoded;
}

static bool NextFrame(VideoPicture* picture, std::string* error) {
  if (!vid.output) return Fail(error, "no video file is open");
  if (LanesFailed(error)) return false;
  if (vid.filling < 0) {
    std::unique_lock<std::mutex> hold(vid.pictureLane.lock);
    vid.pictureLane.changed.wait(hold, [] { return !vid.freePictures.empty(); });
    vid.filling = vid.freePictures.back();
    vid.freePictures.pop_back();
  }
  AVFrame* frame = vid.pictures[vid.filling];
  // An encoder that still holds the last picture in this buffer keeps it;
  // the caller fills every pixel, so a fresh buffer needs no copy.
  if (!av_frame_is_writable(frame)) {
    av_frame_unref(frame);
    frame->format = vid.video->pix_fmt;
    frame->width = vid.format.width;
    frame->height = vid.format.height;
    if (av_frame_get_buffer(frame, 0) < 0) return Fail(error, "out of memory for the video encoder");
  }
  picture->yuv = vid.video->pix_fmt == AV_PIX_FMT_YUV420P;
  for (int i = 0; i < 3; ++i) {
    picture->planes[i] = frame->data[i];
    picture->strides[i] = frame->linesize[i];
  }
  return true;
}

static bool SendFrame(std::string* error) {
  if (!vid.output || vid.filling < 0) return Fail(error, "no video frame is being filled");
  {
    std::lock_guard<std::mutex> guard(vid.pictureLane.lock);
    vid.pictureLane.jobs.push_back(vid.filling);
  }
  vid.pictureLane.changed.notify_all();
  vid.filling = -1;
  return !LanesFailed(error);
}

// Encodes whole codec frames from the pending samples; at the end also the
// last short one (silence-padded where the codec takes only whole frames).
static bool EncodePendingSound(bool final, std::string* error) {
  const bool smallLast = vid.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  while (av_audio_fifo_size(vid.pending) >= vid.audioFrameSize || (final && av_audio_fifo_size(vid.pending) > 0)) {
    const int available = std::min(av_audio_fifo_size(vid.pending), vid.audioFrameSize);
    av_frame_unref(vid.sound);
    vid.sound->format = vid.audio->sample_fmt;
    vid.sound->sample_rate = vid.audio->sample_rate;
    av_channel_layout_copy(&vid.sound->ch_layout, &vid.audio->ch_layout);
    vid.sound->nb_samples = available < vid.audioFrameSize && smallLast ? available : vid.audioFrameSize;
    if (av_frame_get_buffer(vid.sound, 0) < 0) return Fail(error, "out of memory for the audio encoder");
    av_samples_set_silence(vid.sound->data, 0, vid.sound->nb_samples, 2, vid.audio->sample_fmt);
    if (av_audio_fifo_read(vid.pending, reinterpret_cast<void**>(vid.sound->data), available) != available) {
      return Fail(error, "the audio encoder lost samples");
    }
    vid.sound->pts = vid.samplesSent;
    vid.samplesSent += vid.sound->nb_samples;
    if (!Encode(vid.audio, vid.audioStream, vid.sound, vid.audioPacket, error)) return false;
  }
  return true;
}

// Converts `frames` input samples (null: the converter's tail) into the pending queue.
static bool QueueSound(const int16_t* samples, size_t frames, std::string* error) {
  if (!vid.toSound) {
    void* planes[1] = {const_cast<int16_t*>(samples)};
    if (frames && av_audio_fifo_write(vid.pending, planes, static_cast<int>(frames)) < static_cast<int>(frames)) {
      return Fail(error, "out of memory for the audio encoder");
    }
    return true;
  }
  const int room = swr_get_out_samples(vid.toSound, static_cast<int>(frames));
  if (room <= 0) return true;
  uint8_t** converted = nullptr;
  if (av_samples_alloc_array_and_samples(&converted, nullptr, 2, room, vid.audio->sample_fmt, 0) < 0) {
    return Fail(error, "out of memory for the audio encoder");
  }
  const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(samples)};
  int made = swr_convert(vid.toSound, converted, room, samples ? input : nullptr, static_cast<int>(frames));
  bool queued = made >= 0 && av_audio_fifo_write(vid.pending, reinterpret_cast<void**>(converted), made) >= made;
  av_freep(&converted[0]);
  av_freep(&converted);
  return queued || Fail(error, "the sound could not be converted for the audio encoder");
}

static bool EncodeSound(const std::vector<int16_t>& block, bool skip, std::string* error) {
  return skip || (QueueSound(block.data(), block.size() / 2, error) && EncodePendingSound(false, error));
}

static void StartLanes() {
  vid.pictureLane.closing = vid.soundLane.closing = false;
  vid.pictureLane.thread = std::thread([] { RunLane(vid.pictureLane, EncodePicture); });
  vid.soundLane.thread = std::thread([] { RunLane(vid.soundLane, EncodeSound); });
}

// Lets both lanes finish their queues and end.
static void StopLanes() {
  {
    std::lock_guard<std::mutex> guard(vid.pictureLane.lock);
    vid.pictureLane.closing = true;
  }
  vid.pictureLane.changed.notify_all();
  {
    std::lock_guard<std::mutex> guard(vid.soundLane.lock);
    vid.soundLane.closing = true;
  }
  vid.soundLane.changed.notify_all();
  if (vid.pictureLane.thread.joinable()) vid.pictureLane.thread.join();
  if (vid.soundLane.thread.joinable()) vid.soundLane.thread.join();
}

static bool WriteAudio(const int16_t* samples, size_t frames, std::string* error) {
  if (!vid.output) return Fail(error, "no video file is open");
  if (frames == 0) return !LanesFailed(error);
  {
    std::lock_guard<std::mutex> guard(vid.soundLane.lock);
    vid.soundLane.jobs.emplace_back(samples, samples + 2 * frames);
  }
  vid.soundLane.changed.notify_all();
  return !LanesFailed(error);
}

static bool Close(std::string* error) {
  if (!vid.output) return Fail(error, "no video file is open");
  StopLanes();
  bool done = !LanesFailed(error) && (!vid.toSound || QueueSound(nullptr, 0, error)) &&
              EncodePendingSound(true, error) && Encode(vid.video, vid.videoStream, nullptr, vid.videoPacket, error) &&
              Encode(vid.audio, vid.audioStream, nullptr, vid.audioPacket, error);
  if (done) {
    int result = av_write_trailer(vid.output);
    if (result >= 0) result = avio_closep(&vid.output->pb);
    if (result < 0) done = WriteFailed(error, result);
  }
  FreeAll();
  return done;
}

static void Abort() {
  StopLanes();
  FreeAll();
}

// The module's entry point (kVideoEncoderEntry).
extern "C" __attribute__((visibility("default"))) const VideoEncoderOps* DEMO_VideoEncoder(VideoWriteFailure failure) {
  static const VideoEncoderOps ops = {Extensions, Open, NextFrame, SendFrame, WriteAudio, Close, Abort};
  reportFailure = failure;
  return &ops;
}
