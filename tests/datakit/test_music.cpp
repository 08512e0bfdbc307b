// Tests of the data kit's music: the XM writer's limits and byte layout, and
// the default module read back and played through libxmp: its shape, the
// show's cue points reached in order and in time, arrangement changes at the
// cues, no clipping, no long silence, the same bytes on every run.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/datakit/kit.h"
#include "tools/datakit/synth.h"
#include "tools/datakit/xm_writer.h"

namespace {

constexpr int kRowsPerPosition = 64;

struct Cue {
  int position, row;
};

// Every point the show's timeline waits for or ends a scene on, in order.
const Cue kCues[] = {{3, 32},  {5, 50},  {6, 20},  {8, 31},  {9, 1},   {11, 32}, {13, 1},  {14, 1},
                     {14, 31}, {15, 0},  {15, 31}, {19, 0},  {19, 31}, {20, 0},  {20, 31}, {21, 1},
                     {21, 40}, {23, 0},  {24, 0},  {25, 50}, {26, 61}, {30, 61}};
constexpr Cue kCreditsEnd = {30, 61};

// The show's test: position and row compared separately.
bool Reached(int position, int row, const Cue& cue) { return position >= cue.position && row >= cue.row; }

struct Frame {
  int position, row, timeMs, peak;
};

// The default module, written once, read back and played once to its end.
struct Playback {
  std::vector<uint8_t> bytes;
  int channels = 0, length = 0;
  std::vector<int> rowsAtPosition;                 // rows of the pattern at each order position
  int enveloped = 0, looped = 0;                   // instruments with a volume envelope, looped samples
  std::vector<std::vector<unsigned char>> notes;  // [position * 64 + row][channel], libxmp's numbering
  std::vector<Frame> frames;                       // up to the song's end (before it loops)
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
    for (int row = 0; row < pattern.rows; ++row) {
      std::vector<unsigned char> line(mod.chn);
      for (int ch = 0; ch < mod.chn; ++ch) line[ch] = mod.xxt[pattern.index[ch]]->event[row].note;
      p.notes.push_back(line);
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
    for (int i = 0; i < fi.buffer_size / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    p.frames.push_back({fi.pos, fi.row, fi.time, peak});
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

int GlobalRow(int position, int row) { return position * kRowsPerPosition + row; }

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
      {"order names a missing pattern", [](XmSong& s) { s.order = {0, 1}; }},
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
  EXPECT_GE(p.length, 32);
  for (size_t pos = 0; pos < p.rowsAtPosition.size(); ++pos) EXPECT_EQ(p.rowsAtPosition[pos], 64) << pos;
  EXPECT_GE(p.enveloped, 3);
  EXPECT_GE(p.looped, 3);
}

TEST(KIT_WriteMusic, ReachesEveryCueInOrderBeforeTheEnd) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  size_t next = 0;
  for (const Frame& f : p.frames)
    while (next < std::size(kCues) && Reached(f.position, f.row, kCues[next])) ++next;
  EXPECT_EQ(next, std::size(kCues)) << "stuck before cue " << next;
  // The credits end while the music still plays: the tail follows.
  double creditsEnd = SecondsToReach(p, kCreditsEnd);
  ASSERT_GT(creditsEnd, 0);
  EXPECT_GT(p.frames.back().timeMs / 1000.0 - creditsEnd, 5.0);
  double total = p.frames.back().timeMs / 1000.0;
  EXPECT_GT(total, 4.5 * 60);
  EXPECT_LT(total, 6.5 * 60);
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

TEST(KIT_WriteMusic, PlaysEveryRowOnceInOrder) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.frames.empty()) << p.error;
  std::vector<std::vector<bool>> seen(p.length, std::vector<bool>(kRowsPerPosition, false));
  int previous = -1;
  for (const Frame& f : p.frames) {
    int g = GlobalRow(f.position, f.row);
    ASSERT_GE(g, previous) << "went back at position " << f.position << " row " << f.row;
    previous = g;
    seen[f.position][f.row] = true;
  }
  for (int pos = 0; pos < p.length; ++pos)
    for (int row = 0; row < kRowsPerPosition; ++row) EXPECT_TRUE(seen[pos][row]) << pos << "," << row;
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
  EXPECT_LT(loudest, 32767);
  EXPECT_GT(loudest, 32767 / 4);
  EXPECT_LE(longestQuiet, 2.0);
}

// At every cue, within a row, a part comes in (a channel that was quiet for
// a bar plays) or goes out (a key-off, or a channel busy for the bar before
// falls quiet for the bar after).
TEST(KIT_WriteMusic, ChangesTheArrangementAtEveryCue) {
  const Playback& p = DefaultMusic();
  ASSERT_FALSE(p.notes.empty()) << p.error;
  constexpr int kBar = 16;
  for (const Cue& cue : kCues) {
    int g = GlobalRow(cue.position, cue.row);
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
