// Back-to-front face order of the current slot by a four-pass radix sort.
#pragma once

#include <cstdint>

#include "engine3d/mesh.h"

extern int32_t faceOrder[kMaxProjected];  // written by R3D_SortFaces

void R3D_SortFaces();
