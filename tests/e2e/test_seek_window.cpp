// Seeking in the window: the show runs its course unseen and unheard up to
// the scene asked for, then goes on in real time, the audio device playing
// the music from the very sample a headless run plays at that scene's first
// tick.  Under a virtual X server with SDL's disk audio driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/test_support.h"

namespace {

// Where `needle` begins in `haystack`, or npos.
size_t Find(const std::vector<uint8_t>& haystack, const uint8_t* needle, size_t length) {
  auto at = std::search(haystack.begin(), haystack.end(), needle, needle + length);
  return at == haystack.end() ? std::string::npos : static_cast<size_t>(at - haystack.begin());
}

}  // namespace

TEST(SeekWindow, GoesOnInRealTimeWithTheMusicAtTheSamePlace) {
  if (!test::Have("Xvfb") || !test::Have("xwd")) GTEST_SKIP() << "needs Xvfb and xwd";
  test::ScratchDir out;
  // The headless run gives the scene's first tick and the music as it should sound from there.
  test::RunResult headless = test::Run({DEMO_BINARY, "--headless", "-C", test::FastKitData(), "--frame-log",
                                        out.file("log.tsv"), "--audio-out", out.file("music.wav")});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  uint32_t firstTick = 0;
  for (const test::LogLine& line : test::ReadFrameLog(out.file("log.tsv"))) {
    if (line.step >= 23) {
      firstTick = line.tick;
      break;
    }
  }
  ASSERT_GT(firstTick, 0u);
  std::vector<uint8_t> wav = test::ReadFile(out.file("music.wav"));
  const size_t arrival = 44 + static_cast<size_t>(firstTick) * 44100 / 70 * 4;
  ASSERT_GT(wav.size(), arrival + 44100 * 4 * 2);

  const std::string audio = out.file("audio.raw");
  std::string script = "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + audio + " '" +
                       DEMO_BINARY + "' -C '" + test::FastKitData() + "' --no-setup --from=twirl >" +
                       out.file("stdout") + " 2>" + out.file("stderr") +
                       " & pid=$!\n"
                       // Until the device plays something other than silence, then a second more.
                       "for i in $(seq 480); do\n"
                       "  [ \"$(tr -d '\\000' <" +
                       audio +
                       " 2>/dev/null | head -c 1 | wc -c)\" = 1 ] && break; sleep 0.25\n"
                       "done\n"
                       "sleep 1.5\n"
                       "xwd -root -silent >" +
                       out.file("screen.xwd") +
                       "\n"
                       "kill -TERM $pid\n"
                       "wait $pid; echo $? >" +
                       out.file("rc") + "\n";
  test::RunResult run = test::Run(test::OnVirtualDisplay("640x480", script));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test::ReadText(out.file("rc")), "143\n") << test::ReadText(out.file("stderr"));

  std::vector<uint8_t> screen = test::ReadFile(out.file("screen.xwd"));
  ASSERT_GT(screen.size(), 640u * 480u * 3u);
  std::sort(screen.begin(), screen.end());
  EXPECT_GT(std::unique(screen.begin(), screen.end()) - screen.begin(), 16) << "the window shows a picture";

  // Silence while the show seeks, then the music from the scene's first tick on, unbroken.
  std::vector<uint8_t> heard = test::ReadFile(audio);
  size_t start = Find(heard, wav.data() + arrival, 4096);
  ASSERT_NE(start, std::string::npos) << "the music at the scene's first tick is never heard";
  EXPECT_TRUE(std::all_of(heard.begin(), heard.begin() + static_cast<long>(start), [](uint8_t b) { return b == 0; }))
      << "something was heard before the seek arrived";
  size_t same = 0;
  while (start + same < heard.size() && arrival + same < wav.size() && heard[start + same] == wav[arrival + same]) {
    ++same;
  }
  EXPECT_GE(same, 44100u * 4) << "the music goes on as a full run plays it for at least a second";
  // It stops at the end of the run with a fade of 220 sample frames, no
  // louder than the music it fades, and then there is silence.
  const size_t fadeEnd = std::min(heard.size(), start + same + 220 * 4);
  for (size_t at = (start + same) & ~size_t{1}; at + 1 < fadeEnd && arrival + (at - start) + 1 < wav.size(); at += 2) {
    int fading = static_cast<int16_t>(heard[at] | (heard[at + 1] << 8));
    size_t w = arrival + (at - start);
    int music = static_cast<int16_t>(wav[w] | (wav[w + 1] << 8));
    ASSERT_LE(std::abs(fading), std::abs(music) + 1) << "the fade at byte " << at - start;
  }
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<long>(fadeEnd), heard.end(), [](uint8_t b) { return b == 0; }))
      << "the music is unbroken until it stops at the end of the run";
}
