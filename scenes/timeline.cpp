// The show as one straight line of steps: the scenes in order, the actions
// between them, the sync waits and the keyboard checks.  Owns timelineStep;
// the scenes set the steps that lie inside them.
#include "scenes/timeline.h"

#include <cstring>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "scenes/scenes.h"
#include "shell/clock.h"

int timelineStep = 0;

const SceneName kSceneNames[] = {
    {"intro", kStepIntro},          {"ball", kStepBall},          {"ball-fade", kStepBallFade},
    {"ball-slide", kStepBallSlide}, {"flip-book", kStepFlipBook}, {"background", kStepBackground},
    {"zoom1", kStepZoom1},          {"object1", kStepObject1},    {"zoom2", kStepZoom2},
    {"object2", kStepObject2},      {"zoom3", kStepZoom3},        {"object3", kStepObject3},
    {"zoom4", kStepZoom4},          {"object4", kStepObject4},    {"totem", kStepTotem},
    {"twirl", kStepTwirl},          {"credits", kStepCredits},
};
const int kSceneNameCount = static_cast<int>(sizeof kSceneNames / sizeof kSceneNames[0]);

int SCN_StepOfName(const char* name) {
  for (const SceneName& scene : kSceneNames) {
    if (std::strcmp(scene.name, name) == 0) return scene.step;
  }
  return 0;
}

// Polls with no other work.  Between two polls it sleeps until the next tick
// or row start, where the position can first have changed, so the wait ends
// where a spinning one would and costs no processor time.
void SCN_WaitUntil(uint32_t position, uint32_t row) {
  MUS_PollPosition();
  while (!MUS_Reached(position, row)) {
    MUS_WaitForChange();
    MUS_PollPosition();
  }
}

void SCN_RunShow() {
  timelineStep = kStepIntro;
  SCN_IntroScroll();
  SCN_BallScene();         // kStepBall to kStepBallEnd
  SCN_BackgroundFadeIn();  // kStepBackground, kStepZoomsWait
  SCN_ZoomAndObject(1);    // kStepZoom1, kStepObject1
  SCN_ZoomAndObject(2);    // kStepZoom2, kStepObject2

  timelineStep = kStepSecondObject;
  currentSlot = 2;
  textureIndex = 1;
  KBD_AbortOnAnyKey();
  SCN_ZoomAndObject(3);  // kStepZoom3, kStepObject3

  timelineStep = kStepEscapeCheck;
  KBD_AbortOnEscape();
  SCN_ZoomAndObject(4);  // kStepZoom4 to kStepObject4

  timelineStep = kStepTotemCheck;
  KBD_AbortOnAnyKey();
  timelineStep = kStepTotem;
  SCN_Totem();

  timelineStep = kStepTwirlCheck;
  KBD_AbortOnAnyKey();
  timelineStep = kStepTwirl;
  SCN_Twirl();

  SCN_Credits();  // kStepCreditsEntry to kStepEnd; ends the program
}
