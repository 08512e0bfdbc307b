// Tests of the data kit's music: the XM writer's limits and byte layout, and
// the default module read back and played through libxmp: its shape, the
// show's cue points reached in order and in time, arrangement changes and
// accents at the cues, short breaks behind the still pictures, the ending at
// rest, the stereo image, no clipping, no long silence, the same bytes on
// every run.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenes/cues.h"
#include "support/test_support.h"
#include "tools/datakit/kit.h"
#include "tools/datakit/synth.h"
#include "tools/datakit/xm_writer.h"

namespace {

struct Cue {
  int position, row;
};

Cue FromShow(const MusicCue& cue) { return {static_cast<int>(cue.position), static_cast<int>(cue.row)}; }

// Every point the show's timeline waits for or ends a scene on, in order:
// the show's own cue table.
const std::vector<Cue> kCues = [] {
  std::vector<Cue> cues;
  for (const MusicCue& cue : kShowCues) cues.push_back(FromShow(cue));
  return cues;
}();
const Cue kCreditsEnd = FromShow(kCueCreditsEnd);

// The show's test: position and row compared separately.
bool Reached(int position, int row, const Cue& cue) { return position >= cue.position && row >= cue.row; }

struct Frame {
  int position, row, timeMs, peak;
  double power;        // mean square of both channels, in full scale
  double left, right;  // sums of left * left, right * right and left * right
  double cross;
};

// The default module, written once, read back and played once to its end.
struct Playback {
  std::vector<uint8_t> bytes;
  int channels = 0, length = 0;
  std::vector<int> rowsAtPosition;                      // rows of the pattern at each order position
  std::vector<int> firstRow;                            // index into notes of each position's row 0
  int enveloped = 0, looped = 0;                        // instruments with a volume envelope, looped samples
  std::vector<std::vector<unsigned char>> notes;        // [global row][channel], libxmp's numbering
  std::vector<std::vector<unsigned char>> instruments;  // the same for the instrument column
  std::vector<Frame> frames;                            // up to the song's end (before it loops)
  std::string error;
};

Playback Play() {
  Playback p;
  test::ScratchDir dir;
  if (!KIT_WriteMusic(dir.path())) {
    p.error = "KIT_WriteMusic failed";
    return p;
  }
  p.bytes = test::ReadFile(dir.file("SAD.XM"));
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, dir.file("SAD.XM").c_str()) != 0) {
    p.error = "libxmp rejects the module";
    xmp_free_context(ctx);
    return p;
  }
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  const xmp_module& mod = *info.mod;
  p.channels = mod.chn;
  p.length = mod.len;
  for (int pos = 0; pos < mod.len; ++pos) {
    const xmp_pattern& pattern = *mod.xxp[mod.xxo[pos]];
    p.rowsAtPosition.push_back(pattern.rows);
    p.firstRow.push_back(static_cast<int>(p.notes.size()));
    for (int row = 0; row < pattern.rows; ++row) {
      std::vector<unsigned char> line(mod.chn), ins(mod.chn);
      for (int ch = 0; ch < mod.chn; ++ch) {
        line[ch] = mod.xxt[pattern.index[ch]]->event[row].note;
        ins[ch] = mod.xxt[pattern.index[ch]]->event[row].ins;
      }
      p.notes.push_back(line);
      p.instruments.push_back(ins);
    }
  }
  for (int i = 0; i < mod.ins; ++i)
    if (mod.xxi[i].aei.flg & XMP_ENVELOPE_ON) ++p.enveloped;
  for (int i = 0; i < mod.smp; ++i)
    if (mod.xxs[i].flg & XMP_SAMPLE_LOOP) ++p.looped;

  xmp_start_player(ctx, 44100, 0);
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0 || p.frames.size() > 200000) break;
    const int16_t* samples = static_cast<const int16_t*>(fi.buffer);
    int peak = 0;
    double ll = 0, rr = 0, lr = 0;
    int count = fi.buffer_size / 4;
    for (int i = 0; i < count; ++i) {
      double l = samples[2 * i] / 32768.0, r = samples[2 * i + 1] / 32768.0;
      peak =
          std::max({peak, std::abs(static_cast<int>(samples[2 * i])), std::abs(static_cast<int>(samples[2 * i + 1]))});
      ll += l * l;
      rr += r * r;
      lr += l * r;
    }
    p.frames.push_back({fi.pos, fi.row, fi.time, peak, count ? (ll + rr) / (2.0 * count) : 0.0, ll, rr, lr});
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return p;
}

