// The show's fixed sequence of scenes, sync points and keyboard checks.
#pragma once

#include <cstdint>

extern int timelineStep;  // the step running, 1..26; written by SCN_RunShow

[[noreturn]] void SCN_RunShow();
void SCN_WaitUntil(uint32_t position, uint32_t row);

// The scenes by the names a viewer seeks with, each at the step it begins
// with, in the order of the show.
struct SceneName {
  const char* name;
  int step;
};
extern const SceneName kSceneNames[];
extern const int kSceneNameCount;
// The step a scene's name begins with; 0 for an unknown name.
int SCN_StepOfName(const char* name);
