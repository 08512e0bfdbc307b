// The totem ring: four points on a tilted, turning ring, projected and
// ordered back to front.
#pragma once

#include <cstdint>

struct TotemPoint {
  int32_t x, y, z;
  int32_t rx, ry, rz;
  int32_t screenX, screenY;
  int32_t depth;
};

extern TotemPoint totemPoints[4];  // written by the totem scene
extern int32_t totemDrawOrder[4];
extern int32_t tiltAngle, spinAngle, rollAngle;

void TOT_SetModelPositions();
void TOT_RotatePoints();
void TOT_ProjectAndSort();