const Playback& DefaultMusic() {
  static const Playback playback = Play();
  return playback;
}

// Time in seconds at which the cue is first reached, or -1.
double SecondsToReach(const Playback& p, const Cue& cue) {
  for (const Frame& f : p.frames)
    if (Reached(f.position, f.row, cue)) return f.timeMs / 1000.0;
  return -1;
}

int GlobalRow(const Playback& p, int position, int row) { return p.firstRow[position] + row; }

double Decibels(double power) { return 10 * std::log10(power + 1e-20); }

// The mean square level from `fromSeconds` for `seconds`.
double LevelOver(const Playback& p, double fromSeconds, double seconds) {
  double sum = 0;
  int count = 0;
  for (const Frame& f : p.frames)
    if (f.timeMs >= fromSeconds * 1000 && f.timeMs < (fromSeconds + seconds) * 1000) sum += f.power, ++count;
  return count ? sum / count : 0;
}

bool NoteOn(unsigned char note) { return note >= 1 && note <= XMP_MAX_KEYS; }

// True when channel `ch` plays a note anywhere in rows [from, to).
bool PlaysIn(const Playback& p, int ch, int from, int to) {
  for (int g = std::max(from, 0); g < std::min(to, static_cast<int>(p.notes.size())); ++g)
    if (NoteOn(p.notes[g][ch])) return true;
  return false;
}

XmSong TinySong() {
  XmSong song;
  song.channels = 2;
  song.order = {0};
  XmPattern pattern;
  pattern.rows = 4;
  pattern.cells.resize(8);
  pattern.cells[0] = {49, 1, 0x50, 0x08, 0x40};
  pattern.cells[3] = {kXmKeyOff, 0, 0, 0, 0};
  song.patterns = {pattern};
  XmInstrument ins;
  ins.name = "tone";
  ins.sample.data = {0, 32767, -32768, 32767, -1, 1, 12345, -12345};
  ins.sample.loopStart = 2;
  ins.sample.loopLength = 6;
  ins.volumeEnvelope = {{{0, 0}, {4, 64}, {20, 32}}, 1};
  song.instruments = {ins};
  return song;
}

}  // namespace

TEST(XMW_Encode, RejectsSongsOutsideTheFormat) {
  struct Case {
    const char* what;
    std::function<void(XmSong&)> breakIt;
  };
  const Case cases[] = {
      {"one channel", [](XmSong& s) { s.channels = 1; }},
      {"no positions", [](XmSong& s) { s.order.clear(); }},
      {"order names a missing pattern",
       [](XmSong& s) {
         s.order = {0, 1};
       }},
      {"cells do not fill the rows", [](XmSong& s) { s.patterns[0].cells.pop_back(); }},
      {"loop runs past the sample", [](XmSong& s) { s.instruments[0].sample.loopLength = 7; }},
      {"loop starts past the sample", [](XmSong& s) { s.instruments[0].sample.loopStart = 8; }},
      {"empty sample", [](XmSong& s) { s.instruments[0].sample.data.clear(); }},
      {"thirteen envelope points",
       [](XmSong& s) {
         s.instruments[0].volumeEnvelope.points.clear();
         for (uint16_t t = 0; t < 13; ++t) s.instruments[0].volumeEnvelope.points.push_back({t, 10});
       }},
      {"envelope goes back in time", [](XmSong& s) { s.instruments[0].volumeEnvelope.points[2].tick = 4; }},
      {"sustain past the points", [](XmSong& s) { s.instruments[0].volumeEnvelope.sustain = 3; }},
      {"restart past the end", [](XmSong& s) { s.restart = 1; }},
      {"a speed command of 0",
       [](XmSong& s) {
         s.patterns[0].cells[5] = {0, 0, 0, kXmSetSpeed, 0};
       }},
  };
  for (const Case& c : cases) {
    XmSong song = TinySong();
    c.breakIt(song);
    std::vector<uint8_t> out = {7};
    EXPECT_FALSE(XMW_Encode(song, &out)) << c.what;
    EXPECT_EQ(out, std::vector<uint8_t>{7}) << c.what;
  }
}

