// The show's fixed sequence of scenes, sync points and keyboard checks.
#pragma once

#include <cstdint>

extern int timelineStep;  // the step running, 1..26; written by SCN_RunShow

[[noreturn]] void SCN_RunShow();
void SCN_WaitUntil(uint32_t position, uint32_t row);
