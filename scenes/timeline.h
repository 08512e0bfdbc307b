// The show's fixed sequence of scenes, sync points and keyboard checks.
#pragma once

#include <cstdint>

// The show's steps in order, each scene and each action between scenes.
// Every step number in the program is one of these.
enum ShowStep : int {
  kStepIntro = 1,          // the start picture slides in
  kStepBall = 2,           // the ball over the flat field
  kStepBallFade = 3,       // the ball while 32 colours fade
  kStepBallSlide = 4,      // the ball while the start picture slides out
  kStepFlipBook = 5,       // 25 pictures, two refreshes each
  kStepBallEnd = 6,        // the ball's mesh released, the screen cleared, a key check
  kStepBackground = 7,     // the backdrop fades in
  kStepZoomsWait = 8,      // the objects' palette, plane and slot; the wait for the first zoom
  kStepZoom1 = 9,          // zoom of the first picture, no object
  kStepObject1 = 10,       // object scene 1
  kStepZoom2 = 11,         // zoom with the object
  kStepObject2 = 12,       // object scene 2
  kStepSecondObject = 13,  // the second object's slot; a key check
  kStepZoom3 = 14,
  kStepObject3 = 15,
  kStepEscapeCheck = 16,  // an Escape check
  kStepZoom4 = 17,
  kStepZoom4End = 18,  // an Escape check and a poll
  kStepObject4 = 19,
  kStepTotemCheck = 20,  // a key check
  kStepTotem = 21,
  kStepTwirlCheck = 22,  // a key check
  kStepTwirl = 23,
  kStepCreditsEntry = 24,  // the twirl's background again, the wait for the credits
  kStepCredits = 25,
  kStepEnd = 26,  // text mode and the orderly shutdown
};

extern int timelineStep;  // the ShowStep running; written by SCN_RunShow and the scenes

[[noreturn]] void SCN_RunShow();
void SCN_WaitUntil(uint32_t position, uint32_t row);

// The scenes by the names a viewer seeks with, each at the step it begins
// with, in the order of the show.
struct SceneName {
  const char* name;
  ShowStep step;
};
extern const SceneName kSceneNames[];
extern const int kSceneNameCount;
// The step a scene's name begins with; 0 for an unknown name.
int SCN_StepOfName(const char* name);