TEST(XMW_Encode, ReadsBackThroughLibxmp) {
  XmSong song = TinySong();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(XMW_Encode(song, &bytes));
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  const xmp_module& mod = *info.mod;
  EXPECT_EQ(mod.chn, 2);
  EXPECT_EQ(mod.len, 1);
  EXPECT_EQ(mod.xxp[0]->rows, 4);
  ASSERT_EQ(mod.smp, 1);
  // Delta packing must wrap: the extremes and sign changes come back as written.
  const xmp_sample& s = mod.xxs[0];
  ASSERT_EQ(s.len, 8);
  EXPECT_TRUE(s.flg & XMP_SAMPLE_16BIT);
  EXPECT_TRUE(s.flg & XMP_SAMPLE_LOOP);
  EXPECT_EQ(s.lps, 2);
  EXPECT_EQ(s.lpe, 8);
  const int16_t* data = reinterpret_cast<const int16_t*>(s.data);
  EXPECT_EQ(std::vector<int16_t>(data, data + 8), song.instruments[0].sample.data);
  const xmp_envelope& env = mod.xxi[0].aei;
  EXPECT_EQ(env.npt, 3);
  EXPECT_TRUE(env.flg & XMP_ENVELOPE_SUS);
  EXPECT_EQ(env.sus, 1);
  EXPECT_EQ(env.data[2], 4);
  EXPECT_EQ(env.data[3], 64);
  // The first cell carries all five fields, the last of channel 1 a key-off.
  const xmp_event& first = mod.xxt[mod.xxp[0]->index[0]]->event[0];
  EXPECT_EQ(first.ins, 1);
  EXPECT_EQ(first.fxp, 0x40);
  EXPECT_TRUE(NoteOn(first.note));
  EXPECT_EQ(mod.xxt[mod.xxp[0]->index[1]]->event[1].note, XMP_KEY_OFF);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

// Speed and tempo commands in the patterns are written so that the player
// changes the row's length on the row that carries them and keeps it after.
TEST(XMW_Encode, SpeedAndTempoCommandsTakeEffectOnTheirRow) {
  XmSong song = TinySong();
  song.speed = 6;
  song.bpm = 90;
  song.patterns[0].cells[3] = {0, 0, 0, kXmSetSpeed, 3};    // row 1, channel 1
  song.patterns[0].cells[6] = {0, 0, 0, kXmSetSpeed, 180};  // row 3, channel 0
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(XMW_Encode(song, &bytes));
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_start_player(ctx, 44100, 0);
  std::vector<int> framesPerRow(4, 0), bpmOfRow(4, 0);
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    ++framesPerRow[fi.row];
    bpmOfRow[fi.row] = fi.bpm;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  EXPECT_EQ(framesPerRow, (std::vector<int>{6, 3, 3, 3}));
  EXPECT_EQ(bpmOfRow, (std::vector<int>{90, 90, 90, 180}));
}

// Note A-4 on every pitched instrument must sound at 440 Hz: the strongest
// self-similarity of the rendered tone between 80 and 125 samples (at
// 44100 Hz) lies at one period.
TEST(SYN_MakeInstruments, PitchedSoundsPlayInTune) {
  const SynthInstrument pitched[] = {kInsBass, kInsPad, kInsLead, kInsPluck, kInsBell};
  XmSong song;
  song.channels = 2;
  song.instruments = SYN_MakeInstruments();
  for (SynthInstrument ins : pitched) {
    XmPattern pattern;
    pattern.cells.resize(128);
    pattern.cells[0] = {58, ins, 0x50, 0, 0};
    song.order.push_back(static_cast<uint8_t>(song.patterns.size()));
    song.patterns.push_back(pattern);
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(XMW_Encode(song, &bytes));
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_start_player(ctx, 44100, XMP_FORMAT_MONO);
  std::vector<std::vector<double>> tones(std::size(pitched));
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    const int16_t* samples = static_cast<const int16_t*>(fi.buffer);
    tones[fi.pos].insert(tones[fi.pos].end(), samples, samples + fi.buffer_size / 2);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  for (size_t i = 0; i < std::size(pitched); ++i) {
    const std::vector<double>& x = tones[i];
    constexpr int kFrom = 2205, kWindow = 4096;  // from 50 ms on
    ASSERT_GT(x.size(), static_cast<size_t>(kFrom + kWindow + 125)) << "instrument " << int(pitched[i]);
    double best = -1;
    int bestLag = 0;
    for (int lag = 80; lag <= 125; ++lag) {
      double xy = 0, xx = 0, yy = 0;
      for (int n = kFrom; n < kFrom + kWindow; ++n) {
        xy += x[n] * x[n + lag];
        xx += x[n] * x[n];
        yy += x[n + lag] * x[n + lag];
      }
      double c = xy / std::sqrt(xx * yy + 1e-9);
      if (c > best) best = c, bestLag = lag;
    }
    EXPECT_GT(best, 0.8) << "instrument " << int(pitched[i]);
    EXPECT_NEAR(44100.0 / bestLag, 440.0, 440.0 * 0.01) << "instrument " << int(pitched[i]);
  }
}

TEST(KIT_WriteMusic, HasTheShapeTheShowNeeds) {
  const Playback& p = DefaultMusic();
  ASSERT_EQ(p.error, "");
  EXPECT_GE(p.channels, 8);
  EXPECT_EQ(p.length, kCreditsEnd.position + 1) << "the song ends with the show's last position";
  for (const Cue& cue : kCues) EXPECT_GT(p.rowsAtPosition[cue.position], cue.row) << cue.position << "," << cue.row;
  EXPECT_GE(p.enveloped, 3);
  EXPECT_GE(p.looped, 3);
}

TEST(KIT_WriteMusic, ReachesEveryCueInOrderAndEndsWithTheShow) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  size_t next = 0;
  for (const Frame& f : p.frames)
    while (next < std::size(kCues) && Reached(f.position, f.row, kCues[next])) ++next;
  EXPECT_EQ(next, std::size(kCues)) << "stuck before cue " << next;
  // No outro that the show would cut off: the song ends within a second of
  // the credits' end.
  double creditsEnd = SecondsToReach(p, kCreditsEnd);
  ASSERT_GT(creditsEnd, 0);
  EXPECT_LT(p.frames.back().timeMs / 1000.0 - creditsEnd, 1.0);
  double total = p.frames.back().timeMs / 1000.0;
  EXPECT_GT(total, 4.5 * 60);
  EXPECT_LT(total, 6.5 * 60);
}

// The piece comes to rest by the show's end: the last half second before
// (30, 61) lies at least 30 dB under the loud sections (the level that a
// tenth of the song's seconds reach), and the final phrase is heard before
// that at full strength.
TEST(KIT_WriteMusic, ComesToRestWhereTheShowEnds) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  std::vector<double> seconds;
  for (double t = 0; t + 1 <= p.frames.back().timeMs / 1000.0; t += 1) seconds.push_back(Decibels(LevelOver(p, t, 1)));
  ASSERT_GT(seconds.size(), 100u);
  std::sort(seconds.begin(), seconds.end());
  double loud = seconds[seconds.size() * 9 / 10];
  double end = SecondsToReach(p, kCreditsEnd);
  EXPECT_LE(Decibels(LevelOver(p, end - 0.5, 0.5)), loud - 30) << "loud sections at " << loud << " dB";
  EXPECT_GT(Decibels(LevelOver(p, end - 8, 2)), loud - 6) << "the last phrase";
}

