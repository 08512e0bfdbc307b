// Video export end to end: the files FFmpeg's own tools read back, the
// lossless file against the headless pictures and music, and the failures a
// user can cause.  Short runs: the kit's music at top speed, ended by a key
// at the first keyboard check.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/scale.h"
#include "platform/types.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Demo(std::initializer_list<std::string> args) {
  std::vector<std::string> argv = {DEMO_BINARY, "--headless", "-C", test::FastKitData()};
  argv.insert(argv.end(), args);
  return argv;
}

// One line of `ffprobe -of default=nw=1` per key, for one stream.  The
// frames are counted as packets (nb_read_packets): every codec here puts one
// shown frame in each packet, and counting them needs no decoding.
std::string Probe(const std::string& file, const std::string& stream, const std::string& entries) {
  return test::Run({"/usr/bin/ffprobe", "-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
                    entries, "-of", "default=nw=1", file})
      .out;
}

// The file's duration in seconds as the container gives it.
double Duration(const std::string& file) {
  std::string text = test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                "default=nw=1:nk=1", file})
                         .out;
  return text.empty() ? -1 : std::atof(text.c_str());
}

// A PNG read back as 0xAARRGGBB words, and its pHYs chunk.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> words;
  png_uint_32 perUnitX = 0, perUnitY = 0;
};

Picture ReadPng(const std::string& path) {
  Picture picture;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_BGRA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.words.resize(image.width * image.height);
  if (!png_image_finish_read(&image, nullptr, picture.words.data(), 0, nullptr)) return {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_read_info(png, info);
  int unit = 0;
  png_get_pHYs(png, info, &picture.perUnitX, &picture.perUnitY, &unit);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return picture;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t skip) {
  std::vector<int16_t> samples((bytes.size() - std::min(skip, bytes.size())) / 2);
  std::memcpy(samples.data(), bytes.data() + skip, samples.size() * 2);
  return samples;
}

}  // namespace

