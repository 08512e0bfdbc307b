// The headless virtual clock: where ticks fall, how presents are paced, what
// a free-running present costs, and how the sync wait waits for the music.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/vga.h"
#include "support/test_support.h"
#include "tests/platform/xm_fixture.h"

namespace {

constexpr uint64_t kRate = 44100;

struct TickSeen {
  uint32_t tick;
  uint64_t sample;
};
std::vector<TickSeen> ticksSeen;
int routineCalls = 0;

void CountRoutine() { ++routineCalls; }
void RecordTick(uint32_t tick) { ticksSeen.push_back({tick, PLT_VirtualSample()}); }

class HeadlessClock : public ::testing::Test {
 protected:
  void Start(Pace pace = Pace::Refresh) {
    PlatformOptions options;
    options.headless = true;
    options.pace = pace;
    PLT_Init(options);
    PLT_SetTickObserver(RecordTick);
    ticksSeen.clear();
    routineCalls = 0;
  }
  void Sync() { ASSERT_EQ(SND_SyncToRefresh(14285, CountRoutine, nullptr, nullptr), kSndOk); }
  void TearDown() override {
    if (module_) SND_FreeModule(module_);
    SND_Close();
  }
  void PlayFixture(const fixture::XmShape& shape) {
    test::WriteFile(dir_.file("tiny.xm"), fixture::TinyXm(shape));
    ASSERT_EQ(SND_LoadModule(dir_.file("tiny.xm").c_str(), 1, nullptr, &module_), kSndOk);
    ASSERT_EQ(SND_PlayModule(module_, 0), kSndOk);
  }
  uint32_t LastTick() const { return ticksSeen.empty() ? 0 : ticksSeen.back().tick; }

  test::ScratchDir dir_;
  SndModule* module_ = nullptr;
  uint8_t frame_[kFrameBytes] = {};
  uint8_t otherFrame_[kFrameBytes] = {1};  // differs from frame_ and from a fill with 0
};

TEST_F(HeadlessClock, TicksFallAtWholeSamplesCountedFromTheSync) {
  Start();
  PLT_WaitTick();  // before the sync: time passes, no tick fires
  EXPECT_TRUE(ticksSeen.empty());
  const uint64_t origin = PLT_VirtualSample();
  EXPECT_EQ(origin, kRate / 70);
  Sync();
  for (int i = 0; i < 71; ++i) PLT_WaitTick();
  ASSERT_EQ(ticksSeen.size(), 71u);
  for (size_t i = 0; i < ticksSeen.size(); ++i) EXPECT_EQ(ticksSeen[i].tick, i + 1);
  EXPECT_EQ(routineCalls, 71);
  struct Case {
    uint32_t tick;
    uint64_t sample;
  };
  for (Case c : {Case{1, 630}, Case{2, 1260}, Case{70, 44100}, Case{71, 44730}}) {
    EXPECT_EQ(ticksSeen[c.tick - 1].sample, origin + c.sample) << "tick " << c.tick;
  }
}

// Refresh pacing: a present, palette upload or fill that follows a present
// within the same tick waits for the next tick; nothing else waits.
TEST_F(HeadlessClock, DisplayChangesArePacedOnePresentPerTick) {
  Start();
  Sync();
  // kPresent presents a picture other than the one on screen; kSamePresent
  // presents the one on screen again.
  enum Step { kPresent, kSamePresent, kPalette, kFill, kWaitTick, kRetrace };
  struct Case {
    Step step;
    uint32_t ticksAfter;
  };
  const Case steps[] = {
      {kPalette, 0},                      // no present yet in this tick: free
      {kFill, 0},         {kPresent, 0},  // the first present of a tick is free
      {kPresent, 1},                      // a second one waits for the next tick
      {kPresent, 2},      {kPalette, 3},  // so does a palette upload after a present ...
      {kPresent, 3},                      // ... which a present in the new tick then follows at once
      {kFill, 4},                         // a fill after a present waits too
      {kPalette, 4},                      // a palette after a fill is free: no present in this tick
      {kWaitTick, 5},                     // the scene waited itself ...
      {kPresent, 5},                      // ... so this present does not
      {kRetrace, 6},      {kPresent, 6},
      {kPresent, 7},      {kSamePresent, 8},  // the picture on screen again ends the refresh ...
      {kPresent, 8},                          // ... and the next new picture is shown in the new one at once
      {kSamePresent, 9},                      // also when it was shown in this very tick
      {kSamePresent, 10},
  };
  uint8_t palette[kPaletteBytes] = {};
  const uint8_t* shown = nullptr;
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].step == kPresent) {
      shown = shown == otherFrame_ ? frame_ : otherFrame_;
      VGA_Present(shown);
    }
    if (steps[i].step == kSamePresent) VGA_Present(shown);
    if (steps[i].step == kPalette) VGA_SetPalette(palette);
    if (steps[i].step == kFill) {
      VGA_Fill(0);
      shown = nullptr;
    }
    if (steps[i].step == kWaitTick) PLT_WaitTick();
    if (steps[i].step == kRetrace) VGA_WaitRetrace();
    EXPECT_EQ(LastTick(), steps[i].ticksAfter) << "step " << i;
  }
  EXPECT_EQ(PLT_VirtualSample(), 10 * kRate / 70);
}