// Steps of fixed length (counted in 70 Hz refreshes) must end before the
// next cue the show waits for, with room to spare.
TEST(KIT_WriteMusic, LeavesTimeForTheFixedLengthSteps) {
  struct Case {
    Cue from, to;
    double atLeastSeconds;
    const char* what;
  };
  const Case cases[] = {
      {{0, 0}, {3, 32}, 200 / 70.0 + 1.0, "intro scroll"},
      {{5, 50}, {6, 20}, 5.3, "ball slide-out, flip-book, fade-in: 351 refreshes"},
      {{6, 20}, {8, 31}, 135 / 70.0 + 1.0, "first zoom"},
      {{8, 31}, {9, 1}, 135 / 70.0 + 1.0, "second zoom"},
      {{9, 1}, {11, 32}, 135 / 70.0 + 1.0, "third zoom"},
      {{11, 32}, {13, 1}, 135 / 70.0 + 1.0, "fourth zoom"},
  };
  const Playback& p = DefaultMusic();
  for (const Case& c : cases) {
    double from = SecondsToReach(p, c.from), to = SecondsToReach(p, c.to);
    ASSERT_GE(from, 0) << c.what;
    ASSERT_GE(to, 0) << c.what;
    EXPECT_GT(to - from, c.atLeastSeconds) << c.what;
  }
}

