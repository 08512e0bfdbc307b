// The data kit's music: composes the default SAD.XM, a slow A-minor piece of
// 31 positions (16 channels) whose arrangement changes on the show's cue
// points, and writes it with the XM writer and the synthesised instruments.
// Owns the score and its time grid. No jumps or breaks: every row of every
// position plays once, in order, and the song comes to rest where the show
// ends, at (30, 61).
#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/types.h"
#include "scenes/cues.h"
#include "tools/datakit/kit.h"
#include "tools/datakit/synth.h"
#include "tools/datakit/xm_writer.h"

namespace {

// The score is written in steps, sixteenth notes of 1/6 s (6 ticks at 90
// BPM, a tick being 2.5 / BPM s). Most rows are one step long; the breaks
// behind the show's still pictures run their rows at speed 3 or 2, two or
// three rows to a step, so that a hold keeps its cue rows and lasts only a
// bar or a bar and a half.
constexpr int kBarSteps = 16;  // four beats of four steps
constexpr int kPositions = 31;
constexpr int kSpeed = 6;
constexpr int kBpm = 90;
constexpr int kTicksPerStep = kSpeed;

// Rows of each position and the row of its first downbeat. A cut that the
// show makes on row 1 of a position gets its downbeat there: the position
// before it is one row short, and the position itself one row long when the
// grid must line up again at its end.
struct PositionShape {
  int rows;
  int downbeat;
};
constexpr PositionShape kShapes[kPositions] = {
    {32, 0}, {24, 0}, {16, 0},  {64, 0}, {18, 0}, {64, 0},  {64, 0}, {64, 0},  // 0-7
    {63, 0}, {65, 1}, {64, 0},  {64, 0}, {63, 0}, {32, 1},  {65, 1}, {64, 0},  // 8-15
    {64, 0}, {64, 0}, {64, 0},  {64, 0}, {62, 0}, {56, 40}, {64, 0}, {64, 0},  // 16-23
    {64, 0}, {61, 0}, {77, 61}, {64, 0}, {64, 0}, {64, 0},  {64, 0},           // 24-30
};

struct Cue {
  int position, row;
};
constexpr Cue kSongEnd = {kPositions, 0};

// The show's cue points, as the scenes key on them.
constexpr Cue ShowCue(const MusicCue& cue) { return {static_cast<int>(cue.position), static_cast<int>(cue.row)}; }
constexpr Cue kBallFade = ShowCue(kCueBallFade);
constexpr Cue kSlideOut = ShowCue(kCueBallSlideOut);
constexpr Cue kZooms = ShowCue(kCueZooms);
constexpr Cue kObject1End = ShowCue(kCueObjectEnd[0]);
constexpr Cue kObject2End = ShowCue(kCueObjectEnd[1]);
constexpr Cue kObject3End = ShowCue(kCueObjectEnd[2]);
constexpr Cue kObject4End = ShowCue(kCueObjectEnd[3]);
constexpr Cue kRing = ShowCue(kCueTotem);
constexpr Cue kFigure2 = ShowCue(kTotemStageCues[1].at);
constexpr Cue kFigure3 = ShowCue(kTotemStageCues[2].at);
constexpr Cue kWindowIn = ShowCue(kTotemStageCues[3].at);
constexpr Cue kWindowOut = ShowCue(kTotemStageCues[4].at);
constexpr Cue kFigure3Out = ShowCue(kTotemStageCues[5].at);
constexpr Cue kFigure2Out = ShowCue(kTotemStageCues[6].at);
constexpr Cue kFigure1Out = ShowCue(kTotemStageCues[7].at);
constexpr Cue kRingEnd = ShowCue(kCueTotemEnd);
constexpr Cue kTwirl = ShowCue(kCueTwirl);
constexpr Cue kTwirlSecond = {static_cast<int>(kTwirlSecondVariantPosition), 0};
constexpr Cue kTwirlHalf = {static_cast<int>(kTwirlHalfSpinPosition), 0};
constexpr Cue kTwirlEnd = ShowCue(kCueTwirlEnd);
constexpr Cue kCredits = ShowCue(kCueCredits);
constexpr Cue kCreditsEnd = ShowCue(kCueCreditsEnd);

// Points of the piece's own: where the intro's layers enter, where the
// credits' layers enter and the last cadence resolves.
constexpr Cue kSongStart = {0, 0};
constexpr Cue kBassEntry = {1, 0};
constexpr Cue kArpEntry = {2, 0};
constexpr Cue kSnareEntry = {4, 0};
constexpr Cue kTwirlHoldBeat = {21, 31};
constexpr Cue kTwirlLead = {22, 0};
constexpr Cue kCreditsArp = {28, 0};
constexpr Cue kCreditsBells = {29, 0};
constexpr Cue kCadence = {30, 32};

// Speed changes (ticks per row), in time order. The ball's fade runs its
// rows at speed 3, so that the fade's palette settles only a few seconds
// before the title slides out. The breaks: before the ring, after it and
// into the twirl, before the credits.
struct SpeedChange {
  Cue at;
  int speed;
};
constexpr SpeedChange kSpeedChanges[] = {
    {kBallFade, 3},   {kSlideOut, 6},      {kObject4End, 3}, {kRing, 6},
    {kFigure1Out, 3}, {kTwirlHoldBeat, 6}, {kTwirlEnd, 2},   {kCredits, 6},
};

enum Channel : int {
  kChKick,  // its effect column carries the speed changes
  kChSnare,
  kChHat,
  kChCrash,  // its effect column also carries the global volume
  kChBass,
  kChPadA,                // three voices; chords alternate between set A and set B so
  kChPadB = kChPadA + 3,  // that one rings out while the next swells in
  kChLead = kChPadB + 3,
  kChEcho,
  kChArp,
  kChBell,
  kChBellEcho,
  kChannels,
};

// Panning per channel, 128 = centre; the echoes sit opposite their source,
// the pad's voices spread from left to right. The kick and the bass stay in
// the middle (the kick's effect column is taken by the speed changes).
constexpr std::array<uint8_t, kChannels> kPan = {128, 144, 200, 76,  128, 52, 128, 204,
                                                 204, 128, 52,  112, 224, 40, 212, 36};

constexpr uint8_t kFxSetPanning = 0x08;
constexpr uint8_t kFxGlobalVolume = 0x10;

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
    {kF, kE, kAm, kAm},   // 6: the last cadence, at rest from its third bar
    {kC, kG, kF, kAm},    // 7: the lift
    {kDm, kG, kC, kAm},   // 8
    {kF, kC, kDm, kE},    // 9: into the credits
};

