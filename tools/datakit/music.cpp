// The data kit's music: composes the default SAD.XM, a slow A-minor piece of
// 32 positions (one 64-row pattern each, 16 channels) whose arrangement
// changes on the show's cue points, and writes it with the XM writer and the
// synthesised instruments. Owns the score only; no jumps or breaks, so every
// row of every position plays once, in order.
#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "tools/datakit/kit.h"
#include "tools/datakit/synth.h"
#include "tools/datakit/xm_writer.h"

namespace {

constexpr int kRows = 64;
constexpr int kBarRows = 16;  // four beats of four rows
constexpr int kPositions = 32;
constexpr int kTotalRows = kRows * kPositions;
// Speed 6 at 90 BPM: a row lasts 1/6 s, a position 10.7 s, the song 5.7 min.
constexpr int kSpeed = 6;
constexpr int kBpm = 90;

enum Channel : int {
  kChKick,
  kChSnare,
  kChHat,
  kChCrash,  // its effect column also carries the global volume
  kChBass,
  kChPadA,  // three voices; chords alternate between set A and set B so
  kChPadB = kChPadA + 3,  // that one rings out while the next swells in
  kChLead = kChPadB + 3,
  kChEcho,
  kChArp,
  kChBell,
  kChBellEcho,
  kChannels,
};

// Panning per channel, 128 = centre; the echoes sit opposite their source.
constexpr std::array<uint8_t, kChannels> kPan = {128, 140, 168, 110, 128, 88,  128, 168,
                                                 168, 128, 88,  118, 200, 76,  184, 64};

constexpr uint8_t kFxSetPanning = 0x08;
constexpr uint8_t kFxGlobalVolume = 0x10;

constexpr int At(int position, int row) { return position * kRows + row; }

// Chords by root pitch class (0 = C) and quality.
enum ChordName { kAm, kF, kC, kG, kDm, kE, kEm };
struct Chord {
  int root;
  bool minor;
};
constexpr Chord kChords[] = {{9, true}, {5, false}, {0, false}, {7, false}, {2, true}, {4, false}, {4, true}};

using Progression = std::array<ChordName, 4>;  // one chord per bar
constexpr Progression kProgressions[] = {
    {kAm, kF, kC, kG},    // 0: the main theme
    {kDm, kAm, kE, kAm},  // 1: the answer, through the dominant
    {kF, kG, kAm, kAm},   // 2
    {kF, kDm, kE, kE},    // 3: suspense on the dominant
    {kAm, kEm, kF, kG},   // 4: the second theme
    {kAm, kF, kDm, kAm},  // 5: the close
    {kAm, kF, kG, kAm},   // 6: the last cadence
};

// Melodies: note and octave (C4 = middle C) or r for a rest, then the
// length in rows; every melody fills one 64-row position.
const char* const kThemeA = "A4:4 C5:4 E5:8 F5:6 E5:2 C5:8 E5:4 D5:4 C5:4 G4:4 B4:12 r:4";
const char* const kThemeAEntry = "r:20 C5:4 A4:4 C5:4 E5:4 D5:4 C5:4 G4:4 B4:8 D5:4 E5:4";
const char* const kThemeAHigh = "A4:4 C5:4 E5:6 A5:2 A5:6 G5:2 F5:4 E5:4 G5:8 E5:4 C5:4 D5:12 r:4";
const char* const kThemeB = "D5:6 F5:2 A5:8 G5:4 E5:4 C5:8 B4:6 G#4:2 B4:4 D5:4 C5:12 r:4";
const char* const kThemeBEntry = "r:31 B4:1 E5:6 D5:2 B4:8 C5:8 E5:4 A5:4";
const char* const kThemeC = "E5:8 A5:8 G5:6 E5:2 B4:8 C5:4 F5:4 A5:4 G5:4 F5:6 E5:2 D5:8";
const char* const kThemeCHigh = "E5:4 A5:4 C6:8 B5:6 G5:2 E5:8 F5:4 A5:4 C6:4 B5:4 A5:6 G5:2 D5:8";
const char* const kThemeD = "A4:4 C5:4 F5:8 D5:4 G5:4 F5:4 D5:4 E5:16 r:16";
const char* const kThemeE = "A5:6 F5:2 D5:8 E5:4 C5:4 A4:8 G#4:6 B4:2 E5:8 A4:12 r:4";
const char* const kThemeSlow = "E5:16 C5:16 G5:8 E5:8 D5:16";
const char* const kThemeDusk = "C5:8 A4:8 D5:8 F5:8 E5:16 r:16";
const char* const kPickup = "r:61 E4:1 G4:2";
const char* const kThemeEnd = "A4:4 C5:4 E5:8 F5:6 E5:2 C5:8 D5:6 B4:2 G4:8 A4:16";

struct PositionPlan {
  int progression;
  const char* melody;  // what the lead plays wherever it is active here
};

const PositionPlan kPlan[kPositions] = {
    {0, nullptr},     {0, nullptr},      {1, nullptr},      {0, nullptr},     // 0-3 intro
    {2, nullptr},     {3, nullptr},      {0, kThemeAEntry}, {0, kThemeAHigh},  // 4-7
    {1, kThemeB},     {4, kThemeC},      {4, kThemeCHigh},  {2, kThemeD},      // 8-11
    {3, nullptr},     {0, nullptr},      {0, nullptr},      {1, kThemeBEntry},  // 12-15
    {0, kThemeA},     {4, kThemeC},      {1, kThemeB},      {0, nullptr},      // 16-19
    {0, nullptr},     {3, nullptr},      {4, kThemeC},      {1, kThemeE},      // 20-23
    {0, kThemeSlow},  {3, kThemeDusk},   {0, kPickup},      {0, kThemeA},      // 24-27
    {1, kThemeB},     {4, kThemeC},      {6, kThemeEnd},    {5, nullptr},      // 28-31
};

enum class Part { kKick, kSnare, kHat, kBass, kPad, kLead, kArp, kBell };

enum StyleName {
  kKickIntro, kKickGroove, kKickFour, kKickHalf, kKickTwirl,
  kSnareSoft, kSnareGroove, kSnareHalf,
  kHatEighth, kHatSixteenth, kHatQuarter, kHatOffbeat,
  kBassWhole, kBassHalf, kBassPulse, kBassGroove, kBassHalfTime, kBassHold,
  kPadSoft, kPadFull,
  kLeadMain,
  kArpSlow, kArpFast,
  kBellSparse, kBellChime,
  kStyleCount,
};

// A style is one bar of a part: for drums X (accent), x and g (ghost) hits;
// for pitched parts chord degrees 1, 3, 5 and 8 (the root an octave up).
struct Style {
  StyleName name;
  Part part;
  const char* bar;
  int volume;  // 0..64 for an x or a degree
};

constexpr Style kStyles[] = {
    {kKickIntro, Part::kKick, "x.......x.......", 44},
    {kKickGroove, Part::kKick, "X.......x.x.....", 52},
    {kKickFour, Part::kKick, "X...x...x...x...", 48},
    {kKickHalf, Part::kKick, "X.........x.....", 52},
    {kKickTwirl, Part::kKick, "X.....x...x.....", 52},
    {kSnareSoft, Part::kSnare, "............g...", 40},
    {kSnareGroove, Part::kSnare, "....x.......x..g", 50},
    {kSnareHalf, Part::kSnare, "........X.......", 48},
    {kHatEighth, Part::kHat, "X.x.X.x.X.x.X.x.", 22},
    {kHatSixteenth, Part::kHat, "XgxgXgxgXgxgXgxg", 20},
    {kHatQuarter, Part::kHat, "x...x...x...x...", 24},
    {kHatOffbeat, Part::kHat, "..x...x...x...X.", 24},
    {kBassWhole, Part::kBass, "1...............", 36},
    {kBassHalf, Part::kBass, "1.......1.......", 36},
    {kBassPulse, Part::kBass, "1.1.1.8.1.1.1.5.", 32},
    {kBassGroove, Part::kBass, "1.....1.1..8..5.", 36},
    {kBassHalfTime, Part::kBass, "1.........5.....", 36},
    {kBassHold, Part::kBass, "1...............", 32},
    {kPadSoft, Part::kPad, "1...............", 14},
    {kPadFull, Part::kPad, "1...............", 20},
    {kLeadMain, Part::kLead, "", 46},
    {kArpSlow, Part::kArp, "1.3.5.8.5.3.5.8.", 20},
    {kArpFast, Part::kArp, "1358531358531353", 16},
    {kBellSparse, Part::kBell, "8.......5.......", 20},
    {kBellChime, Part::kBell, "5.....3.....8...", 18},
};

// The table is indexed by style name: it must list every style, in order.
constexpr bool StylesInOrder() {
  if (std::size(kStyles) != kStyleCount) return false;
  for (int i = 0; i < kStyleCount; ++i)
    if (kStyles[i].name != i) return false;
  return true;
}
static_assert(StylesInOrder());

// A part playing one style over global rows [from, to).
struct Span {
  StyleName style;
  int from, to;
};

// The arrangement. The show's cue points fall on (3,32), (5,50), (6,20),
// (8,31), (9,1), (11,32), (13,1), (14,1), (14,31), (15,0), (15,31), (19,0),
// (19,31), (20,0), (20,31), (21,1), (21,40), (23,0), (24,0), (25,50), (26,61)
// and (30,61); every one of them starts or stops a part here.
const Span kSpans[] = {
    // Intro: pads and bells, the bass from 1, a slow arpeggio from 2,
    // drums from (3,32), a break at (5,50) that holds until (6,20).
    {kPadSoft, At(0, 0), At(5, 50)},      {kBellSparse, At(0, 0), At(3, 32)},
    {kBassWhole, At(1, 0), At(3, 32)},    {kArpSlow, At(2, 0), At(5, 50)},
    {kKickIntro, At(3, 32), At(5, 50)},   {kHatEighth, At(3, 32), At(5, 50)},
    {kBassHalf, At(3, 32), At(5, 50)},    {kSnareSoft, At(4, 0), At(5, 50)},
    {kPadFull, At(5, 50), At(13, 0)},     {kBellChime, At(5, 50), At(6, 20)},
    {kBassHold, At(5, 50), At(6, 20)},
    // The groove under the picture zooms and the objects.
    {kKickGroove, At(6, 20), At(11, 32)}, {kSnareGroove, At(6, 20), At(11, 32)},
    {kHatEighth, At(6, 20), At(9, 0)},    {kBassGroove, At(6, 20), At(11, 32)},
    {kLeadMain, At(6, 20), At(8, 31)},    {kArpFast, At(8, 31), At(11, 32)},
    {kBellSparse, At(8, 31), At(9, 0)},   {kHatSixteenth, At(9, 0), At(11, 32)},
    {kLeadMain, At(9, 0), At(11, 32)},    {kKickHalf, At(11, 32), At(13, 0)},
    {kSnareHalf, At(11, 32), At(13, 0)},  {kHatQuarter, At(11, 32), At(13, 0)},
    {kBassHalfTime, At(11, 32), At(13, 0)}, {kBellChime, At(11, 32), At(13, 0)},
    {kArpSlow, At(11, 32), At(13, 0)},
    // Before the ring: only a pad, a held bass and bells.
    {kPadSoft, At(13, 0), At(14, 0)},     {kBassHold, At(13, 0), At(14, 0)},
    {kBellSparse, At(13, 0), At(21, 0)},
    // The ring: four layers come in, then leave in reverse order.
    {kKickFour, At(14, 0), At(20, 31)},   {kBassPulse, At(14, 0), At(20, 31)},
    {kHatEighth, At(14, 31), At(20, 0)},  {kArpSlow, At(14, 31), At(20, 0)},
    {kPadFull, At(15, 0), At(19, 31)},    {kSnareGroove, At(15, 0), At(19, 31)},
    {kLeadMain, At(15, 31), At(19, 0)},   {kBassWhole, At(20, 31), At(21, 0)},
    // The twirl: a still opening, the groove from (21,40), other colours from
    // 23, half time from 24, a break from (25,50).
    {kPadSoft, At(21, 0), At(21, 40)},    {kBellChime, At(21, 0), At(21, 40)},
    {kKickTwirl, At(21, 40), At(24, 0)},  {kSnareGroove, At(21, 40), At(24, 0)},
    {kHatSixteenth, At(21, 40), At(23, 0)}, {kHatOffbeat, At(23, 0), At(24, 0)},
    {kBassGroove, At(21, 40), At(24, 0)}, {kArpFast, At(21, 40), At(24, 0)},
    {kPadFull, At(21, 40), At(25, 50)},   {kLeadMain, At(22, 0), At(25, 50)},
    {kBellSparse, At(23, 0), At(24, 0)},  {kKickHalf, At(24, 0), At(25, 50)},
    {kSnareHalf, At(24, 0), At(25, 50)},  {kHatQuarter, At(24, 0), At(25, 50)},
    {kBassHalfTime, At(24, 0), At(25, 50)}, {kArpSlow, At(24, 0), At(25, 50)},
    {kPadSoft, At(25, 50), At(26, 61)},   {kBellChime, At(25, 50), At(26, 61)},
    {kBassHold, At(25, 50), At(26, 61)},
    // The credits: the themes again, then the last chord rings into the tail.
    {kKickGroove, At(26, 61), At(30, 61)}, {kSnareGroove, At(26, 61), At(30, 61)},
    {kHatEighth, At(26, 61), At(30, 61)}, {kBassGroove, At(26, 61), At(30, 61)},
    {kPadFull, At(26, 61), At(30, 61)},   {kLeadMain, At(26, 61), At(30, 61)},
    {kArpSlow, At(28, 0), At(30, 61)},    {kBellSparse, At(29, 0), At(30, 61)},
    {kPadSoft, At(30, 61), kTotalRows},   {kBassWhole, At(30, 61), kTotalRows},
    {kBellChime, At(30, 61), kTotalRows},
};

const int kCrashes[] = {At(3, 32),  At(5, 50),  At(6, 20),  At(8, 31),  At(9, 0),
                        At(11, 32), At(14, 31), At(15, 0),  At(15, 31), At(21, 40),
                        At(23, 0),  At(24, 0),  At(25, 50), At(26, 61), At(30, 61)};
constexpr int kCrashVolume = 30;

// The tail fades the global volume from this row of the last position.
constexpr int kFadeFromRow = 8;
constexpr int kFadeToVolume = 4;

// Echo delays in rows and their share of the source's volume, in 1/64.
constexpr int kLeadEchoRows = 3, kLeadEchoShare = 28;
constexpr int kBellEchoRows = 6, kBellEchoShare = 24;

struct Score {
  std::vector<XmCell> cells = std::vector<XmCell>(static_cast<size_t>(kTotalRows) * kChannels);
  std::vector<std::array<int, 2>> keyOffs;  // (row, channel), applied where no note lands
  bool padOnB = true;                        // the set the last chord went to
  XmCell& At(int row, int channel) { return cells[static_cast<size_t>(row) * kChannels + channel]; }
};

}  // namespace

