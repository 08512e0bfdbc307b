// The scenes of the show, one source each, run in order by the timeline.
// Each scene's per-frame composition is also callable on its own, with the
// counters given, so that a frame can be built without the loop around it.
#pragma once

#include <cstdint>

void SCN_IntroScroll();
void SCN_BallScene();
void SCN_BackgroundFadeIn();
void SCN_ZoomAndObject(int alternation);  // 1..4
void SCN_Totem();
void SCN_Twirl();
[[noreturn]] void SCN_Credits();

// Intro scroll: the overlay offset for a reading `sinceStart` refreshes
// after the scene began, and the frame at that offset, composed in workA.
int32_t SCN_ComputeIntroOffset(uint32_t sinceStart);
void SCN_ComposeIntroFrame(int32_t offset);

// Ball scene.  Phases are 1 (flat field), 2 (fade picture) and 3 (slide-out,
// which also drifts the ball).  The composed frame is in workB, the shadow
// mask in workA.
int32_t SCN_ComputeMaskValue(int32_t ballPhase);
// Entries 144..175 of introPalette for a reading `sinceFadeStart` refreshes
// into phase 2.
void SCN_ComputeFadePalette(uint32_t sinceFadeStart);
void SCN_ComposeBallFrame(int phase, int32_t ballPhase);
// The flip-book picture shown `sinceStart` refreshes after it began, copied into workA.
int SCN_SelectFlipBookPicture(uint32_t sinceStart);
void SCN_ComposeFlipBookFrame(uint32_t sinceStart);

// Background fade-in: runs the 101 palette steps into workPalette and hands
// each one to `step` (the scene uploads it and waits for the retrace).
// Returns the number of steps.
int SCN_RunFadeInSteps(void (*step)(const uint8_t* palette));

// Zooms and object scenes.  The counters carry across the four alternations.
struct ObjectCounters {
  int32_t lightPhase;  // degrees; -90 at the start of every zoom
  int32_t swayPhase;   // 0 before the first zoom, never reset
  int32_t slideShift;  // pixels added to every projected x of the object
};
const ObjectCounters& SCN_GetObjectCounters();
void SCN_SetObjectCounters(const ObjectCounters& counters);
// The object's displacement for a sway counter value.
void SCN_ComputeObjectOffset(int32_t swayPhase, int32_t offset[3]);
// The zoom factor `sinceStart` refreshes into a zoom.
float SCN_ComputeZoomFactor(uint32_t sinceStart);
// One zoom frame of alternation n (1..4), composed in workB (workA holds the scaled picture).
void SCN_ComposeZoomFrame(int alternation, uint32_t sinceStart);
// The counter set-up of object scene n (lightAngle, slideShift), without its poll and wait.
void SCN_BeginObjectCounters(int alternation);
// One object-scene frame of alternation n, composed in workA.
void SCN_ComposeObjectFrame(int alternation);

// Totem scene: the stage after the stage events of one position and row,
// the zoom of a figure at a depth, and one frame of the ring (the points
// already rotated and projected) composed in workA.
int32_t SCN_AdvanceTotemStage(uint32_t position, uint32_t row, int32_t stage);
// The animation frame a totem pass decodes at `refresh`: the refreshes since
// *animStart halved, each frame 0 .. 100 for two refreshes; past 100 it is
// frame 0 again and *animStart becomes `refresh`.
int SCN_TotemAnimationFrame(uint32_t refresh, uint32_t* animStart);
int32_t SCN_ComputeFigureZoom(int32_t depth);
void SCN_ComposeTotemFrame(int32_t stage);

// Twirl scene: the spin for d refreshes at a music position, the variant a
// position selects, and one frame composed in workA.
int32_t SCN_ComputeTwirlSpin(uint32_t sinceStart, uint32_t position);
int SCN_SelectTwirlVariant(uint32_t position);
void SCN_ComposeTwirlFrame(int variant, int32_t spin);
// The same frame through the kernel without vector instructions: the one
// the show uses where SSE2 is missing or DEMO_PLAIN_KERNELS is set, kept in
// every build so that both are tested.
void SCN_ComposeTwirlFramePlain(int variant, int32_t spin);

// Credits: the angles and depths of slots 3..5 for a refresh count, and
// one frame composed in workA (workB holds the lines and their glow).
int32_t SCN_ComputeCreditsAngle(uint32_t frames);
void SCN_SetCreditsPose(int32_t creditsAngle);
void SCN_ComposeCreditsFrame(uint32_t frames);
