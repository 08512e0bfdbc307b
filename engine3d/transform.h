// Per-frame rotation, the light point, the shadow plane, shadow points and
// the perspective and wireframe projections of the current slot.
#pragma once

#include <cstdint>

#include "engine3d/mesh.h"

extern float lightPosition[3];  // light point before rotation; written by the scenes
extern int32_t lightAngle[3];   // degrees; written by the scenes
extern float lightPoint[3];     // written by R3D_UpdateLight
extern float planeAngle;        // degrees; written by the scenes
extern float planeNormal[3];    // written by R3D_UpdatePlane / R3D_ResetPlane
extern float planeOffset;
extern Vertex shadowVertices[kMaxProjected];  // written by R3D_ProjectShadow and R3D_Project
extern int32_t objectOffset[3];               // whole units; written by the scenes
extern int32_t wireDepth[3];                  // 16.16 depth of slots 3, 4, 5; written by the credits
extern const int32_t wireCentre[3][2];

void R3D_UpdateLight();
void R3D_BuildMatrix();
void R3D_TransformObject();
void R3D_RotatePlane();
void R3D_UpdatePlane();
void R3D_ResetPlane();
void R3D_ProjectShadow();
void R3D_Project();
void R3D_ProjectWire();