static Chord ChordAt(int row) {
  const PositionPlan& plan = kPlan[row / kRows];
  return kChords[kProgressions[plan.progression][(row % kRows) / kBarRows]];
}

// The lowest note at or above `floor` whose pitch class is `pitchClass`
// (notes as in the module: 1 = C-0, 49 = C-4).
static int NoteFrom(int pitchClass, int floor) {
  int note = floor;
  while ((note - 1) % 12 != pitchClass) ++note;
  return note;
}

static int DegreeOffset(char degree, const Chord& chord) {
  switch (degree) {
    case '3': return chord.minor ? 3 : 4;
    case '5': return 7;
    case '8': return 12;
    default: return 0;
  }
}

static uint8_t VolumeColumn(int volume) {
  if (volume > 64) volume = 64;
  if (volume < 1) volume = 1;
  return static_cast<uint8_t>(0x10 + volume);
}

static void Play(Score* s, int row, int channel, int note, uint8_t instrument, int volume) {
  XmCell& c = s->At(row, channel);
  c.note = static_cast<uint8_t>(note);
  c.instrument = instrument;
  c.volume = VolumeColumn(volume);
}

static int HitVolume(char hit, int volume) {
  if (hit == 'X') return volume + volume / 5;
  if (hit == 'g') return volume / 2;
  return volume;
}

