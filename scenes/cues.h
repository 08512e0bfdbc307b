// The cue table: every point of the music the show keys on, as (order
// position, row).  The sync points are tested with MUS_Reached (position and
// row compared separately); the totem's stage changes and the twirl's
// switches look at the position alone, or at one position's rows.  The
// scenes, the data kit's check and the tests read them here.
#pragma once

#include <cstdint>

struct MusicCue {
  uint32_t position, row;
};

// Sync points: the waits and the scene ends that follow the music.
inline constexpr MusicCue kCueBallFade{3, 32};      // the flat field ends, the palette fade begins
inline constexpr MusicCue kCueBallSlideOut{5, 50};  // the fade ends, the title slides out
inline constexpr MusicCue kCueZooms{6, 20};         // the first zoom begins
// The ends of object scenes 1 to 4.
inline constexpr MusicCue kCueObjectEnd[4] = {{8, 31}, {9, 1}, {11, 32}, {13, 1}};
inline constexpr MusicCue kCueTotem{14, 1};  // the ring begins to turn
inline constexpr MusicCue kCueTotemEnd{21, 1};
inline constexpr MusicCue kCueTwirl{21, 40};
inline constexpr MusicCue kCueTwirlEnd{25, 50};
inline constexpr MusicCue kCueCredits{26, 61};
inline constexpr MusicCue kCueCreditsEnd{30, 61};  // the end of the show

// The totem's stages: at `position` exactly, from row `row` on, `stage`
// items stand on the ring (the three figures, then the animation window).
struct TotemStageCue {
  MusicCue at;
  int32_t stage;
};
inline constexpr TotemStageCue kTotemStageCues[] = {
    {{14, 0}, 1}, {{14, 31}, 2}, {{15, 0}, 3}, {{15, 31}, 4}, {{19, 0}, 3}, {{19, 31}, 2}, {{20, 0}, 1}, {{20, 31}, 0},
};

// The twirl takes its second variant from this position on, and its spin
// runs at half speed from the next.
inline constexpr uint32_t kTwirlSecondVariantPosition = 23;
inline constexpr uint32_t kTwirlHalfSpinPosition = 24;

// Every cue in the order the show meets it (the totem's first stage, at row
// 0 of the position it begins in, is left out: the ring starts at row 1).
inline constexpr MusicCue kShowCues[] = {
    kCueBallFade,
    kCueBallSlideOut,
    kCueZooms,
    kCueObjectEnd[0],
    kCueObjectEnd[1],
    kCueObjectEnd[2],
    kCueObjectEnd[3],
    kCueTotem,
    kTotemStageCues[1].at,
    kTotemStageCues[2].at,
    kTotemStageCues[3].at,
    kTotemStageCues[4].at,
    kTotemStageCues[5].at,
    kTotemStageCues[6].at,
    kTotemStageCues[7].at,
    kCueTotemEnd,
    kCueTwirl,
    {kTwirlSecondVariantPosition, 0},
    {kTwirlHalfSpinPosition, 0},
    kCueTwirlEnd,
    kCueCredits,
    kCueCreditsEnd,
};