TEST_F(HeadlessClock, FreePacingLetsPalettesAndFillsThrough) {
  Start(Pace::Free);
  Sync();
  uint8_t palette[kPaletteBytes] = {};
  VGA_Present(frame_);
  const uint64_t afterPresent = PLT_VirtualSample();
  VGA_SetPalette(palette);
  VGA_Fill(0);
  EXPECT_EQ(PLT_VirtualSample(), afterPresent);
}

TEST_F(HeadlessClock, FreePacedPresentCostsAQuarterTick) {
  Start(Pace::Free);
  Sync();
  struct Case {
    uint64_t sample;
    uint32_t ticks;
  };
  // A quarter tick is 157.5 samples: the boundaries fall at whole samples.
  const Case presents[] = {{157, 0}, {315, 0}, {472, 0}, {630, 1}, {787, 1}};
  for (const Case& c : presents) {
    VGA_Present(frame_);
    EXPECT_EQ(PLT_VirtualSample(), c.sample);
    EXPECT_EQ(LastTick(), c.ticks);
  }
}

TEST_F(HeadlessClock, SyncWaitJumpsToTheNextRowStart) {
  Start();
  Sync();
  const fixture::XmShape shape;  // 8 rows, 2 orders
  PlayFixture(shape);
  const uint64_t musicStart = PLT_VirtualSample();
  const uint64_t row = fixture::RowSamples(shape, kRate);

  SndPlayInfo info{};
  // A poll costs nothing, also straight after another poll.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(SND_GetPlayInfo(&info), kSndOk);
    EXPECT_EQ(PLT_VirtualSample(), musicStart);
    EXPECT_EQ(info.position, 0u);
    EXPECT_EQ(info.row, 0u);
  }

  for (uint32_t step = 1; step <= 10; ++step) {
    SND_WaitForChange();
    ASSERT_EQ(SND_GetPlayInfo(&info), kSndOk);
    EXPECT_EQ(PLT_VirtualSample(), musicStart + step * row) << "step " << step;
    EXPECT_EQ(info.position, step / 8) << "step " << step;
    EXPECT_EQ(info.row, step % 8) << "step " << step;
    // Every tick passed on the way has fired, in order, none beyond.
    EXPECT_EQ(LastTick(), (musicStart + step * row) / (kRate / 70)) << "step " << step;
    EXPECT_EQ(ticksSeen.size(), LastTick());
  }
}

TEST_F(HeadlessClock, PollBeforeThePlayReportsTheStart) {
  Start();
  Sync();
  SndPlayInfo info{7, 7, 7};
  ASSERT_EQ(SND_GetPlayInfo(&info), kSndOk);
  EXPECT_EQ(info.position, 0u);
  EXPECT_EQ(info.pattern, 0u);
  EXPECT_EQ(info.row, 0u);
  // With no music, the sync wait still lets one tick pass, so a wait ends.
  SND_WaitForChange();
  EXPECT_EQ(LastTick(), 1u);
}

}  // namespace