// A kick pattern that comes in between its beats enters with an accent, so
// that the groove starts on the cue rather than on the next beat.
static void PlayDrums(Score* s, const Style& style, const Span& span) {
  static const int kChannelOf[] = {kChKick, kChSnare, kChHat};
  static const uint8_t kInstrumentOf[] = {kInsKick, kInsSnare, kInsHat};
  int part = static_cast<int>(style.part);
  for (int row = span.from; row < span.to; ++row) {
    char hit = style.bar[row % kBarRows];
    if (hit == '.' && row == span.from && style.part == Part::kKick) hit = 'X';
    if (hit != '.') Play(s, row, kChannelOf[part], 49, kInstrumentOf[part], HitVolume(hit, style.volume));
  }
}

// Pitched parts that hold their notes start at once even in the middle of
// a bar, so that a cue point is heard where it falls.
static void PlayPitched(Score* s, const Style& style, const Span& span, int channel, uint8_t instrument,
                        int floor, bool holds) {
  for (int row = span.from; row < span.to; ++row) {
    char degree = style.bar[row % kBarRows];
    if (degree == '.' && holds && row == span.from) degree = '1';
    if (degree == '.') continue;
    Chord chord = ChordAt(row);
    int note = NoteFrom(chord.root, floor) + DegreeOffset(degree, chord);
    Play(s, row, channel, note, instrument, style.volume);
  }
  if (holds) s->keyOffs.push_back({span.to, channel});
}

