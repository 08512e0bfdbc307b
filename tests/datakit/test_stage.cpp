// The kit's data as the show stages it, checked on the show's own headless
// run: every scene that waits for the music begins on its cue's very row,
// the objects and their shadows stay inside the black bands wherever the
// scenes' sway allows it, the shadows fall on the floor and never on a sky,
// and no line or glow of the credits' wireframes ever crosses a credited name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "scenes/cues.h"
#include "support/test_support.h"
#include "tools/datakit/paint.h"
#include "tools/datakit/palettes.h"
#include "tools/datakit/pcx_writer.h"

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

namespace {

// A copy of the kit's data set for the object scenes' frames: the logos keep
// their sizes but show no pixel (colour 0 is transparent), so that nothing
// hides the object or its shadow, and the two solid objects are shrunk by
// `shrink` about the origin of their files.
void StageCopy(const std::string& to, double shrink) {
  std::filesystem::copy(test::KitData(), to, std::filesystem::copy_options::recursive);
  for (const char* logo : {"s1", "s2", "s5", "s9"}) {
    const std::string path = to + "/data/" + logo + ".pcx";
    std::vector<uint8_t> pixels(kFrame * 4);
    Palette6 palette;
    int32_t width = 0, height = 0;
    ASSERT_EQ(PCX_Load(path.c_str(), pixels.data(), palette.rgb, &width, &height, pixels.size()), 1) << path;
    ASSERT_TRUE(PCXW_WriteFile(path, PCXW_Encode256(PNT_NewImage(width, height, 0), palette)));
  }
  if (shrink == 1.0) return;
  // Each coordinate, "X:1.5" or "X: -1.5", scaled (scanned by hand: GCC 12
  // warns about std::regex under the sanitizers).
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (const char* mesh : {"indiobj1.asc", "indiobj2.asc"}) {
    const std::string path = to + "/data/" + mesh, text = test::ReadText(path);
    std::string out;
    size_t last = 0;
    int replaced = 0;
    for (size_t at = 0; at + 1 < text.size(); ++at) {
      if ((text[at] != 'X' && text[at] != 'Y' && text[at] != 'Z') || text[at + 1] != ':') continue;
      size_t from = at + 2;
      if (from < text.size() && text[from] == ' ') ++from;
      size_t end = from;
      if (end < text.size() && text[end] == '-') ++end;
      const size_t whole = end;
      while (end < text.size() && isDigit(text[end])) ++end;
      if (end == whole || end >= text.size() || text[end] != '.') continue;
      const size_t point = ++end;
      while (end < text.size() && isDigit(text[end])) ++end;
      if (end == point) continue;
      out.append(text, last, from - last);
      char value[40];
      std::snprintf(value, sizeof value, "%.6f", std::stod(text.substr(from, end - from)) * shrink);
      out += value;
      last = end;
      at = end - 1;
      ++replaced;
    }
    out.append(text, last, std::string::npos);
    ASSERT_GT(replaced, 300) << path;
    test::WriteFile(path, out);
  }
}

// The rows a frame shows an object's texels or its flat shadow on: the
// first and last, or none (first > last).
struct Rows {
  int first = kHeight, last = -1;
  bool Shown() const { return first <= last; }
};
struct Drawn {
  Rows object, shadow;
};
Drawn DrawnRows(const std::vector<uint8_t>& frame) {
  Drawn d;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t p = frame[y * kWidth + x];
      Rows* rows = p >= kObjHueBase && p < kObjHueBase + kObjHues * kObjShades ? &d.object
                   : p == kObjShadow                                           ? &d.shadow
                                                                               : nullptr;
      if (rows) rows->first = std::min(rows->first, y), rows->last = std::max(rows->last, y);
    }
  return d;
}

}  // namespace