// The lossless file holds, frame by frame, the headless pictures of the same
// ticks after the same sharp scaling, and the music exactly as the audio
// file has it, from the tick at which it starts.
TEST(Video, LosslessFileIsTheHeadlessShowScaled) {
  if (!test::Have("ffprobe") || !test::Have("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  test::ScratchDir out;
  const std::string video = out.file("show.mkv");
  test::RunResult run = test::Run(
      Demo({"--keys", "10:x", "--video-out", video, "--video-size", "720x540", "--frame-log", out.file("log.tsv"),
            "--frames", out.file("frames"), "--frame-every", "97", "--audio-out", out.file("music.wav")}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
  const std::vector<test::LogLine> log = test::ReadFrameLog(out.file("log.tsv"));
  ASSERT_GT(log.size(), 400u);

  // One frame per tick, 70 a second, and the sound as long as the pictures.
  EXPECT_EQ(Probe(video, "v:0", "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_packets"),
            "codec_name=ffv1\nwidth=720\nheight=540\npix_fmt=bgr0\nr_frame_rate=70/1\nnb_read_packets=" +
                std::to_string(log.size()) + "\n");
  EXPECT_EQ(Probe(video, "a:0", "stream=codec_name,sample_rate,channels"),
            "codec_name=flac\nsample_rate=44100\nchannels=2\n");
  EXPECT_NEAR(Duration(video), log.size() / 70.0, 1 / 70.0);

  // Every 97th tick's picture against the decoded frame of that tick.
  std::vector<size_t> indices;
  std::string select;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].tick % 97 != 0) continue;
    indices.push_back(i);
    select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(i) + ")";
  }
  ASSERT_GE(indices.size(), 4u);
  ASSERT_EQ(test::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", video, "-vf", "select=" + select, "-vsync", "0", "-f",
                       "rawvideo", "-pix_fmt", "bgra", out.file("frames.raw")})
                .exitCode,
            0);
  const std::vector<uint8_t> decoded = test::ReadFile(out.file("frames.raw"));
  const size_t frameBytes = 720 * 540 * 4;
  ASSERT_EQ(decoded.size(), indices.size() * frameBytes);
  ScalePlan plan;
  ASSERT_TRUE(SCL_PlanExact(720, 540, &plan));
  std::vector<uint32_t> expected(720 * 540);
  for (size_t k = 0; k < indices.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/tick-%06u.png", log[indices[k]].tick);
    const Picture picture = ReadPng(out.file(name));
    ASSERT_EQ(picture.width, kScreenWidth) << name;
    // The headless frames carry the show's pixel aspect: 5 wide for 6 tall.
    EXPECT_EQ(picture.perUnitX, 6u);
    EXPECT_EQ(picture.perUnitY, 5u);
    SCL_DrawWords(&plan, picture.words.data(), expected.data(), 720);
    ASSERT_EQ(std::memcmp(decoded.data() + k * frameBytes, expected.data(), frameBytes), 0)
        << "frame " << indices[k] << " (" << name << ") differs";
  }

  // The sound track: silence until the music starts, then the audio file's
  // samples, to the end of the last frame, in step with the pictures: the
  // music of tick t begins at sample t * 630 of the audio file (the ticks and
  // the music start together), and frame 0 shows the first recorded tick.
  ASSERT_EQ(
      test::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", video, "-map", "0:a", "-f", "s16le", out.file("sound.raw")})
          .exitCode,
      0);
  const std::vector<int16_t> track = Samples(test::ReadFile(out.file("sound.raw")), 0);
  const std::vector<int16_t> music = Samples(test::ReadFile(out.file("music.wav")), 44);
  EXPECT_EQ(track.size(), log.size() * 630 * 2) << "44100 Hz stereo: 630 sample frames a tick";
  // Where the music stands at the first frame: the track's first sound found
  // in the audio file, within the first second.
  const auto sound = std::find_if(track.begin(), track.end(), [](int16_t v) { return v != 0; });
  ASSERT_LT(sound + 2000, track.end()) << "the track holds the music";
  const auto found =
      std::search(music.begin(), music.begin() + std::min<size_t>(music.size(), 4 * 44100 * 2), sound, sound + 2000);
  ASSERT_NE(found, music.end()) << "the track's music is the audio file's";
  const ptrdiff_t shift = (found - music.begin()) - (sound - track.begin());  // music sample at track sample 0
  EXPECT_EQ(shift, static_cast<ptrdiff_t>(log.front().tick) * 630 * 2)
      << "the sound is off by " << shift << " samples against the pictures";
  for (size_t i = 0; i < track.size(); ++i) {
    const ptrdiff_t from = static_cast<ptrdiff_t>(i) + shift;
    const int16_t want = from >= 0 && static_cast<size_t>(from) < music.size() ? music[from] : 0;
    ASSERT_EQ(track[i], want) << "sample " << i;
  }
}