// Each new chord goes to the other set of three channels; the old set is
// released and rings out under the new one. Spans are played in time order,
// so the alternation also holds where one pad span hands over to the next.
static void PlayPad(Score* s, const Style& style, const Span& span) {
  constexpr int kFloor = 44;  // G-3: voicings stay between G-3 and F#4
  for (int row = span.from; row < span.to; ++row) {
    if (row % kBarRows != 0 && row != span.from) continue;
    s->padOnB = !s->padOnB;
    int set = s->padOnB ? kChPadB : kChPadA;
    int other = s->padOnB ? kChPadA : kChPadB;
    Chord chord = ChordAt(row);
    const int pitchClasses[3] = {chord.root, (chord.root + (chord.minor ? 3 : 4)) % 12, (chord.root + 7) % 12};
    for (int v = 0; v < 3; ++v) {
      Play(s, row, set + v, NoteFrom(pitchClasses[v], kFloor), kInsPad, style.volume);
      s->keyOffs.push_back({row, other + v});
    }
  }
  for (int v = 0; v < 3; ++v) {
    s->keyOffs.push_back({span.to, kChPadA + v});
    s->keyOffs.push_back({span.to, kChPadB + v});
  }
}

// A melody token: a note name (C, C#, D ... B) and octave, or r; then ':'
// and a length in rows. Returns false on anything else.
static bool ParseToken(const std::string& token, int* note, int* length) {
  static const char kNames[] = "C D EF G A B";
  size_t colon = token.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= token.size()) return false;
  *length = 0;
  for (size_t i = colon + 1; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    *length = *length * 10 + (token[i] - '0');
  }
  if (token[0] == 'r') {
    *note = 0;
    return colon == 1 && *length > 0;
  }
  const char* name = nullptr;
  for (const char* n = kNames; *n; ++n)
    if (*n == token[0]) name = n;
  if (!name) return false;
  int pitchClass = static_cast<int>(name - kNames);
  size_t i = 1;
  if (token[i] == '#') {
    ++pitchClass;
    ++i;
  }
  if (i + 1 != colon || token[i] < '0' || token[i] > '7') return false;
  *note = 1 + 12 * (token[i] - '0') + pitchClass;
  return *length > 0;
}