// The object scenes sway the object along a fixed path that, at some turns,
// takes even a point-sized object, or its shadow, past the black bands
// (rows 0..19 and 180..199; the frame's first and last rows inside them are
// 20 and 179): the kit cannot keep those frames whole; it keeps its objects
// small, so that they are cut only near those turns.  Over every second frame
// of the object scenes and of the zooms that draw the object, on the kit's
// data and on a copy whose objects are a quarter of the size (small enough
// to follow the path closely, large enough to show wherever it nears a band;
// a frame that does not show it at all counts as one that has it in a band):
// - object scene 2 and the zooms never cut the object or its shadow;
// - where object scenes 1, 3 and 4 cut the object (or its shadow) at a
//   band, the quarter-size one runs on the same path to within 12 rows of
//   that band, or into it: the kit's object reaches at most 12 rows further
//   than a quarter of itself, the most its size of about 20 units gives near
//   the bands.
TEST(KIT_Stage, ObjectsAndShadowsStayInsideTheBandsWhereverTheSwayAllows) {
  constexpr int kTop = 20, kBottom = 179, kReach = 12, kEvery = 2;
  test::ScratchDir dir;
  const std::string sets[2] = {dir.file("kit"), dir.file("quarter")};
  StageCopy(sets[0], 1.0);
  if (HasFatalFailure()) return;
  StageCopy(sets[1], 0.25);
  if (HasFatalFailure()) return;
  std::vector<test::LogLine> log;
  for (int k = 0; k < 2; ++k) {
    const std::string frames = sets[k] + "-frames";
    test::RunResult run =
        test::Run({DEMO_BINARY, "--headless", "-C", sets[k], "--from", "object1", "--to", "totem", "--frames", frames,
                   "--frame-every", std::to_string(kEvery), "--frame-log", sets[k] + ".tsv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (k == 0) log = test::ReadFrameLog(sets[k] + ".tsv");
  }
  const struct {
    int step;
    const char* name;
    bool swayCuts;  // the sway takes a point past a band in this scene
  } kScenes[] = {{10, "object scene 1", true}, {11, "zoom 2", false},        {12, "object scene 2", false},
                 {14, "zoom 3", false},        {15, "object scene 3", true}, {17, "zoom 4", false},
                 {19, "object scene 4", true}};
  for (const auto& scene : kScenes) {
    int frames = 0, shown = 0;
    std::string cuts;
    for (const test::LogLine& line : log) {
      if (line.step != scene.step || line.tick % kEvery != 0) continue;
      Drawn drawn[2];
      for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> frame = test::ReadFrameIndices(test::FrameFile(sets[k] + "-frames", line.tick));
        ASSERT_EQ(frame.size(), static_cast<size_t>(kFrame)) << scene.name << " tick " << line.tick;
        drawn[k] = DrawnRows(frame);
      }
      ++frames;
      shown += drawn[0].object.Shown() && drawn[0].shadow.Shown();
      const Rows* kit[2] = {&drawn[0].object, &drawn[0].shadow};
      const Rows* quarter[2] = {&drawn[1].object, &drawn[1].shadow};
      for (int part = 0; part < 2; ++part) {
        const char* what = part ? "shadow" : "object";
        const Rows& q = *quarter[part];
        if (kit[part]->Shown() && kit[part]->first <= kTop) {
          if (!scene.swayCuts || (q.Shown() && q.first > kTop + kReach))
            cuts += " " + std::to_string(line.tick) + " (" + what + " at row " + std::to_string(kTop) +
                    (q.Shown() ? ", a quarter of it from row " + std::to_string(q.first) : std::string()) + ")";
        }
        if (kit[part]->Shown() && kit[part]->last >= kBottom) {
          if (!scene.swayCuts || (q.Shown() && q.last < kBottom - kReach))
            cuts += " " + std::to_string(line.tick) + " (" + what + " at row " + std::to_string(kBottom) +
                    (q.Shown() ? ", a quarter of it to row " + std::to_string(q.last) : std::string()) + ")";
        }
      }
    }
    EXPECT_GT(frames, 60) << scene.name;
    EXPECT_GT(shown, frames * 3 / 4) << scene.name << ": the object and its shadow are drawn";
    EXPECT_EQ(cuts, "") << scene.name << " cuts the object or its shadow where its sway does not at ticks";
  }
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