// Melodies: note and octave (C4 = middle C) or r for a rest, then the
// length in steps; a melody starts on its position's downbeat and what
// would run past the position's end is not played.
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
const char* const kPickup = "r:13 E4:1 G4:2";  // into the credits' theme
const char* const kThemeEnd = "A5:4 G5:4 F5:4 E5:4 D5:4 E5:4 B4:4 G#4:4 A4:32";

struct PositionPlan {
  int progression;
  const char* melody;  // what the lead plays wherever it is active here
};

// No progression lies under more than six positions, so that the harmony
// keeps moving through the show.
const PositionPlan kPlan[kPositions] = {
    {0, nullptr},    {7, nullptr},    {1, nullptr},      {0, nullptr},       // 0-3 intro
    {2, nullptr},    {3, nullptr},    {0, kThemeAEntry}, {0, kThemeAHigh},   // 4-7
    {1, kThemeB},    {4, kThemeC},    {4, kThemeCHigh},  {2, kThemeD},       // 8-11
    {3, nullptr},    {3, nullptr},    {5, nullptr},      {1, kThemeBEntry},  // 12-15
    {0, kThemeA},    {4, kThemeC},    {1, kThemeB},      {8, nullptr},       // 16-19
    {5, nullptr},    {3, nullptr},    {4, kThemeC},      {1, kThemeE},       // 20-23
    {7, kThemeSlow}, {3, kThemeDusk}, {9, kPickup},      {0, kThemeA},       // 24-27
    {1, kThemeB},    {4, kThemeC},    {6, kThemeEnd},                        // 28-30
};

enum class Part { kKick, kSnare, kHat, kBass, kPad, kLead, kArp, kBell };