// Plays the melodies of the positions the span covers; a rest releases the
// note before it.
static bool PlayLead(Score* s, const Style& style, const Span& span) {
  for (int position = span.from / kRows; position * kRows < span.to; ++position) {
    const char* melody = kPlan[position].melody;
    if (!melody) continue;
    int row = position * kRows;
    std::string text = melody;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      int note = 0, length = 0;
      if (!ParseToken(text.substr(start, end - start), &note, &length)) return false;
      if (row >= span.from && row < span.to) {
        if (note)
          Play(s, row, kChLead, note, kInsLead, style.volume);
        else
          s->keyOffs.push_back({row, kChLead});
      }
      row += length;
      start = end + 1;
    }
    if (row != (position + 1) * kRows) return false;
  }
  s->keyOffs.push_back({span.to, kChLead});
  return true;
}

static bool PlaySpan(Score* s, const Span& span) {
  const Style& style = kStyles[span.style];
  switch (style.part) {
    case Part::kKick:
    case Part::kSnare:
    case Part::kHat: PlayDrums(s, style, span); return true;
    case Part::kBass: PlayPitched(s, style, span, kChBass, kInsBass, 29, true); return true;  // from E-2
    case Part::kArp: PlayPitched(s, style, span, kChArp, kInsPluck, 46, false); return true;  // from A-3
    case Part::kBell: PlayPitched(s, style, span, kChBell, kInsBell, 58, false); return true;  // from A-4
    case Part::kPad: PlayPad(s, style, span); return true;
    case Part::kLead: return PlayLead(s, style, span);
  }
  return false;
}

