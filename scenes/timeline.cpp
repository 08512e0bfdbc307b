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
    {"intro", 1},  {"ball", 2},     {"ball-fade", 3}, {"ball-slide", 4}, {"flip-book", 5}, {"background", 7},
    {"zoom1", 9},  {"object1", 10}, {"zoom2", 11},    {"object2", 12},   {"zoom3", 14},    {"object3", 15},
    {"zoom4", 17}, {"object4", 19}, {"totem", 21},    {"twirl", 23},     {"credits", 25},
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
  timelineStep = 1;
  SCN_IntroScroll();
  SCN_BallScene();         // steps 2 to 6
  SCN_BackgroundFadeIn();  // steps 7 and 8
  SCN_ZoomAndObject(1);    // steps 9 and 10
  SCN_ZoomAndObject(2);    // steps 11 and 12

  timelineStep = 13;
  currentSlot = 2;
  textureIndex = 1;
  KBD_AbortOnAnyKey();
  SCN_ZoomAndObject(3);  // steps 14 and 15

  timelineStep = 16;
  KBD_AbortOnEscape();
  SCN_ZoomAndObject(4);  // steps 17 to 19

  timelineStep = 20;
  KBD_AbortOnAnyKey();
  timelineStep = 21;
  SCN_Totem();

  timelineStep = 22;
  KBD_AbortOnAnyKey();
  timelineStep = 23;
  SCN_Twirl();

  SCN_Credits();  // steps 24 to 26; ends the program
}