enum StyleName {
  kKickIntro,
  kKickGroove,
  kKickFour,
  kKickHalf,
  kKickTwirl,
  kSnareSoft,
  kSnareGroove,
  kSnareHalf,
  kHatEighth,
  kHatSixteenth,
  kHatQuarter,
  kHatOffbeat,
  kBassWhole,
  kBassHalf,
  kBassPulse,
  kBassGroove,
  kBassHalfTime,
  kBassHold,
  kPadSoft,
  kPadFull,
  kLeadMain,
  kArpSlow,
  kArpFast,
  kBellSparse,
  kBellChime,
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
    {kKickIntro, Part::kKick, "x.......x.......", 30},
    {kKickGroove, Part::kKick, "X.......x.x.....", 34},
    {kKickFour, Part::kKick, "X...x...x...x...", 32},
    {kKickHalf, Part::kKick, "X.........x.....", 34},
    {kKickTwirl, Part::kKick, "X.....x...x.....", 36},
    {kSnareSoft, Part::kSnare, "............g...", 40},
    {kSnareGroove, Part::kSnare, "....x.......x..g", 50},
    {kSnareHalf, Part::kSnare, "........X.......", 48},
    {kHatEighth, Part::kHat, "X.x.X.x.X.x.X.x.", 52},
    {kHatSixteenth, Part::kHat, "XgxgXgxgXgxgXgxg", 50},
    {kHatQuarter, Part::kHat, "x.g.x.g.x.g.x.g.", 50},
    {kHatOffbeat, Part::kHat, "g.x.g.x.g.x.g.X.", 50},
    {kBassWhole, Part::kBass, "1...............", 18},
    {kBassHalf, Part::kBass, "1.......1.......", 18},
    {kBassPulse, Part::kBass, "1.1.1.8.1.1.1.5.", 16},
    {kBassGroove, Part::kBass, "1.....1.1..8..5.", 18},
    {kBassHalfTime, Part::kBass, "1.........5.....", 18},
    {kBassHold, Part::kBass, "1...............", 16},
    {kPadSoft, Part::kPad, "1...............", 14},
    {kPadFull, Part::kPad, "1...............", 20},
    {kLeadMain, Part::kLead, "", 58},
    {kArpSlow, Part::kArp, "1.3.5.8.5.3.5.8.", 30},
    {kArpFast, Part::kArp, "1358531358531353", 26},
    {kBellSparse, Part::kBell, "8.......5.......", 46},
    {kBellChime, Part::kBell, "5.....3.....8...", 42},
};

// The table is indexed by style name: it must list every style, in order.
constexpr bool StylesInOrder() {
  if (std::size(kStyles) != kStyleCount) return false;
  for (int i = 0; i < kStyleCount; ++i)
    if (kStyles[i].name != i) return false;
  return true;
}
static_assert(StylesInOrder());

// A part playing one style from one cue up to (not including) another.
struct Span {
  StyleName style;
  Cue from, to;
};