static void Echo(Score* s, int from, int to, int rows, int share) {
  for (int row = kTotalRows - 1 - rows; row >= 0; --row) {
    const XmCell& source = s->At(row, from);
    if (!source.note) continue;
    XmCell& echo = s->At(row + rows, to);
    echo = source;
    if (source.note != kXmKeyOff) echo.volume = VolumeColumn((source.volume - 0x10) * share / 64);
  }
}

static Score Compose() {
  Score s;
  bool ok = true;
  for (const Span& span : kSpans) ok = PlaySpan(&s, span) && ok;
  for (int row : kCrashes) Play(&s, row, kChCrash, 49, kInsCrash, kCrashVolume);
  for (const std::array<int, 2>& off : s.keyOffs) {
    if (off[0] >= kTotalRows) continue;
    XmCell& c = s.At(off[0], off[1]);
    if (!c.note) c.note = kXmKeyOff;
  }
  Echo(&s, kChLead, kChEcho, kLeadEchoRows, kLeadEchoShare);
  Echo(&s, kChBell, kChBellEcho, kBellEchoRows, kBellEchoShare);
  for (int row = 0; row < kTotalRows; ++row)
    for (int ch = 0; ch < kChannels; ++ch) {
      XmCell& c = s.At(row, ch);
      if (c.note && c.note != kXmKeyOff && !c.effect && kPan[ch] != 128) {
        c.effect = kFxSetPanning;
        c.param = kPan[ch];
      }
    }
  // Full global volume at the start, then a fade over the last position.
  s.At(0, kChCrash).effect = kFxGlobalVolume;
  s.At(0, kChCrash).param = 64;
  int last = -1;
  for (int row = kFadeFromRow; row < kRows; ++row) {
    int volume = 64 - (64 - kFadeToVolume) * (row - kFadeFromRow) / (kRows - 1 - kFadeFromRow);
    if (volume == last) continue;
    XmCell& c = s.At(At(kPositions - 1, row), kChCrash);
    c.effect = kFxGlobalVolume;
    c.param = static_cast<uint8_t>(volume);
    last = volume;
  }
  if (!ok) s.cells.clear();
  return s;
}

static bool BuildSong(XmSong* song) {
  Score score = Compose();
  if (score.cells.empty()) return false;
  song->name = "slow tide";
  song->channels = kChannels;
  song->speed = kSpeed;
  song->bpm = kBpm;
  song->restart = 0;
  for (int p = 0; p < kPositions; ++p) {
    song->order.push_back(static_cast<uint8_t>(p));
    XmPattern pattern;
    pattern.rows = kRows;
    auto first = score.cells.begin() + static_cast<std::ptrdiff_t>(p) * kRows * kChannels;
    pattern.cells.assign(first, first + kRows * kChannels);
    song->patterns.push_back(pattern);
  }
  song->instruments = SYN_MakeInstruments();
  return true;
}

bool KIT_WriteMusic(const std::string& dir) {
  XmSong song;
  std::vector<uint8_t> bytes;
  if (!BuildSong(&song) || !XMW_Encode(song, &bytes)) {
    std::fprintf(stderr, "datakit: the music score is malformed or does not fit the module format\n");
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::string path = dir + "/SAD.XM";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
