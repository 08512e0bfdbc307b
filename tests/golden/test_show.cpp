// The whole show, headless, on the kit's data: the console, the course of the
// timeline, the golden frame log and determinism.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "gfx/crc.h"
#include "support/test_support.h"

namespace {

const char kGoldenPath[] = SOURCE_DIR "/tests/golden/show.golden";

struct ShowRun {
  test::RunResult result;
  std::vector<test::LogLine> log;
  std::vector<uint8_t> logBytes;
  std::vector<uint8_t> audio;
};

ShowRun RunShow(const std::vector<std::string>& extra = {}, bool audio = false,
                const std::string& data = test::KitData()) {
  test::ScratchDir out;
  std::vector<std::string> argv = {DEMO_BINARY, "--headless", "-C", data, "--frame-log", out.file("log.tsv")};
  if (audio) argv.insert(argv.end(), {"--audio-out", out.file("music.wav")});
  argv.insert(argv.end(), extra.begin(), extra.end());
  ShowRun run;
  run.result = test::Run(argv);
  run.log = test::ReadFrameLog(out.file("log.tsv"));
  run.logBytes = test::ReadFile(out.file("log.tsv"));
  if (audio) run.audio = test::ReadFile(out.file("music.wav"));
  return run;
}

// The golden file: the CRC-32 of the whole log, then the log's line of every
// 70th tick (one per second of the show), so that a difference shows where
// the pictures begin to differ.
std::string GoldenOf(const ShowRun& run) {
  std::ostringstream golden;
  char digest[16];
  std::snprintf(digest, sizeof digest, "%08x", CRC_Compute(run.logBytes.data(), run.logBytes.size()));
  golden << "digest\t" << digest << "\tticks\t" << run.log.size() << "\n";
  for (size_t i = 0; i < run.log.size(); i += 70) {
    const test::LogLine& l = run.log[i];
    golden << l.tick << "\t" << l.position << "\t" << l.row << "\t" << l.step << "\t" << l.frameCrc << "\t" << l.dacCrc
           << "\n";
  }
  return golden.str();
}

}  // namespace

TEST(Show, RunsItsWholeCourseAndMatchesTheGoldenLog) {
  ShowRun run = RunShow();
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.out,
            "Using No Sound\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music\n"
            "Allocating memory, might make your machine puke,..\nAllocated 14642240 bytes of memory,..\n");
  EXPECT_EQ(run.result.err, "");
  ASSERT_FALSE(run.log.empty());

  // The steps come in order; every step that waits or draws shows up.
  std::map<int, int> ticksOfStep;
  for (size_t i = 0; i < run.log.size(); ++i) {
    ++ticksOfStep[run.log[i].step];
    if (i > 0) {
      ASSERT_LE(run.log[i - 1].step, run.log[i].step) << "tick " << run.log[i].tick;
      ASSERT_EQ(run.log[i - 1].tick + 1, run.log[i].tick);
    }
  }
  for (int step : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 17, 19, 21, 23, 24, 25}) {
    EXPECT_GT(ticksOfStep[step], 0) << "step " << step;
  }
  EXPECT_EQ(ticksOfStep[1], 200);
  // The flip-book's 50 refreshes, and one more logged under its step when its
  // palette has to wait for the tick after the slide-out's last frame.
  EXPECT_NEAR(ticksOfStep[5], 50, 1);
  EXPECT_NEAR(ticksOfStep[9], 135, 1);
  // The credits end at the music's point (30, 61): the last poll before the end
  // stands just before it.
  const test::LogLine& last = run.log.back();
  EXPECT_EQ(last.step, 25);
  EXPECT_EQ(last.position, 30u);
  EXPECT_GE(last.row, 59u);

  std::string golden = GoldenOf(run);
  if (std::getenv("DEMO_UPDATE_GOLDEN")) {
    std::ofstream(kGoldenPath) << golden;
    GTEST_SKIP() << "golden log rewritten";
  }
  std::string expected = test::ReadText(kGoldenPath);
  if (golden != expected) {
    std::istringstream a(expected), b(golden);
    std::string lineA, lineB;
    int number = 0;
    while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB) ++number;
    FAIL() << "the frame log differs from the golden one (rerun with DEMO_UPDATE_GOLDEN=1 after a deliberate "
              "change); first difference at golden line "
           << number + 1 << ":\n  expected: " << lineA << "\n  got:      " << lineB;
  }
}

// Refresh pacing holds back palette uploads as it holds back presents: the
// flip-book's palette comes up with picture 0, never under the slide-out's
// last frame, and each picture stays two refreshes, picture k on refreshes
// 2k and 2k + 1 of the book (a present of the page already shown ends the
// refresh rather than holding the next page back).
TEST(Show, FlipBookPicturesComeUpWithTheirPaletteTwoRefreshesEach) {
  ShowRun run = RunShow();
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  size_t i = 0;
  while (i < run.log.size() && run.log[i].step < 4) ++i;
  ASSERT_LT(i, run.log.size());
  const std::string slideDac = run.log[i].dacCrc;
  while (i < run.log.size() && run.log[i].dacCrc == slideDac) ++i;
  ASSERT_LT(i, run.log.size());
  const std::string bookDac = run.log[i].dacCrc;
  std::vector<int> runs;
  std::string shown;
  for (; i < run.log.size() && run.log[i].dacCrc == bookDac; ++i) {
    if (run.log[i].frameCrc != shown) runs.push_back(0);
    shown = run.log[i].frameCrc;
    ++runs.back();
  }
  ASSERT_EQ(runs.size(), 25u) << "one run of frames per picture, none of an older frame";
  for (size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k], 2) << "picture " << k;
}