// The arrangement. Every cue point of the show but its end starts or stops
// a part here, and by the end the piece has come to rest.
const Span kSpans[] = {
    // Intro: pads and bells, the bass from 1, a slow arpeggio from 2,
    // drums from (3,32), a break at (5,50) that holds until (6,20).
    {kPadSoft, kSongStart, kSlideOut},
    {kBellSparse, kSongStart, kBallFade},
    {kBassWhole, kBassEntry, kBallFade},
    {kArpSlow, kArpEntry, kSlideOut},
    {kKickIntro, kBallFade, kSlideOut},
    {kHatEighth, kBallFade, kSlideOut},
    {kBassHalf, kBallFade, kSlideOut},
    {kSnareSoft, kSnareEntry, kSlideOut},
    {kPadFull, kSlideOut, kObject4End},
    {kBellChime, kSlideOut, kZooms},
    {kBassHold, kSlideOut, kZooms},
    // The groove under the picture zooms and the objects.
    {kKickGroove, kZooms, kObject3End},
    {kSnareGroove, kZooms, kObject3End},
    {kHatEighth, kZooms, kObject2End},
    {kBassGroove, kZooms, kObject3End},
    {kLeadMain, kZooms, kObject1End},
    {kArpFast, kObject1End, kObject3End},
    {kBellSparse, kObject1End, kObject2End},
    {kHatSixteenth, kObject2End, kObject3End},
    {kLeadMain, kObject2End, kObject3End},
    {kKickHalf, kObject3End, kObject4End},
    {kSnareHalf, kObject3End, kObject4End},
    {kHatQuarter, kObject3End, kObject4End},
    {kBassHalfTime, kObject3End, kObject4End},
    {kBellChime, kObject3End, kObject4End},
    {kArpSlow, kObject3End, kObject4End},
    // Before the ring, one bar in double-speed rows: a pad, a held bass, bells.
    {kPadSoft, kObject4End, kRing},
    {kBassHold, kObject4End, kRing},
    {kBellSparse, kObject4End, kRingEnd},
    // The ring: four layers come in, then leave in reverse order; a bar of
    // pad and bass when the last figure has gone.
    {kKickFour, kRing, kFigure1Out},
    {kBassPulse, kRing, kFigure1Out},
    {kHatEighth, kFigure2, kFigure2Out},
    {kArpSlow, kFigure2, kFigure2Out},
    {kPadFull, kFigure3, kFigure3Out},
    {kSnareGroove, kFigure3, kFigure3Out},
    {kLeadMain, kWindowIn, kWindowOut},
    {kBassWhole, kFigure1Out, kRingEnd},
    {kPadSoft, kFigure1Out, kRingEnd},
    // The twirl: a still opening of a bar and a half, the groove from
    // (21,40), other colours from 23, half time from 24; then a bar and a
    // half of break in triple-speed rows until the credits.
    {kPadSoft, kRingEnd, kTwirl},
    {kBellChime, kRingEnd, kTwirl},
    {kBassHold, kRingEnd, kTwirl},
    {kKickTwirl, kTwirl, kTwirlHalf},
    {kSnareGroove, kTwirl, kTwirlHalf},
    {kHatSixteenth, kTwirl, kTwirlSecond},
    {kHatOffbeat, kTwirlSecond, kTwirlHalf},
    {kBassGroove, kTwirl, kTwirlHalf},
    {kArpFast, kTwirl, kTwirlHalf},
    {kPadFull, kTwirl, kTwirlEnd},
    {kLeadMain, kTwirlLead, kTwirlEnd},
    {kBellSparse, kTwirlSecond, kTwirlHalf},
    {kKickHalf, kTwirlHalf, kTwirlEnd},
    {kSnareHalf, kTwirlHalf, kTwirlEnd},
    {kHatQuarter, kTwirlHalf, kTwirlEnd},
    {kBassHalfTime, kTwirlHalf, kTwirlEnd},
    {kArpSlow, kTwirlHalf, kTwirlEnd},
    {kPadSoft, kTwirlEnd, kCredits},
    {kBellChime, kTwirlEnd, kCredits},
    {kBassHold, kTwirlEnd, kCredits},
    // The credits: the themes again; the last cadence resolves on (30,32)
    // and its chord rings out under the closing fade.
    {kKickGroove, kCredits, kCadence},
    {kSnareGroove, kCredits, kCadence},
    {kHatEighth, kCredits, kCadence},
    {kBassGroove, kCredits, kCadence},
    {kPadFull, kCredits, kCadence},
    {kLeadMain, kCredits, kSongEnd},
    {kArpSlow, kCreditsArp, kCadence},
    {kBellSparse, kCreditsBells, kCadence},
    {kPadSoft, kCadence, kSongEnd},
    {kBassWhole, kCadence, kSongEnd},
    {kBellChime, kCadence, kSongEnd},
};

const Cue kCrashes[] = {kBallFade,   kSlideOut,    kZooms,     kObject1End, kObject2End, kObject3End,
                        kObject4End, kRing,        kFigure2,   kFigure3,    kWindowIn,   kRingEnd,
                        kTwirl,      kTwirlSecond, kTwirlHalf, kTwirlEnd,   kCredits,    kCadence};
constexpr int kCrashVolume = 40;

// The piece's arc, as the global volume from each point on: a quiet
// opening, the object scenes and the ring a step louder, the twirl and the
// credits, the show's climax, at full strength, with the break between them
// held back.
struct SectionVolume {
  Cue from;
  int volume;
};
constexpr SectionVolume kSectionVolumes[] = {
    {kSongStart, 40}, {kBallFade, 42}, {kZooms, 44}, {kRing, 48}, {kTwirl, 64}, {kTwirlEnd, 50}, {kCredits, 64},
};

// The flip-book begins 200 refreshes after (5, 50), when the title has
// slid out: a hit on the row that starts at or just before that moment
// lands with its burst of pictures.
constexpr double kSlideOutSeconds = 200.0 / kRefreshesPerSecond;
constexpr int kFlipBookHitVolume = 64;

// The closing fade: the global volume falls by half every few rows from
// kFadeFromRow of the last position, reaching 1/64 by kFadeQuietRow (the
// show ends on row 61) and 0 just after.
constexpr int kFadeFromRow = 34;
constexpr int kFadeQuietRow = 60;