// While the show holds a still picture the music is in a break; the breaks
// run their rows faster (the module's own speed commands) so that no still
// lasts more than 5 s, and each still still lasts a bar or more.
TEST(KIT_WriteMusic, NoStillPictureOutlastsFiveSeconds) {
  struct Case {
    Cue from, to;
    const char* what;
  };
  const Case cases[] = {
      {{13, 1}, {14, 1}, "the totem's backdrop before the figures"},
      {{20, 31}, {21, 1}, "the totem's backdrop after the figures"},
      {{21, 1}, {21, 40}, "the twirl's backdrop before the twirl"},
      {{25, 50}, {26, 61}, "the twirl's backdrop before the credits"},
  };
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  for (const Case& c : cases) {
    double from = SecondsToReach(p, c.from), to = SecondsToReach(p, c.to);
    ASSERT_GE(from, 0) << c.what;
    ASSERT_GE(to, from) << c.what;
    EXPECT_LE(to - from, 5.0) << c.what;
    EXPECT_GE(to - from, 2.5) << c.what;
  }
}

TEST(KIT_WriteMusic, PlaysEveryRowOnceInOrder) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  std::vector<bool> seen(p.notes.size(), false);
  int previous = -1;
  for (const Frame& f : p.frames) {
    int g = GlobalRow(p, f.position, f.row);
    ASSERT_GE(g, previous) << "went back at position " << f.position << " row " << f.row;
    previous = g;
    seen[g] = true;
  }
  for (int pos = 0; pos < p.length; ++pos)
    for (int row = 0; row < p.rowsAtPosition[pos]; ++row)
      EXPECT_TRUE(seen[GlobalRow(p, pos, row)]) << pos << "," << row;
}

// The piece has an arc: its opening is quieter than the first object
// scene, and the twirl and the credits, the show's climax, are louder.
TEST(KIT_WriteMusic, RisesToItsClimaxInTheTwirlAndTheCredits) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  auto level = [&](const Cue& from, const Cue& to, double skip) {
    double a = SecondsToReach(p, from) + skip, b = SecondsToReach(p, to);
    return Decibels(LevelOver(p, a, b - a));
  };
  double opening = level({0, 0}, FromShow(kCueBallSlideOut), 0);
  double object1 = level(FromShow(kCueZooms), FromShow(kCueObjectEnd[0]), 135 / 70.0);
  double twirl = level(FromShow(kCueTwirl), FromShow(kCueTwirlEnd), 0);
  double credits = level(FromShow(kCueCredits), {kCreditsEnd.position, 32}, 0);  // before the closing fade
  EXPECT_LT(opening, object1 - 2);
  EXPECT_GT(twirl, object1 + 2);
  EXPECT_GT(credits, object1 + 2);
}