// At 60 frames a second frame n shows the latest tick completed by its time
// n/60 s: tick floor(n * 70 / 60) of the recording, so one tick in seven is
// never shown.  At 320x200 the scaling is the identity, so each frame is
// that tick's headless picture exactly.
TEST(Video, SixtyFramesASecondShowTheLatestTick) {
  if (!test::Have("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  test::ScratchDir out;
  const std::string video = out.file("show.mkv");
  test::RunResult run =
      test::Run(Demo({"--from", "180", "--to", "320", "--video-out", video, "--video-size", "320x200", "--video-fps",
                      "60", "--frame-log", out.file("log.tsv"), "--frames", out.file("frames")}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<test::LogLine> log = test::ReadFrameLog(out.file("log.tsv"));
  ASSERT_EQ(log.size(), 140u);
  ASSERT_EQ(test::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "bgra",
                       out.file("frames.raw")})
                .exitCode,
            0);
  const std::vector<uint8_t> decoded = test::ReadFile(out.file("frames.raw"));
  const size_t frameBytes = kFrameBytes * 4, frames = 120;  // n / 60 < 140 / 70
  ASSERT_EQ(decoded.size(), frames * frameBytes);
  size_t changes = 0;
  for (size_t n = 0; n < frames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/tick-%06u.png", log[n * 70 / 60].tick);
    const Picture picture = ReadPng(out.file(name));
    ASSERT_EQ(picture.words.size(), static_cast<size_t>(kFrameBytes)) << name;
    ASSERT_EQ(std::memcmp(decoded.data() + n * frameBytes, picture.words.data(), frameBytes), 0)
        << "frame " << n << " is not " << name;
    changes +=
        n > 0 && std::memcmp(decoded.data() + n * frameBytes, decoded.data() + (n - 1) * frameBytes, frameBytes) != 0;
  }
  EXPECT_GT(changes, 20u) << "a part of the show that moves";
}

// The lossy containers: their codecs, one frame per tick at 70 frames a
// second, and at 60 the latest tick at each frame's time, so that both last
// as long as the show (within one frame); with --from and --to, as long as
// that window of it.  Without --video-size and --video-fps a video is
// 1440x1080 at 70 frames a second.
TEST(Video, LossyContainersKeepTheShowsLength) {
  if (!test::Have("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  struct Case {
    const char* name;
    const char* fps;   // empty: the default
    const char* size;  // empty: the default
    const char* videoCodec;
    const char* audioCodec;
    const char* from;
    const char* to;
    int width, height;
  } cases[] = {{"show.mp4", "70", "320x240", "h264", "aac", "1", "506", 320, 240},
               {"show.webm", "60", "320x240", "vp9", "opus", "1", "506", 320, 240},
               {"show60.mp4", "60", "320x240", "h264", "aac", "1", "506", 320, 240},
               {"window.mp4", "70", "320x240", "h264", "aac", "300", "750", 320, 240},
               {"default.mp4", "", "", "h264", "aac", "300", "370", 1440, 1080}};
  for (const Case& c : cases) {
    test::ScratchDir out;
    const std::string video = out.file(c.name);
    std::vector<std::string> argv =
        Demo({"--from", c.from, "--to", c.to, "--video-out", video, "--frame-log", out.file("log.tsv")});
    if (*c.size) argv.insert(argv.end(), {"--video-size", c.size});
    if (*c.fps) argv.insert(argv.end(), {"--video-fps", c.fps});
    test::RunResult run = test::Run(argv);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const size_t ticks = test::ReadFrameLog(out.file("log.tsv")).size();
    ASSERT_EQ(ticks, std::stoul(c.to) - std::stoul(c.from)) << c.name;
    const int fps = *c.fps ? std::atoi(c.fps) : 70;
    const size_t frames = (ticks * fps + 69) / 70;  // frames n with n / fps < ticks / 70
    EXPECT_EQ(Probe(video, "v:0", "stream=codec_name,width,height,r_frame_rate,nb_read_packets"),
              std::string("codec_name=") + c.videoCodec + "\nwidth=" + std::to_string(c.width) +
                  "\nheight=" + std::to_string(c.height) + "\nr_frame_rate=" + std::to_string(fps) +
                  "/1\nnb_read_packets=" + std::to_string(frames) + "\n")
        << c.name;
    EXPECT_EQ(Probe(video, "a:0", "stream=codec_name"), std::string("codec_name=") + c.audioCodec + "\n") << c.name;
    EXPECT_NEAR(Duration(video), ticks / 70.0, 1.0 / fps) << c.name;
  }
}

// The pictures are encoded in parts of four seconds, a few at once, each
// from a key frame, and written in order: every part begins with a key
// frame, the packets run in decoding order with every frame once, and the
// file decodes without a complaint.
TEST(Video, PartsBeginAtKeyFramesAndJoinInOrder) {
  if (!test::Have("ffprobe") || !test::Have("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  constexpr int kPartFrames = 4 * 70;
  constexpr int kFrames = 1300;  // four parts and a piece
  for (const char* name : {"parts.mp4", "parts.webm"}) {
    test::ScratchDir out;
    const std::string video = out.file(name);
    test::RunResult run = test::Run(
        Demo({"--from", "1", "--to", std::to_string(1 + kFrames), "--video-size", "320x240", "--video-out", video}));
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    test::RunResult decoded =
        test::Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", video, "-map", "0", "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0) << name;
    EXPECT_EQ(decoded.err, "") << name << ": the file does not decode cleanly";
    std::istringstream packets(test::Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "packet=pts,dts,flags", "-of", "csv=p=0", video})
                                   .out);
    std::vector<int64_t> shown;
    int64_t lastDts = INT64_MIN;
    std::vector<int64_t> keys;
    for (std::string line; std::getline(packets, line);) {
      std::istringstream fields(line);
      std::string pts, dts, flags;
      std::getline(fields, pts, ',');
      std::getline(fields, dts, ',');
      std::getline(fields, flags, ',');
      EXPECT_GT(std::stoll(dts), lastDts) << name << ": " << line;
      lastDts = std::stoll(dts);
      shown.push_back(std::stoll(pts));
      if (flags.find('K') != std::string::npos) keys.push_back(std::stoll(pts));
    }
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrames)) << name;
    // Every frame once, at its own time (the WebM's milliseconds round it).
    std::sort(shown.begin(), shown.end());
    const double step = static_cast<double>(shown.back() - shown.front()) / (kFrames - 1);
    for (size_t i = 1; i < shown.size(); ++i) {
      ASSERT_NEAR(static_cast<double>(shown[i] - shown[i - 1]), step, 1.0) << name << " frame " << i;
    }
    for (int part = 0; part * kPartFrames < kFrames; ++part) {
      EXPECT_NE(std::find(keys.begin(), keys.end(), shown[static_cast<size_t>(part * kPartFrames)]), keys.end())
          << name << ": part " << part << " does not begin with a key frame";
    }
  }
}