// Echo delays in steps and their share of the source's volume, in 1/64.
constexpr int kLeadEchoSteps = 3, kLeadEchoShare = 28;
constexpr int kBellEchoSteps = 6, kBellEchoShare = 24;

// The song's time grid: where each position starts, the tick at which each
// row starts (with every speed change applied) and the bar each row counts
// from. Rows are numbered globally, position by position.
struct Grid {
  std::vector<int> positionStart;  // kPositions + 1 entries
  std::vector<int> tick;           // one per row, and one for the song's end
  std::vector<int> speedAt;        // the speed a row sets, 0 for none
  int rows = 0;

  int Row(const Cue& cue) const { return positionStart[cue.position] + cue.row; }
  int PositionOf(int row) const {
    int p = 0;
    while (p + 1 < kPositions && positionStart[p + 1] <= row) ++p;
    return p;
  }
  bool OnStep(int row) const { return tick[row] % kTicksPerStep == 0; }
  int Step(int row) const { return tick[row] / kTicksPerStep; }
  // The row that starts on `step`, or -1 when the step falls inside a row.
  int RowAtStep(int step) const {
    for (int row = 0; row < rows; ++row)
      if (OnStep(row) && Step(row) == step) return row;
    return -1;
  }
  // The downbeat a row counts its bars from: its position's, or, before
  // that, the previous position's; `plan` is the position whose chords apply.
  int Downbeat(int row, int* plan) const {
    int p = PositionOf(row);
    if (row < positionStart[p] + kShapes[p].downbeat && p > 0) --p;
    *plan = p;
    return positionStart[p] + kShapes[p].downbeat;
  }
  // Steps since the row's downbeat.
  int BarStep(int row) const {
    int plan;
    return Step(row) - Step(Downbeat(row, &plan));
  }
};

Grid MakeGrid() {
  Grid g;
  for (int p = 0; p <= kPositions; ++p) {
    g.positionStart.push_back(g.rows);
    if (p < kPositions) g.rows += kShapes[p].rows;
  }
  g.speedAt.assign(static_cast<size_t>(g.rows), 0);
  for (const SpeedChange& change : kSpeedChanges) g.speedAt[g.Row(change.at)] = change.speed;
  int speed = kSpeed, tick = 0;
  for (int row = 0; row < g.rows; ++row) {
    if (g.speedAt[row]) speed = g.speedAt[row];
    g.tick.push_back(tick);
    tick += speed;
  }
  g.tick.push_back(tick);
  return g;
}

struct Score {
  Grid grid = MakeGrid();
  std::vector<XmCell> cells = std::vector<XmCell>(static_cast<size_t>(grid.rows) * kChannels);
  std::vector<std::array<int, 2>> keyOffs;  // (row, channel), applied where no note lands
  bool padOnB = true;                       // the set the last chord went to
  XmCell& At(int row, int channel) { return cells[static_cast<size_t>(row) * kChannels + channel]; }
};

}  // namespace

