// The video file encoder over FFmpeg's libraries: libavformat writes the
// container, libavcodec the codecs and libswresample turns the sound into
// the codec's sample format and rate.  The caller fills each frame in the
// codec's own picture format, so nothing is converted twice.  The pictures
// are encoded in parts, each from a key frame by an encoder of its own, a
// few parts at once on lanes of their own, and written in order; the sound
// has a lane too, so that the callers only fill buffers; the muxer is shared
// under a lock.  Owns the open file, the encoders and their threads; knows
// nothing of the show.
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
#include <map>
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
constexpr int kPictureBuffers = 4;        // a lane's: filled by the caller or waiting for the encoder

// A thread with its queue of work.
template <typename Job>
struct Lane {
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool closing = false;
};

// A filled picture: its frame number and the lane's buffer that holds it.
struct PictureJob {
  int64_t frame = 0;
  int buffer = 0;
};

// One lane of pictures: the parts p with p % lanes equal to its number.
struct PictureLane {
  Lane<PictureJob> work;
  AVFrame* pictures[kPictureBuffers] = {};
  std::vector<int> freePictures;  // neither filled nor queued, under work.lock
  // The caller's side: the buffer being filled and its frame.
  int filling = -1;
  int64_t fillingFrame = -1;
  // The lane's thread: the part being encoded (-1: none), its encoder, and
  // its packets, held until the part is whole.
  int64_t part = -1;
  AVCodecContext* encoder = nullptr;
  AVPacket* packet = nullptr;
  std::vector<AVPacket*> packets;
};
}  // namespace

static struct {
  std::string path;
  VideoFormat format;
  AVFormatContext* output = nullptr;
  const Container* container = nullptr;
  const AVCodec* videoCodec = nullptr;
  AVPixelFormat pictureFormat = AV_PIX_FMT_NONE;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* toSound = nullptr;  // null: the encoder takes the samples as they are
  AVFrame* sound = nullptr;
  AVAudioFifo* pending = nullptr;  // converted samples not yet a whole codec frame
  AVPacket* audioPacket = nullptr;
  int audioFrameSize = kFallbackFrameSize;
  int64_t samplesSent = 0;  // at the codec's rate