// Each --video-quality level reaches the lossy encoder: over the same
// ticks a lower level makes a smaller file, and no level given is medium.
TEST(Video, QualityLevelsTradeSizeForFidelity) {
  for (const char* type : {".mp4", ".webm"}) {
    test::ScratchDir out;
    auto size = [&](const char* level) {
      const std::string video = out.file(std::string(*level ? level : "default") + type);
      std::vector<std::string> argv =
          Demo({"--from", "300", "--to", "440", "--video-out", video, "--video-size", "320x240"});
      if (*level) argv.insert(argv.end(), {"--video-quality", level});
      test::RunResult run = test::Run(argv);
      EXPECT_EQ(run.exitCode, 0) << type << " " << level << ": " << run.err;
      std::error_code error;
      const uintmax_t bytes = fs::file_size(video, error);
      return error ? uintmax_t{0} : bytes;
    };
    const uintmax_t low = size("low"), medium = size("medium"), high = size("high"), unnamed = size("");
    EXPECT_GT(low, 0u) << type;
    EXPECT_LT(low, medium) << type;
    EXPECT_LT(medium, high) << type;
    if (std::string(type) == ".mp4") {
      EXPECT_EQ(unnamed, medium) << "x264 encodes the same frames to the same bytes";
    }
  }
}