static Chord ChordAt(const Grid& grid, int row) {
  int plan;
  int downbeat = grid.Downbeat(row, &plan);
  int bar = (grid.Step(row) - grid.Step(downbeat)) / kBarSteps;
  if (bar > 3) bar = 3;
  return kChords[kProgressions[kPlan[plan].progression][bar]];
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
    case '3':
      return chord.minor ? 3 : 4;
    case '5':
      return 7;
    case '8':
      return 12;
    default:
      return 0;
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
static void PlayDrums(Score* s, const Style& style, int from, int to) {
  static const int kChannelOf[] = {kChKick, kChSnare, kChHat};
  static const uint8_t kInstrumentOf[] = {kInsKick, kInsSnare, kInsHat};
  int part = static_cast<int>(style.part);
  for (int row = from; row < to; ++row) {
    if (!s->grid.OnStep(row)) continue;
    char hit = style.bar[s->grid.BarStep(row) % kBarSteps];
    if (hit == '.' && row == from && style.part == Part::kKick) hit = 'X';
    if (hit != '.') Play(s, row, kChannelOf[part], 49, kInstrumentOf[part], HitVolume(hit, style.volume));
  }
}

// Pitched parts that hold their notes start at once even in the middle of
// a bar, so that a cue point is heard where it falls.
static void PlayPitched(Score* s, const Style& style, int from, int to, int channel, uint8_t instrument, int floor,
                        bool holds) {
  for (int row = from; row < to; ++row) {
    if (!s->grid.OnStep(row)) continue;
    char degree = style.bar[s->grid.BarStep(row) % kBarSteps];
    if (degree == '.' && holds && row == from) degree = '1';
    if (degree == '.') continue;
    Chord chord = ChordAt(s->grid, row);
    int note = NoteFrom(chord.root, floor) + DegreeOffset(degree, chord);
    Play(s, row, channel, note, instrument, style.volume);
  }
  if (holds) s->keyOffs.push_back({to, channel});
}

// Each new chord goes to the other set of three channels; the old set is
// released and rings out under the new one. Spans are played in time order,
// so the alternation also holds where one pad span hands over to the next.
static void PlayPad(Score* s, const Style& style, int from, int to) {
  constexpr int kFloor = 44;  // G-3: voicings stay between G-3 and F#4
  for (int row = from; row < to; ++row) {
    bool barLine = s->grid.OnStep(row) && s->grid.BarStep(row) % kBarSteps == 0;
    if (!barLine && row != from) continue;
    s->padOnB = !s->padOnB;
    int set = s->padOnB ? kChPadB : kChPadA;
    int other = s->padOnB ? kChPadA : kChPadB;
    Chord chord = ChordAt(s->grid, row);
    const int pitchClasses[3] = {chord.root, (chord.root + (chord.minor ? 3 : 4)) % 12, (chord.root + 7) % 12};
    for (int v = 0; v < 3; ++v) {
      Play(s, row, set + v, NoteFrom(pitchClasses[v], kFloor), kInsPad, style.volume);
      s->keyOffs.push_back({row, other + v});
    }
  }
  for (int v = 0; v < 3; ++v) {
    s->keyOffs.push_back({to, kChPadA + v});
    s->keyOffs.push_back({to, kChPadB + v});
  }
}

// A melody token: a note name (C, C#, D ... B) and octave, or r; then ':'
// and a length in steps. Returns false on anything else.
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

// Plays the melodies of the positions the span covers, each from its
// position's downbeat; a rest releases the note before it. A melody must
// last at least to its position's end, and every note of it must start on a
// row (not inside one).
static bool PlayLead(Score* s, const Style& style, int from, int to) {
  const Grid& grid = s->grid;
  for (int position = grid.PositionOf(from); position < kPositions && grid.positionStart[position] < to; ++position) {
    const char* melody = kPlan[position].melody;
    if (!melody) continue;
    int downbeat = grid.positionStart[position] + kShapes[position].downbeat;
    int endTick = grid.tick[grid.positionStart[position + 1]];
    int step = grid.Step(downbeat);
    std::string text = melody;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      int note = 0, length = 0;
      if (!ParseToken(text.substr(start, end - start), &note, &length)) return false;
      if (step * kTicksPerStep < endTick) {
        int row = grid.RowAtStep(step);
        if (row < 0) return false;
        if (row >= from && row < to) {
          if (note)
            Play(s, row, kChLead, note, kInsLead, style.volume);
          else
            s->keyOffs.push_back({row, kChLead});
        }
      }
      step += length;
      start = end + 1;
    }
    if (step * kTicksPerStep < endTick) return false;
  }
  s->keyOffs.push_back({to, kChLead});
  return true;
}

static bool PlaySpan(Score* s, const Span& span) {
  const Style& style = kStyles[span.style];
  int from = s->grid.Row(span.from), to = s->grid.Row(span.to);
  if (from >= to) return false;
  switch (style.part) {
    case Part::kKick:
    case Part::kSnare:
    case Part::kHat:
      PlayDrums(s, style, from, to);
      return true;
    case Part::kBass:
      PlayPitched(s, style, from, to, kChBass, kInsBass, 29, true);
      return true;  // from E-2
    case Part::kArp:
      PlayPitched(s, style, from, to, kChArp, kInsPluck, 46, false);
      return true;  // from A-3
    case Part::kBell:
      PlayPitched(s, style, from, to, kChBell, kInsBell, 58, false);
      return true;  // from A-4
    case Part::kPad:
      PlayPad(s, style, from, to);
      return true;
    case Part::kLead:
      return PlayLead(s, style, from, to);
  }
  return false;
}