  int laneCount = 1;
  PictureLane lanes[kVideoMaxLanes];
  Lane<std::vector<int16_t>> soundLane;  // blocks of input samples, in order
  std::mutex muxLock;
  // Whole parts waiting for the parts before them, and the parts written;
  // under muxLock.
  std::map<int64_t, std::vector<AVPacket*>> wholeParts;
  int64_t partsWritten = 0;
  std::mutex errorLock;
  bool laneFailed = false;  // a lane failed, under errorLock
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

static void FreePackets(std::vector<AVPacket*>* packets) {
  for (AVPacket*& packet : *packets) av_packet_free(&packet);
  packets->clear();
}

static void FreeAll() {
  if (vid.output && vid.output->pb) avio_closep(&vid.output->pb);
  avformat_free_context(vid.output);
  avcodec_free_context(&vid.audio);
  swr_free(&vid.toSound);
  for (PictureLane& lane : vid.lanes) {
    for (AVFrame*& picture : lane.pictures) av_frame_free(&picture);
    avcodec_free_context(&lane.encoder);
    av_packet_free(&lane.packet);
    FreePackets(&lane.packets);
    lane.freePictures.clear();
    lane.work.jobs.clear();
    lane.filling = -1;
    lane.fillingFrame = -1;
    lane.part = -1;
  }
  for (auto& [part, packets] : vid.wholeParts) FreePackets(&packets);
  vid.wholeParts.clear();
  vid.partsWritten = 0;
  av_frame_free(&vid.sound);
  if (vid.pending) av_audio_fifo_free(vid.pending);
  av_packet_free(&vid.audioPacket);
  vid.soundLane.jobs.clear();
  vid.laneFailed = false;
  vid.laneError.clear();
  vid.output = nullptr;
  vid.pending = nullptr;
  vid.videoStream = vid.audioStream = nullptr;
}

// A picture encoder with the file's settings, for one part: each starts
// from a key frame and owes nothing to the parts before it.
static bool OpenPictureEncoder(AVCodecContext** encoder, std::string* error) {
  const Container& container = *vid.container;
  const VideoFormat& format = vid.format;
  AVCodecContext* video = *encoder = avcodec_alloc_context3(vid.videoCodec);
  if (!video) return Fail(error, "out of memory for the video encoder");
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
    video->gop_size = static_cast<int>(VID_PartFrames(format));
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
  int opened = avcodec_open2(video, vid.videoCodec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    return Fail(error, std::string("cannot start the ") + container.videoName + " encoder at " +
                           std::to_string(format.width) + "x" + std::to_string(format.height) + ": " + Reason(opened));
  }
  return true;
}

// The lanes for the parts, each with its picture buffers; the first lane
// takes `first`, the encoder that gave the stream its parameters, for part 0.
static bool OpenLanes(AVCodecContext* first, std::string* error) {
  const VideoFormat& format = vid.format;
  vid.laneCount = VID_Lanes(format);
  for (int l = 0; l < vid.laneCount; ++l) {
    PictureLane& lane = vid.lanes[l];
    lane.packet = av_packet_alloc();
    if (!lane.packet) return Fail(error, "out of memory for the video encoder");
    for (int i = 0; i < kPictureBuffers; ++i) {
      AVFrame* picture = lane.pictures[i] = av_frame_alloc();
      if (!picture) return Fail(error, "out of memory for the video encoder");
      picture->format = vid.pictureFormat;
      picture->width = format.width;
      picture->height = format.height;
      if (av_frame_get_buffer(picture, 0) < 0) return Fail(error, "out of memory for the video encoder");
      lane.freePictures.push_back(i);
    }
  }
  vid.lanes[0].encoder = first;
  vid.lanes[0].part = 0;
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
  vid.samplesSent = 0;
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
  vid.container = container;
  vid.videoCodec = videoCodec;
  vid.audioPacket = av_packet_alloc();
  AVCodecContext* first = nullptr;
  bool ready = vid.audioPacket && OpenPictureEncoder(&first, error) && OpenAudioCodec(*container, audioCodec, error) &&
               AddStream(first, &vid.videoStream, error) && AddStream(vid.audio, &vid.audioStream, error);
  if (first) vid.pictureFormat = first->pix_fmt;
  ready = ready && OpenLanes(first, error);
  if (!ready) {
    if (!vid.audioPacket && error) *error = "out of memory for the video file";
    if (vid.lanes[0].encoder != first) avcodec_free_context(&first);
    FreeAll();
    return false;
  }
  // The pictures come a part at a time, the sound ahead of them: the muxer
  // waits for both, however far apart, so that the file's order is the
  // packets' own, whenever the parts are done.
  vid.output->max_interleave_delta = 0;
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

// Sends one frame (null: the end) and writes every packet the encoder gives
// back, or with `held` keeps them there.
static bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet, std::string* error,
                   std::vector<AVPacket*>* held = nullptr) {
  int result = avcodec_send_frame(codec, frame);
  if (result < 0) return Fail(error, "the encoder failed: " + Reason(result));
  for (;;) {
    result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail(error, "the encoder failed: " + Reason(result));
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (held) {
      AVPacket* kept = av_packet_alloc();
      if (!kept) return Fail(error, "out of memory for the video encoder");
      av_packet_move_ref(kept, packet);
      held->push_back(kept);
      continue;
    }
    std::lock_guard<std::mutex> guard(vid.muxLock);
    result = av_interleaved_write_frame(vid.output, packet);  // takes the packet's reference
    if (result < 0) return WriteFailed(error, result);
  }
}

// A whole part's packets join the file once every part before it is in:
// whichever lane completes the next part writes it and the whole parts
// waiting behind it.
static bool WritePart(int64_t part, std::vector<AVPacket*>* packets, std::string* error) {
  std::lock_guard<std::mutex> guard(vid.muxLock);
  vid.wholeParts[part] = std::move(*packets);
  packets->clear();
  for (auto next = vid.wholeParts.find(vid.partsWritten); next != vid.wholeParts.end();
       next = vid.wholeParts.find(vid.partsWritten)) {
    std::vector<AVPacket*> writing = std::move(next->second);
    vid.wholeParts.erase(next);
    ++vid.partsWritten;
    for (size_t i = 0; i < writing.size(); ++i) {
      const int result = av_interleaved_write_frame(vid.output, writing[i]);  // takes the packet's reference
      if (result < 0) {
        FreePackets(&writing);
        return WriteFailed(error, result);
      }
    }
    FreePackets(&writing);
  }
  return true;
}

// Ends the lane's part: the encoder drained and let go, the part's packets
// to the file.
static bool FinishPart(PictureLane& lane, std::string* error) {
  if (lane.part < 0) return true;
  const bool drained = Encode(lane.encoder, vid.videoStream, nullptr, lane.packet, error, &lane.packets);
  avcodec_free_context(&lane.encoder);
  const int64_t part = lane.part;
  lane.part = -1;
  if (!drained) return false;
  return WritePart(part, &lane.packets, error);
}

// A part's encoder must give the stream the parameters the first one gave it.
static bool StartPart(PictureLane& lane, int64_t part, std::string* error) {
  if (!OpenPictureEncoder(&lane.encoder, error)) {
    avcodec_free_context(&lane.encoder);
    return false;
  }
  const AVCodecParameters* stream = vid.videoStream->codecpar;
  if (lane.encoder->extradata_size != stream->extradata_size ||
      (stream->extradata_size > 0 &&
       std::memcmp(lane.encoder->extradata, stream->extradata, static_cast<size_t>(stream->extradata_size)) != 0)) {
    avcodec_free_context(&lane.encoder);
    return Fail(error, std::string("the ") + vid.container->videoName + " encoder changed its stream parameters");
  }
  lane.part = part;
  return true;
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

// Encodes the picture in its part: the lane's first picture of a part ends
// the lane's part before it.
static bool EncodeInPart(PictureLane& lane, const PictureJob& job, std::string* error) {
  const int64_t part = job.frame / VID_PartFrames(vid.format);
  if (lane.part != part && !(FinishPart(lane, error) && StartPart(lane, part, error))) return false;
  AVFrame* picture = lane.pictures[job.buffer];
  picture->pts = job.frame;
  return Encode(lane.encoder, vid.videoStream, picture, lane.packet, error, &lane.packets);
}

// The buffer goes back to the caller whether or not it is encoded.
static bool EncodePicture(PictureLane& lane, const PictureJob& job, bool skip, std::string* error) {
  const bool encoded = skip || EncodeInPart(lane, job, error);
  std::lock_guard<std::mutex> guard(lane.work.lock);
  lane.freePictures.push_back(job.buffer);
  return encoded;
}

static PictureLane& LaneOf(int64_t frame) { return vid.lanes[(frame / VID_PartFrames(vid.format)) % vid.laneCount]; }

static bool NextFrame(int64_t frame, VideoPicture* picture, std::string* error) {
  if (!vid.output) return Fail(error, "no video file is open");
  if (frame < 0) return Fail(error, "a video frame before the first");
  if (LanesFailed(error)) return false;
  PictureLane& lane = LaneOf(frame);
  if (lane.filling >= 0 && lane.fillingFrame != frame) return Fail(error, "a video frame is being filled already");
  if (lane.filling < 0) {
    std::unique_lock<std::mutex> hold(lane.work.lock);
    lane.work.changed.wait(hold, [&] { return !lane.freePictures.empty(); });
    lane.filling = lane.freePictures.back();
    lane.freePictures.pop_back();
    lane.fillingFrame = frame;
  }
  AVFrame* buffer = lane.pictures[lane.filling];
  // An encoder that still holds the last picture in this buffer keeps it;
  // the caller fills every pixel, so a fresh buffer needs no copy.
  if (!av_frame_is_writable(buffer)) {
    av_frame_unref(buffer);
    buffer->format = vid.pictureFormat;
    buffer->width = vid.format.width;
    buffer->height = vid.format.height;
    if (av_frame_get_buffer(buffer, 0) < 0) return Fail(error, "out of memory for the video encoder");
  }
  picture->yuv = vid.pictureFormat == AV_PIX_FMT_YUV420P;
  for (int i = 0; i < 3; ++i) {
    picture->planes[i] = buffer->data[i];
    picture->strides[i] = buffer->linesize[i];
  }
  return true;
}

static bool SendFrame(int64_t frame, std::string* error) {
  if (!vid.output || frame < 0) return Fail(error, "no video frame is being filled");
  PictureLane& lane = LaneOf(frame);
  if (lane.filling < 0 || lane.fillingFrame != frame) return Fail(error, "no video frame is being filled");
  {
    std::lock_guard<std::mutex> guard(lane.work.lock);
    lane.work.jobs.push_back({frame, lane.filling});
  }
  lane.work.changed.notify_all();
  lane.filling = -1;
  lane.fillingFrame = -1;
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
  for (int l = 0; l < vid.laneCount; ++l) {
    PictureLane& lane = vid.lanes[l];
    lane.work.closing = false;
    lane.work.thread = std::thread([&lane] {
      RunLane(lane.work, [&lane](const PictureJob& job, bool skip, std::string* error) {
        return EncodePicture(lane, job, skip, error);
      });
    });
  }
  vid.soundLane.closing = false;
  vid.soundLane.thread = std::thread([] { RunLane(vid.soundLane, EncodeSound); });
}

template <typename Job>
static void CloseLane(Lane<Job>& lane) {
  {
    std::lock_guard<std::mutex> guard(lane.lock);
    lane.closing = true;
  }
  lane.changed.notify_all();
}

// Lets every lane finish its queue and end.
static void StopLanes() {
  for (PictureLane& lane : vid.lanes) CloseLane(lane.work);
  CloseLane(vid.soundLane);
  for (PictureLane& lane : vid.lanes) {
    if (lane.work.thread.joinable()) lane.work.thread.join();
  }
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
  bool done = !LanesFailed(error);
  for (int l = 0; done && l < vid.laneCount; ++l) done = FinishPart(vid.lanes[l], error);
  if (done && !vid.wholeParts.empty()) done = Fail(error, "a part of the video never came");
  done = done && (!vid.toSound || QueueSound(nullptr, 0, error)) && EncodePendingSound(true, error) &&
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