// What cannot work is said before the show starts (nothing on standard
// output yet) and ends the program with exit code 1; no file is left behind
// for a type the program cannot make.
TEST(Video, RefusesWhatCannotWorkBeforeAnyWork) {
  test::ScratchDir out;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inErr;
    std::string leftFile;  // empty: none
  } cases[] = {
      {{"--video-out", out.file("show.avi")}, 1, "cannot tell the video type of " + out.file("show.avi"), ""},
      {{"--video-out", out.file("show")}, 1, "name it .mkv, .mp4 or .webm", ""},
      {{"--video-out", out.file("missing/show.mp4")},
       1,
       "demo: cannot write " + out.file("missing/show.mp4") + ": No such file or directory",
       ""},
      {{"--video-out", out.path() + "/show.mkv/"}, 1, "demo: cannot", ""},
      {{"--video-out", out.file("a.mp4"), "--video-size", "1441x1080"}, 2, "--video-size takes WIDTHxHEIGHT", ""},
      {{"--video-out", out.file("a.mp4"), "--video-size", "100x100"}, 2, "--video-size takes WIDTHxHEIGHT", ""},
      {{"--video-out", out.file("a.mp4"), "--video-size", "1440"}, 2, "--video-size takes WIDTHxHEIGHT", ""},
      {{"--video-out", out.file("a.mp4"), "--video-fps", "50"}, 2, "--video-fps takes 70 or 60", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {DEMO_BINARY, "--headless", "-C", test::FastKitData()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::RunResult run = test::Run(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << c.args[1] << ": " << run.err;
  }
  EXPECT_FALSE(fs::exists(out.file("show.avi")));
  EXPECT_FALSE(fs::exists(out.file("show")));
  test::RunResult windowed = test::Run({DEMO_BINARY, "--video-out", out.file("a.mp4")});
  EXPECT_EQ(windowed.exitCode, 2);
  EXPECT_NE(windowed.err.find("--video-out needs --headless"), std::string::npos) << windowed.err;
}

// FFmpeg's libraries as a distribution may build them, without one of the
// encoders a type needs (a preloaded shim hides it): the run names the
// codec and the type, before the show starts, and leaves no file.
TEST(Video, AnEncoderMissingFromTheLibrariesIsSaidBeforeAnyWork) {
  test::ScratchDir out;
  struct Case {
    const char* name;
    const char* hidden;
    const char* message;
  } cases[] = {
      {"show.mp4", "libx264", "the installed FFmpeg libraries have no H.264 encoder (libx264) for .mp4 files"},
      {"show.webm", "libopus", "the installed FFmpeg libraries have no Opus encoder (libopus) for .webm files"},
      {"show.mkv", "ffv1", "the installed FFmpeg libraries have no FFV1 encoder (ffv1) for .mkv files"},
  };
  for (const Case& c : cases) {
    test::RunResult run =
        test::Run({"/usr/bin/env", std::string("LD_PRELOAD=") + HIDE_ENCODER_LIBRARY,
                   std::string("HIDE_ENCODER=") + c.hidden, "ASAN_OPTIONS=verify_asan_link_order=0", DEMO_BINARY,
                   "--headless", "-C", test::FastKitData(), "--video-out", out.file(c.name)});
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name << ": the show did not start";
    EXPECT_EQ(run.err, std::string("demo: ") + c.message + "\n") << c.name;
    EXPECT_FALSE(fs::exists(out.file(c.name))) << c.name;
  }
}

// The encoder is a module beside the program, loaded only by a run that
// writes a video: a program without it still shows and captures everything
// else, and a video run says at once that it cannot load it.
TEST(Video, WithoutTheEncoderModuleAVideoRunFailsBeforeAnyWork) {
  test::ScratchDir bin, out;
  fs::copy_file(DEMO_BINARY, bin.file("demo"));
  test::RunResult video =
      test::Run({bin.file("demo"), "--headless", "-C", test::FastKitData(), "--video-out", out.file("show.mkv")});
  EXPECT_EQ(video.exitCode, 1);
  EXPECT_NE(video.err.find("cannot load the video encoder " + bin.file("demo-video.so")), std::string::npos)
      << video.err;
  EXPECT_FALSE(fs::exists(out.file("show.mkv")));
  test::RunResult plain = test::Run({bin.file("demo"), "--headless", "-C", test::FastKitData(), "--keys", "1:x"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
}

// A full disk: the first write that fails ends the run with the path and the
// reason, and exit code 1, there and then: the frame log beside the video
// stops within the encoders' reach of the failure, well short of the
// show's end (about 4,800 ticks): the first part (280 frames) is written
// once whole, while up to three more lanes encode the next parts and the
// show runs ahead by a part for each lane and 48 ticks (some 2,400 ticks).
TEST(Video, AFullDiskEndsTheRunWithTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  test::ScratchDir out;
  for (const char* name : {"full.mp4", "full.mkv"}) {
    fs::create_symlink("/dev/full", out.file(name));
    const std::string log = out.file(std::string(name) + ".tsv");
    test::RunResult run =
        test::Run(Demo({"--video-out", out.file(name), "--video-size", "320x240", "--frame-log", log}));
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_NE(run.err.find("demo: cannot write " + out.file(name) + ": No space left on device"), std::string::npos)
        << name << ": " << run.err;
    EXPECT_LT(test::ReadFrameLog(log).size(), 2600u) << name << ": the run went on after the failed write";
  }
}

// On a terminal the run draws a progress bar on stderr: ticks done of the
// run's length, the rate and the time left, and a closing line.
TEST(Video, ShowsProgressOnATerminal) {
  if (!test::Have("script")) GTEST_SKIP() << "needs script";
  test::ScratchDir out;
  std::string command = "'" + std::string(DEMO_BINARY) + "' --headless -C '" + test::FastKitData() +
                        "' --to 1000 --video-out '" + out.file("show.mp4") + "' --video-size 320x240 >/dev/null";
  test::RunResult run = test::Run({"/usr/bin/script", "-qefc", command, out.file("typescript")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string screen = test::ReadText(out.file("typescript"));
  // While it runs: the bar, the share done, the ticks done of the run's
  // length (up to the tick --to names, not the music's end), the rate and
  // the time left.
  bool running = false;
  const std::string start = "\rdemo: video [";
  for (size_t at = screen.find(start); at != std::string::npos && !running; at = screen.find(start, at + 1)) {
    const std::string line = screen.substr(at + start.size(), screen.find('\r', at + 1) - at - start.size());
    const size_t cells = line.find_first_not_of("#.");
    unsigned share = 0, done = 0, total = 0, rate = 0, minutes = 0, seconds = 0;
    double times = 0;
    int used = 0;
    running = cells == 30 &&
              std::sscanf(line.c_str() + cells, "]%*[ ]%u%% %u/%u ticks, %u ticks/s (%lfx), %u:%2u left%n", &share,
                          &done, &total, &rate, &times, &minutes, &seconds, &used) == 7 &&
              used > 0 && done < 999 && total == 999 && share == done * 100 / total;
  }
  EXPECT_TRUE(running) << "no running line with the ticks done of the run's length, the rate and the time left:\n"
                       << screen;
  EXPECT_NE(screen.find("] 999 ticks (0:14 of the show) in "), std::string::npos) << "the closing line: " << screen;
}

// Ctrl+C during an export ends the show through its orderly path: the file
// is finished (every queued frame encoded, the container closed) and plays
// up to where the show was, picture and sound alike.
TEST(Video, AnInterruptedRunLeavesAFinishedFile) {
  if (!test::Have("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  test::ScratchDir out;
  const std::string video = out.file("show.mp4");
  const std::string script = "'" + std::string(DEMO_BINARY) + "' --headless -C '" + test::KitData() +
                             "' --video-out '" + video +
                             "' --video-size 320x240 >/dev/null 2>&1 & pid=$!\n"
                             "sleep 2; kill -INT $pid; wait $pid; echo $? >'" +
                             out.file("rc") + "'\n";
  ASSERT_EQ(test::Run({"/bin/sh", "-c", script}).exitCode, 0);
  EXPECT_EQ(test::ReadText(out.file("rc")), "130\n");
  const double seconds = Duration(video);
  EXPECT_GT(seconds, 1.0) << "the part of the show before the interruption";
  EXPECT_LT(seconds, 300.0) << "not the whole show";
  const std::string audio = Probe(video, "a:0", "stream=codec_name");
  EXPECT_EQ(audio, "codec_name=aac\n");
}