// The fade picture is loaded twice, from data\fade1.pcx and then from
// data\fade2.pcx, and keeps the second one's pixels: a first fade file with
// other pixels (and its own palette) changes no frame of the show up to the
// first keyboard check.
TEST(Show, FadePictureEndsWithThePixelsOfTheSecondFadeFile) {
  test::ScratchDir data;
  std::filesystem::copy(test::KitData(), data.path(), std::filesystem::copy_options::recursive);
  const std::vector<uint8_t> fade1 = test::ReadFile(data.file("data/fade1.pcx"));
  const std::vector<uint8_t> fade2 = test::ReadFile(data.file("data/fade2.pcx"));
  const std::vector<uint8_t> other = test::ReadFile(data.file("data/baggrund.pcx"));  // 320 x 200, other pixels
  ASSERT_GT(fade1.size(), 768u);
  ASSERT_GT(other.size(), 768u);
  std::vector<uint8_t> changed(other.begin(), other.end() - 768);
  changed.insert(changed.end(), fade1.end() - 768, fade1.end());
  ASSERT_NE(std::vector<uint8_t>(changed.begin() + 128, changed.end() - 768),
            std::vector<uint8_t>(fade2.begin() + 128, fade2.end() - 768));
  test::WriteFile(data.file("data/fade1.pcx"), changed);

  const std::vector<std::string> untilTheFirstCheck = {"--keys", "1:x"};
  ShowRun kit = RunShow(untilTheFirstCheck);
  ShowRun other1 = RunShow(untilTheFirstCheck, false, data.path());
  ASSERT_EQ(kit.result.exitCode, 0);
  ASSERT_EQ(other1.result.exitCode, 0) << other1.result.out;
  ASSERT_FALSE(kit.log.empty());
  EXPECT_EQ(kit.log.back().step, 5) << "the first check comes within the flip-book's last refresh";
  EXPECT_EQ(kit.logBytes, other1.logBytes);
}

TEST(Show, IsDeterministic) {
  auto first = std::async(std::launch::async, [] { return RunShow({}, true); });
  ShowRun second = RunShow({}, true);
  ShowRun one = first.get();
  ASSERT_EQ(one.result.exitCode, 0);
  ASSERT_EQ(second.result.exitCode, 0);
  EXPECT_EQ(one.logBytes, second.logBytes);
  ASSERT_GT(one.audio.size(), 44u + 44100u * 4u * 60u) << "at least a minute of audio";
  EXPECT_EQ(one.audio, second.audio);
}

// Headless, the music that nothing takes is rendered at no volume: the frames
// and the course of the music are those of a run that records it, and the
// recorded music is never the silent one.
TEST(Show, DrawsTheSameFramesWhetherItsMusicIsRecordedOrNot) {
  auto recorded = std::async(std::launch::async, [] { return RunShow({}, true); });
  ShowRun unrecorded = RunShow();
  ShowRun withMusic = recorded.get();
  ASSERT_EQ(unrecorded.result.exitCode, 0) << unrecorded.result.err;
  ASSERT_EQ(withMusic.result.exitCode, 0) << withMusic.result.err;
  EXPECT_EQ(unrecorded.logBytes, withMusic.logBytes);
  ASSERT_GT(withMusic.audio.size(), 44u + 44100u * 4u * 60u);
  size_t loud = 0;
  for (size_t i = 44; i + 1 < withMusic.audio.size(); i += 2) {
    const int16_t sample = static_cast<int16_t>(withMusic.audio[i] | withMusic.audio[i + 1] << 8);
    if (sample > 1000 || sample < -1000) ++loud;
  }
  EXPECT_GT(loud, (withMusic.audio.size() - 44) / 2 / 10) << "the recorded music is loud in a tenth of its samples";
}

// A step that ends at a sync point ends at the first poll that reaches it:
// no tick of the step has reached the point, and the first tick after the
// step has.  The two object scenes that wait for the next refresh after each
// poll (steps 15 and 19) spend that one wait in the step, so their last tick,
// and only it, shows the poll that reached the point.
TEST(Show, EverySyncEndedStepEndsAtItsSyncPoint) {
  ShowRun run = RunShow();
  ASSERT_EQ(run.result.exitCode, 0);
  struct Point {
    int step;
    uint32_t position, row;
    bool waitsAfterItsPoll;
  } points[] = {{2, 3, 32, false},   {3, 5, 50, false},   {8, 6, 20, false},  {10, 8, 31, false},
                {12, 9, 1, false},   {15, 11, 32, true},  {19, 13, 1, true},  {21, 21, 1, false},
                {23, 25, 50, false}, {24, 26, 61, false}, {25, 30, 61, false}};
  auto reached = [](const test::LogLine& l, const Point& p) { return l.position >= p.position && l.row >= p.row; };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "step " << p.step);
    size_t first = 0;
    while (first < run.log.size() && run.log[first].step != p.step) ++first;
    size_t after = first;
    while (after < run.log.size() && run.log[after].step == p.step) ++after;
    ASSERT_LT(first + 1, after) << "the step runs at least two ticks";
    for (size_t i = first; i + 1 < after; ++i) ASSERT_FALSE(reached(run.log[i], p)) << "tick " << run.log[i].tick;
    EXPECT_EQ(reached(run.log[after - 1], p), p.waitsAfterItsPoll)
        << "the step's last tick " << run.log[after - 1].tick;
    if (p.step == 25) {
      EXPECT_EQ(after, run.log.size()) << "the credits end the show";
    } else {
      ASSERT_LT(after, run.log.size());
      EXPECT_TRUE(reached(run.log[after], p)) << "tick " << run.log[after].tick;
    }
  }
}
