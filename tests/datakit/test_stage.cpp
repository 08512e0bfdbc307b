// The kit's data as the show stages it, checked on the show's own headless
// run: every scene that waits for the music begins on its cue's very row,
// the objects' shadows fall on the floor and never on a sky, and no line or
// glow of the credits' wireframes ever crosses a credited name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "scenes/cues.h"
#include "support/test_support.h"
#include "tools/datakit/palettes.h"

namespace {

constexpr int kWidth = 320, kHeight = 200, kFrame = kWidth * kHeight;

// A picture of the data set, read with the show's reader.
std::vector<uint8_t> Picture(const std::string& path) {
  std::vector<uint8_t> pixels(kFrame * 4), palette(768);
  int32_t width = 0, height = 0;
  if (PCX_Load(path.c_str(), pixels.data(), palette.data(), &width, &height, pixels.size()) != 1 || width != kWidth ||
      height != kHeight)
    return {};
  pixels.resize(kFrame);
  return pixels;
}

struct Seek {
  test::RunResult run;
  std::vector<test::LogLine> log;
  std::string frames;
};

// A headless run of the kit's data from one scene to another, keeping every
// `every`th frame in `dir`.
Seek RunBetween(const test::ScratchDir& dir, const std::string& from, const std::string& to, int every) {
  Seek seek;
  seek.frames = dir.file("frames");
  std::vector<std::string> argv = {
      DEMO_BINARY,   "--headless",       "-C",        test::KitData(), "--from",
      from,          "--frames",         seek.frames, "--frame-every", std::to_string(every),
      "--frame-log", dir.file("log.tsv")};
  if (!to.empty()) argv.insert(argv.end(), {"--to", to});
  seek.run = test::Run(argv);
  seek.log = test::ReadFrameLog(dir.file("log.tsv"));
  return seek;
}

}  // namespace

// The steps of the timeline that begin when the music reaches a cue: each
// begins on the very row of its cue, so the kit's module neither runs late
// into a scene of fixed length nor skips a cue's row.
TEST(KIT_Stage, EverySceneThatWaitsForTheMusicBeginsOnItsCueRow) {
  test::ScratchDir dir;
  test::RunResult run =
      test::Run({DEMO_BINARY, "--headless", "-C", test::KitData(), "--frame-log", dir.file("log.tsv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<test::LogLine> log = test::ReadFrameLog(dir.file("log.tsv"));
  ASSERT_FALSE(log.empty());
  const struct {
    int step;
    MusicCue cue;
    const char* what;
  } kWaits[] = {
      {3, kCueBallFade, "ball fade"},       {4, kCueBallSlideOut, "ball slide-out"},
      {9, kCueZooms, "first zoom"},         {11, kCueObjectEnd[0], "second zoom"},
      {14, kCueObjectEnd[1], "third zoom"}, {17, kCueObjectEnd[2], "fourth zoom"},
      {21, kCueObjectEnd[3], "totem"},      {23, kCueTotemEnd, "twirl"},
      {24, kCueTwirlEnd, "credits entry"},  {25, kCueCredits, "credits"},
  };
  for (const auto& wait : kWaits) {
    const test::LogLine* first = nullptr;
    for (const test::LogLine& line : log)
      if (line.step == wait.step) {
        first = &line;
        break;
      }
    ASSERT_NE(first, nullptr) << wait.what << " is not in the log";
    EXPECT_EQ(first->position, wait.cue.position) << wait.what << " at tick " << first->tick;
    EXPECT_EQ(first->row, wait.cue.row) << wait.what << " at tick " << first->tick;
  }
  // The show ends with the credits, on the row before their end's.
  EXPECT_EQ(log.back().step, 25);
  EXPECT_EQ(log.back().position, kCueCreditsEnd.position);
  EXPECT_EQ(log.back().row + 1, kCueCreditsEnd.row);
}

// The flat shadow (colour 160, whatever the floor held) of every frame of
// the object scenes and the zooms that draw the object lies on floor: never
// where the backdrop shows its sky.
TEST(KIT_Stage, ShadowsFallOnTheFloorOnly) {
  test::ScratchDir dir;
  Seek seek = RunBetween(dir, "object1", "totem", 3);
  ASSERT_EQ(seek.run.exitCode, 0) << seek.run.err;
  std::vector<uint8_t> backdrop = Picture(test::KitData() + "/data/baggrund.pcx");
  ASSERT_EQ(backdrop.size(), static_cast<size_t>(kFrame));
  int frames = 0, shadowed = 0;
  for (const test::LogLine& line : seek.log) {
    if (line.tick % 3 != 0) continue;
    std::vector<uint8_t> frame = test::ReadFrameIndices(test::FrameFile(seek.frames, line.tick));
    ASSERT_EQ(frame.size(), static_cast<size_t>(kFrame)) << line.tick;
    ++frames;
    bool any = false;
    for (int i = 20 * kWidth; i < 180 * kWidth; ++i) {
      if (frame[i] != kObjShadow) continue;
      any = true;
      ASSERT_FALSE(backdrop[i] >= kObjSky && backdrop[i] < kObjFloor)
          << "tick " << line.tick << ": shadow on the sky at " << i % kWidth << "," << i / kWidth;
    }
    shadowed += any;
  }
  EXPECT_GT(frames, 500);
  EXPECT_GT(shadowed, frames / 2) << "the shadows are drawn";
}

// The credits' names (their orange letters, outlines and shadows, and a
// pixel round them) show in every frame of the credits as the picture
// holds them: the wireframes and their glow pass elsewhere. The rows 0 and
// 199, which the glow buffer always blacks, hold no name.
TEST(KIT_Stage, NoWireframeEverCrossesACreditedName) {
  test::ScratchDir dir;
  Seek seek = RunBetween(dir, "credits", "", 3);
  ASSERT_EQ(seek.run.exitCode, 0) << seek.run.err;
  std::vector<uint8_t> picture = Picture(test::KitData() + "/data/credz.pcx");
  ASSERT_EQ(picture.size(), static_cast<size_t>(kFrame));
  std::vector<uint8_t> name(kFrame, 0);
  int namePixels = 0;
  for (int y = 1; y < kHeight - 1; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int xx = x + dx, yy = y + dy;
          if (xx < 0 || xx >= kWidth) continue;
          uint8_t p = picture[yy * kWidth + xx];
          near = near || (p >= kCredOrange && p < kCredOrange + 64);
        }
      name[y * kWidth + x] = near;
      namePixels += near;
    }
  ASSERT_GT(namePixels, 2000) << "the credits name something";
  int frames = 0, drawn = 0;
  for (const test::LogLine& line : seek.log) {
    if (line.step != 25 || line.tick % 3 != 0) continue;
    std::vector<uint8_t> frame = test::ReadFrameIndices(test::FrameFile(seek.frames, line.tick));
    ASSERT_EQ(frame.size(), static_cast<size_t>(kFrame)) << line.tick;
    ++frames;
    bool lines = false;
    for (int i = 0; i < kFrame; ++i) {
      if (frame[i] == picture[i]) continue;
      lines = lines || frame[i] >= kCredLine;
      ASSERT_FALSE(name[i]) << "tick " << line.tick << ": a wireframe over a name at " << i % kWidth << ","
                            << i / kWidth;
    }
    drawn += lines;
  }
  EXPECT_GT(frames, 500);
  EXPECT_EQ(drawn, frames) << "every frame draws its wireframes";
}