// The echo of a channel, `steps` later on another; a note whose echo would
// fall inside a row is not echoed.
static void Echo(Score* s, int from, int to, int steps, int share) {
  for (int row = 0; row < s->grid.rows; ++row) {
    const XmCell& source = s->At(row, from);
    if (!source.note || !s->grid.OnStep(row)) continue;
    int target = s->grid.RowAtStep(s->grid.Step(row) + steps);
    if (target < 0) continue;
    XmCell& echo = s->At(target, to);
    echo = source;
    if (source.note != kXmKeyOff) echo.volume = VolumeColumn((source.volume - 0x10) * share / 64);
  }
}

// The arc's global volumes, then the closing fade of the last position
// from full strength: halving every (kFadeQuietRow - kFadeFromRow) / 6
// rows, 0 after.
static void GlobalVolume(Score* s) {
  for (const SectionVolume& section : kSectionVolumes) {
    XmCell& c = s->At(s->grid.Row(section.from), kChCrash);
    c.effect = kFxGlobalVolume;
    c.param = static_cast<uint8_t>(section.volume);
  }
  int last = 64;
  int first = s->grid.positionStart[kPositions - 1];
  for (int row = kFadeFromRow; row < kShapes[kPositions - 1].rows; ++row) {
    int volume = 0;
    if (row <= kFadeQuietRow) {
      // 64 * 2^(-6 t) for t = 0 .. 1, in whole numbers: 64 down to 1.
      int t = row - kFadeFromRow, span = kFadeQuietRow - kFadeFromRow;
      int halvings = 6 * t / span, rest = 6 * t % span;
      volume = (64 >> halvings) - (64 >> halvings) / 2 * rest / span;
      if (volume < 1) volume = 1;
    }
    if (volume == last) continue;
    XmCell& c = s->At(first + row, kChCrash);
    c.effect = kFxGlobalVolume;
    c.param = static_cast<uint8_t>(volume);
    last = volume;
  }
}

// The row at which the flip-book's burst is heard: the last that starts
// no later than the flip-book's first refresh (a tick lasting 2.5 / BPM s).
static int FlipBookRow(const Grid& grid) {
  double at = grid.tick[grid.Row(kSlideOut)] + kSlideOutSeconds * kBpm / 2.5;
  int row = grid.Row(kSlideOut);
  while (row + 1 < grid.rows && grid.tick[row + 1] <= at) ++row;
  return row;
}

static Score Compose() {
  Score s;
  bool ok = true;
  for (const Span& span : kSpans) ok = PlaySpan(&s, span) && ok;
  for (const Cue& cue : kCrashes) Play(&s, s.grid.Row(cue), kChCrash, 49, kInsCrash, kCrashVolume);
  int flip = FlipBookRow(s.grid);
  Play(&s, flip, kChCrash, 49, kInsCrash, kFlipBookHitVolume);
  Play(&s, flip, kChKick, 49, kInsKick, kFlipBookHitVolume);
  Play(&s, flip, kChSnare, 49, kInsSnare, kFlipBookHitVolume);
  for (const std::array<int, 2>& off : s.keyOffs) {
    if (off[0] >= s.grid.rows) continue;
    XmCell& c = s.At(off[0], off[1]);
    if (!c.note) c.note = kXmKeyOff;
  }
  Echo(&s, kChLead, kChEcho, kLeadEchoSteps, kLeadEchoShare);
  Echo(&s, kChBell, kChBellEcho, kBellEchoSteps, kBellEchoShare);
  for (int row = 0; row < s.grid.rows; ++row)
    for (int ch = 0; ch < kChannels; ++ch) {
      XmCell& c = s.At(row, ch);
      if (c.note && c.note != kXmKeyOff && !c.effect && kPan[ch] != 128) {
        c.effect = kFxSetPanning;
        c.param = kPan[ch];
      }
    }
  for (int row = 0; row < s.grid.rows; ++row) {
    if (!s.grid.speedAt[row]) continue;
    XmCell& c = s.At(row, kChKick);
    if (c.effect) ok = false;
    c.effect = kXmSetSpeed;
    c.param = static_cast<uint8_t>(s.grid.speedAt[row]);
  }
  GlobalVolume(&s);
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
    pattern.rows = kShapes[p].rows;
    auto first = score.cells.begin() + static_cast<std::ptrdiff_t>(score.grid.positionStart[p]) * kChannels;
    pattern.cells.assign(first, first + static_cast<std::ptrdiff_t>(pattern.rows) * kChannels);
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
