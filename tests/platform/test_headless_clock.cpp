// The headless virtual clock: where ticks fall, how the pacing point paces
// the scenes' loops, what a present costs, and how the sync wait waits for
// the music.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pacing.h"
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

// The pacing point: a loop's pass waits for the next tick only when the
// loop's previous pass began in this tick; another loop's passes, presents,
// palette uploads and fills never make it wait, and none of those waits.
TEST_F(HeadlessClock, PacingPointRunsOnePassOfEachLoopPerTick) {
  Start();
  Sync();
  ScenePacing loop, nextLoop;
  uint8_t palette[kPaletteBytes] = {};
  enum Step { kLoopPass, kNextLoopPass, kPresent, kPalette, kFill, kWaitTick };
  struct Case {
    Step step;
    uint32_t ticksAfter;
  };
  const Case steps[] = {
      {kLoopPass, 0},                                          // a loop's first pass runs at once
      {kLoopPass, 1},                                          // its second waits for the next tick
      {kPresent, 1},      {kPalette, 1},  {kFill, 1},          // display operations never wait
      {kPresent, 1},                                           // not even a second present in a tick
      {kNextLoopPass, 1},                                      // a new loop's first pass: the same tick
      {kNextLoopPass, 2},                                      // its own second pass waits
      {kLoopPass, 2},                                          // each loop keeps its own record
      {kWaitTick, 3},     {kLoopPass, 3}, {kNextLoopPass, 3},  // after a wait, no pass waits
      {kLoopPass, 4},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    switch (steps[i].step) {
      case kLoopPass:
        PAC_AwaitPass(&loop);
        PAC_OpenPass(&loop);
        break;
      case kNextLoopPass:
        PAC_AwaitPass(&nextLoop);
        PAC_OpenPass(&nextLoop);
        break;
      case kPresent:
        VGA_Present(frame_);
        break;
      case kPalette:
        VGA_SetPalette(palette);
        break;
      case kFill:
        VGA_Fill(0);
        break;
      case kWaitTick:
        PLT_WaitTick();
        break;
    }
    EXPECT_EQ(LastTick(), steps[i].ticksAfter) << "step " << i;
  }
}

// A pass of a loop that never waits is the last of its refresh: its present
// takes the virtual clock to the sample before the next tick (so that the
// poll after it sees the music as the refresh ends), firing none; a present
// outside such a pass, or a second one, costs nothing.
TEST_F(HeadlessClock, FreeRunningPassPresentsAtTheEndOfItsRefresh) {
  Start();
  Sync();
  const uint64_t tickSamples = kRate / 70;
  VGA_Present(frame_);
  EXPECT_EQ(PLT_VirtualSample(), 0u) << "a set-up present";
  ScenePacing loop;
  PAC_AwaitPass(&loop);
  PAC_OpenPass(&loop);
  EXPECT_EQ(PLT_VirtualSample(), 0u) << "the pacing point itself";
  VGA_Present(otherFrame_);
  EXPECT_EQ(PLT_VirtualSample(), tickSamples - 1);
  EXPECT_EQ(LastTick(), 0u);
  VGA_Present(frame_);
  EXPECT_EQ(PLT_VirtualSample(), tickSamples - 1) << "a second present";
  PAC_AwaitPass(&loop);
  EXPECT_EQ(PLT_VirtualSample(), tickSamples);
  EXPECT_EQ(LastTick(), 1u);
}

// Under --pace free the pacing point never waits.
TEST_F(HeadlessClock, FreePacingPointNeverWaits) {
  Start(Pace::Free);
  Sync();
  ScenePacing loop;
  for (int i = 0; i < 5; ++i) {
    PAC_AwaitPass(&loop);
    PAC_OpenPass(&loop);
  }
  EXPECT_EQ(PLT_VirtualSample(), 0u);
  EXPECT_EQ(LastTick(), 0u);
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
