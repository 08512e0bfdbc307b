// The sound kit's module loading, its error report, the headless WAV output
// and the hand-over of quit requests to the show's thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/vga.h"
#include "support/test_support.h"
#include "tests/platform/xm_fixture.h"

namespace {

// Drives the sound kit and the platform's quit handling from outside, in headless runs. The load
// tests compare result codes for good and damaged modules. The audio tests go through RenderWav,
// which plays the small fixture into a WAV file, and then check the bytes read back, with Le
// decoding the header's little-endian fields. The quit and error-report tests end their process,
// so they run as death tests and judge a child by its exit code and stderr.
uint32_t Le(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

void StartHeadless(const std::string& audioOut = "") {
  PlatformOptions options;
  options.headless = true;
  options.audioOut = audioOut;
  PLT_Init(options);
}

TEST(SND_LoadModule, ReportsWhyAFileCannotBeLoaded) {
  StartHeadless();
  test::ScratchDir dir;
  std::vector<uint8_t> xm = fixture::TinyXm();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // False leaves the file absent, which must give another code than a file that exists but has
    // no bytes.
    bool write;
    int32_t expected;
  };
  // The 80-byte case keeps the signature but stops inside the header, whose order table alone
  // takes 256 bytes, so testing the signature is not enough to pass.
  const Case cases[] = {
      {"missing.xm", {}, false, kSndCannotOpenFile},
      {"text.xm", {'h', 'e', 'l', 'l', 'o', '\n'}, true, kSndInvalidModule},
      {"empty.xm", {}, true, kSndInvalidModule},
      {"header-only.xm", std::vector<uint8_t>(xm.begin(), xm.begin() + 80), true, kSndInvalidModule},
      {"tiny.xm", xm, true, kSndOk},
  };
  for (const Case& c : cases) {
    if (c.write) test::WriteFile(dir.file(c.name), c.bytes);
    // Starting from null lets the second check show that a failed load hands out no module.
    // SND_FreeModule is then called with null as well.
    SndModule* module = nullptr;
    EXPECT_EQ(SND_LoadModule(dir.file(c.name).c_str(), 1, nullptr, &module), c.expected) << c.name;
    EXPECT_EQ(module != nullptr, c.expected == kSndOk) << c.name;
    SND_FreeModule(module);
  }
  SND_Close();
}

TEST(SND_ErrorText, NamesEveryCode) {
  EXPECT_STREQ(SND_ErrorText(kSndCannotOpenFile), "Unable to open file");
  EXPECT_STREQ(SND_ErrorText(kSndInvalidModule), "Invalid module file");
  EXPECT_STREQ(SND_ErrorText(kSndNoMemory), "Not enough memory");
  EXPECT_STREQ(SND_ErrorText(kSndDeviceFailure), "Sound device failure");
  EXPECT_STRNE(SND_ErrorText(12345), "");
}

TEST(SND_ReportErrorDeathTest, WritesTheKitTextAndExits255) {
  // The anchors make the pattern cover all of the child's stderr, so extra output around the
  // message fails too.
  EXPECT_EXIT(
      {
        StartHeadless();
        SND_ReportError(kSndCannotOpenFile);
      },
      ::testing::ExitedWithCode(255), "^MIDAS Error: Unable to open file\n$");
}

// Plays the fixture headless for `ticks` ticks and returns the WAV file's bytes.
std::vector<uint8_t> RenderWav(const test::ScratchDir& dir, int ticks) {
  std::string wav = dir.file("music.wav");
  test::WriteFile(dir.file("tiny.xm"), fixture::TinyXm());
  StartHeadless(wav);
  SND_SyncToRefresh(14285, nullptr, nullptr, nullptr);
  SndModule* module = nullptr;
  EXPECT_EQ(SND_LoadModule(dir.file("tiny.xm").c_str(), 1, nullptr, &module), kSndOk);
  SND_PlayModule(module, 0);
  // The clock makes 70 ticks a second: 70 waits render about one second, 35 about half.
  for (int i = 0; i < ticks; ++i) PLT_WaitTick();
  SND_StopModule(module);
  SND_FreeModule(module);
  // The file is read only after the close, since the tests compare its header sizes with its final
  // length.
  SND_Close();
  return test::ReadFile(wav);
}

TEST(SND_AudioOut, WavHeaderDescribesTheRenderedMusic) {
  test::ScratchDir dir;
  std::vector<uint8_t> wav = RenderWav(dir, 70);
  // Guards the fixed offsets below: 12 bytes of RIFF header, 24 of format chunk and 8 of data
  // chunk header make 44.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 16, 4), 16u);
  EXPECT_EQ(Le(wav, 20, 2), 1u);  // PCM
  EXPECT_EQ(Le(wav, 22, 2), 2u);
  EXPECT_EQ(Le(wav, 24, 4), 44100u);
  EXPECT_EQ(Le(wav, 28, 4), 44100u * 4);
  EXPECT_EQ(Le(wav, 32, 2), 4u);
  EXPECT_EQ(Le(wav, 34, 2), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  uint32_t dataBytes = Le(wav, 40, 4);
  EXPECT_EQ(dataBytes, wav.size() - 44);
  // The music is rendered in step with the clock: one second of it, at most a frame more.
  EXPECT_GE(dataBytes, 44100u * 4);
  // The upper limit is 176400 + 16384 = 192784 bytes, a slack of 4096 sample frames of 4 bytes.
  EXPECT_LT(dataBytes, 44100u * 4 + 4 * 4096);
  EXPECT_TRUE(std::any_of(wav.begin() + 44, wav.end(), [](uint8_t b) { return b != 0; }));
}

// Stopping the music fades it out over 220 sample frames (5 ms) rather than
// breaking it off with a click: the file ends in silence, reached along a
// falling line.
TEST(SND_AudioOut, StoppedMusicFadesOutInsteadOfClicking) {
  test::ScratchDir dir;
  std::vector<uint8_t> wav = RenderWav(dir, 35);
  // With over 1000 frames, frames - 1 - k below cannot wrap under zero for k up to 219.
  ASSERT_GT(wav.size(), 44u + 4u * 1000u);
  // Channels are interleaved: frame 10, channel 1 starts at 44 + 40 + 2 = 86. The cast restores
  // the sign.
  auto sample = [&](size_t frame, int channel) {
    size_t at = 44 + frame * 4 + static_cast<size_t>(channel) * 2;
    return static_cast<int16_t>(wav[at] | (wav[at + 1] << 8));
  };
  size_t frames = (wav.size() - 44) / 4;
  int loudest = 0;
  for (size_t f = 0; f < frames; ++f) loudest = std::max(loudest, std::abs(static_cast<int>(sample(f, 0))));
  ASSERT_GT(loudest, 1000);
  // Walks back from the last frame under a rising limit. With loudest 4400 it is 21 at k = 0, 2201
  // at k = 109 and 4401 at k = 219; the + 1 allows for rounding.
  for (size_t k = 0; k < 220; ++k)
    for (int c = 0; c < 2; ++c)
      EXPECT_LE(std::abs(static_cast<int>(sample(frames - 1 - k, c))), loudest * static_cast<int>(k + 1) / 220 + 1)
          << k << " frames before the end";
}

TEST(SND_AudioOut, SameRunGivesTheSameBytes) {
  test::ScratchDir first, second;
  std::vector<uint8_t> a = RenderWav(first, 20), b = RenderWav(second, 20);
  // Two recordings without any samples would be equal too.
  EXPECT_GT(a.size(), 44u);
  EXPECT_EQ(a, b);
}

// Exit code 3 marks an end through this handler; the test body's own fall-through uses 9.
void ReportQuit(int code) {
  std::fprintf(stderr, "quit %d\n", code);
  std::fflush(stderr);
  _exit(3);
}

TEST(PLT_QuitDeathTest, RequestIsHandedOverAtTheNextWait) {
  struct Case {
    int signalNumber;  // 0: a request such as the window's close button
    const char* expected;
  };
  // A signal's code is 128 plus its number: SIGINT is 2, giving 130, and SIGTERM is 15, giving
  // 143.
  for (Case c : {Case{SIGINT, "quit 130"}, Case{SIGTERM, "quit 143"}, Case{0, "quit 0"}}) {
    EXPECT_EXIT(
        {
          StartHeadless();
          PLT_SetQuitHandler(ReportQuit);
          if (c.signalNumber) {
            raise(c.signalNumber);
          } else {
            PLT_RequestQuit(0);
          }
          std::fprintf(stderr, "still running\n");
          uint8_t dac[kPaletteBytes] = {};
          VGA_SetPalette(dac);  // not a point where a quit is taken
          PLT_WaitTick();
          std::fprintf(stderr, "not reached\n");
          _exit(9);
        },
        ::testing::ExitedWithCode(3), std::string("still running\n") + c.expected + "\n$");
  }
}

// The query for play information must also take a pending quit; if it returned, the child would
// exit with 9 instead of 143.
TEST(PLT_QuitDeathTest, WithoutAHandlerTheProcessEndsWithTheCode) {
  EXPECT_EXIT(
      {
        StartHeadless();
        raise(SIGTERM);
        SndPlayInfo info;
        SND_GetPlayInfo(&info);
        _exit(9);
      },
      ::testing::ExitedWithCode(143), "");
}

}  // namespace