// The flip-book's burst of pictures begins 200 refreshes after (5, 50):
// the music hits there, out of a break, on the row that starts within a
// row before the first picture.
TEST(KIT_WriteMusic, HitsWhereTheFlipBookBegins) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  double flip = SecondsToReach(p, FromShow(kCueBallSlideOut)) + 200 / 70.0;
  int hitMs = -1, hitRow = -1;
  for (const Frame& f : p.frames) {
    if (f.timeMs > flip * 1000) break;
    int g = GlobalRow(p, f.position, f.row);
    if (g != hitRow) hitRow = g, hitMs = f.timeMs;
  }
  ASSERT_GE(hitRow, 0);
  EXPECT_LT(flip * 1000 - hitMs, 170) << "the row starts within one row of 1/6 s before the pictures";
  bool crash = false;
  for (int ch = 0; ch < p.channels; ++ch)
    crash = crash || (NoteOn(p.notes[hitRow][ch]) && p.instruments[hitRow][ch] == kInsCrash);
  EXPECT_TRUE(crash) << "a crash on the flip-book's row";
  double before = Decibels(LevelOver(p, hitMs / 1000.0 - 0.5, 0.45));
  double after = Decibels(LevelOver(p, hitMs / 1000.0, 0.15));
  EXPECT_GT(after, before + 6) << "a hit out of the break";
}

// The pad's chords, read position by position: no progression of four
// chords (taken round a position's chords as a loop) lies under more than
// six of the 31 positions.
TEST(KIT_WriteMusic, NoChordLoopUnderMoreThanSixPositions) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.notes.empty()) << p.error;
  std::vector<std::vector<int>> chords(p.length);  // each chord as a 12-bit set of pitch classes
  for (int pos = 0; pos < p.length; ++pos)
    for (int row = 0; row < p.rowsAtPosition[pos]; ++row) {
      int g = GlobalRow(p, pos, row), set = 0, voices = 0;
      for (int ch = 0; ch < p.channels; ++ch)
        if (NoteOn(p.notes[g][ch]) && p.instruments[g][ch] == kInsPad)
          set |= 1 << ((p.notes[g][ch] - 1) % 12), ++voices;
      if (voices >= 3 && (chords[pos].empty() || chords[pos].back() != set)) chords[pos].push_back(set);
    }
  std::map<std::vector<int>, std::set<int>> under;
  for (int pos = 0; pos < p.length; ++pos) {
    const std::vector<int>& c = chords[pos];
    if (c.size() < 4) continue;
    for (size_t i = 0; i < c.size(); ++i) {
      std::vector<int> loop;
      for (size_t k = 0; k < 4; ++k) loop.push_back(c[(i + k) % c.size()]);
      under[loop].insert(pos);
    }
  }
  ASSERT_FALSE(under.empty()) << "no four-chord progression found";
  for (const auto& [loop, positions] : under) EXPECT_LE(positions.size(), 6u);
}

TEST(KIT_WriteMusic, NeverClipsNorFallsSilent) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  constexpr int kQuiet = 64;  // about -54 dB of full scale
  int loudest = 0, quietSince = 0;
  double longestQuiet = 0;
  for (const Frame& f : p.frames) {
    loudest = std::max(loudest, f.peak);
    if (f.peak >= kQuiet) quietSince = f.timeMs;
    longestQuiet = std::max(longestQuiet, (f.timeMs - quietSince) / 1000.0);
  }
  EXPECT_LE(loudest, 29204) << "1 dB of headroom";
  EXPECT_GT(loudest, 32767 / 4);
  EXPECT_LE(longestQuiet, 2.0);
}

// The echoes and pad voices sit apart: the correlation of left and right
// over the whole song stays well under that of a centred mix.
TEST(KIT_WriteMusic, SpreadsTheStereoImage) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  double ll = 0, rr = 0, lr = 0;
  for (const Frame& f : p.frames) ll += f.left, rr += f.right, lr += f.cross;
  double correlation = lr / std::sqrt(ll * rr);
  EXPECT_LT(correlation, 0.93);
  EXPECT_GT(correlation, 0.6) << "still one piece, not two";
  EXPECT_NEAR(Decibels(ll), Decibels(rr), 1.0) << "balanced";
}

// A zoom and the object scene after it are one alternation: their music is
// of one loudness (within 2 dB), the zoom being its first 135 refreshes.
TEST(KIT_WriteMusic, PairedSectionsMatchInLevel) {
  const Cue alternations[][2] = {{{6, 20}, {8, 31}}, {{8, 31}, {9, 1}}, {{9, 1}, {11, 32}}, {{11, 32}, {13, 1}}};
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  constexpr double kZoom = 135 / 70.0;
  for (const auto& a : alternations) {
    double from = SecondsToReach(p, a[0]), to = SecondsToReach(p, a[1]);
    double zoom = Decibels(LevelOver(p, from, kZoom)), object = Decibels(LevelOver(p, from + kZoom, to - from - kZoom));
    EXPECT_NEAR(zoom, object, 2.0) << "alternation from (" << a[0].position << "," << a[0].row << ")";
  }
}

// At every cue but the show's end, within a row, a part comes in (a channel
// that was quiet for a bar plays) or goes out (a key-off, or a channel busy
// for the bar before falls quiet for the bar after).
TEST(KIT_WriteMusic, ChangesTheArrangementAtEveryCue) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.notes.empty()) << p.error;
  constexpr int kBar = 16;
  for (const Cue& cue : kCues) {
    if (cue.position == kCreditsEnd.position && cue.row == kCreditsEnd.row) continue;
    int g = GlobalRow(p, cue.position, cue.row);
    bool changes = false;
    for (int ch = 0; ch < p.channels && !changes; ++ch) {
      bool comesIn = PlaysIn(p, ch, g - 1, g + 1) && !PlaysIn(p, ch, g - 1 - kBar, g - 1);
      bool goesOut = PlaysIn(p, ch, g - kBar, g) && !PlaysIn(p, ch, g, g + kBar);
      bool released = false;
      for (int r = std::max(g - 1, 0); r <= g && r < static_cast<int>(p.notes.size()); ++r)
        released = released || p.notes[r][ch] == XMP_KEY_OFF;
      changes = comesIn || goesOut || released;
    }
    EXPECT_TRUE(changes) << "nothing changes at (" << cue.position << "," << cue.row << ")";
  }
}

// The cuts that the show makes on row 1 of a position get their crash on
// row 1, where the picture changes, and none on row 0.
TEST(KIT_WriteMusic, AccentsTheCutsOnTheRowTheShowCutsOn) {
  const Cue rowOneCuts[] = {{9, 1}, {13, 1}, {14, 1}, {21, 1}};
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.notes.empty()) << p.error;
  auto crashAt = [&](int g) {
    for (int ch = 0; ch < p.channels; ++ch)
      if (NoteOn(p.notes[g][ch]) && p.instruments[g][ch] == kInsCrash) return true;
    return false;
  };
  for (const Cue& cue : rowOneCuts) {
    EXPECT_TRUE(crashAt(GlobalRow(p, cue.position, 1))) << "position " << cue.position;
    EXPECT_FALSE(crashAt(GlobalRow(p, cue.position, 0))) << "position " << cue.position;
  }
}

TEST(KIT_WriteMusic, WritesTheSameBytesOnEveryRun) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.bytes.empty()) << p.error;
  test::ScratchDir again;
  ASSERT_TRUE(KIT_WriteMusic(again.path()));
  EXPECT_TRUE(test::ReadFile(again.file("SAD.XM")) == p.bytes);
}

TEST(KIT_WriteMusic, FailsWhereTheFileCannotBeWritten) {
  test::ScratchDir dir;
  test::WriteFile(dir.file("blocker"), std::string("not a directory"));
  EXPECT_FALSE(KIT_WriteMusic(dir.file("blocker") + "/data"));
}
