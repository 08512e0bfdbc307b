// Mesh slots, the ASC mesh reader and the start-up preparation of an object.
// Every operation works on the slot selected by currentSlot.  Positions are
// 16.16 fixed point (65536 = one mesh unit), unit normals have length 65536.
#pragma once

#include <cstdint>

constexpr int kMeshSlots = 10;
constexpr int kMaxProjected = 5000;  // vertices and faces a projected and sorted slot may hold

struct Vertex {
  int32_t x, y, z;        // model position
  int32_t rx, ry, rz;     // rotated position
  int32_t nx, ny, nz;     // unit vertex normal
  int32_t rnx, rny;       // rotated normal, x and y
  int32_t screenX, screenY;
  int32_t u, v;           // mapping coordinates, bits 8..15 select a texel
};

struct Face {
  int32_t a, b, c;
  int32_t depth;
  uint8_t edgeAB, edgeBC, edgeCA;
  int32_t nx, ny, nz;
  int32_t rnz;
};

struct MeshSlot {
  int32_t vertexCount;
  int32_t faceCount;
  int32_t angle[3];
  int32_t matrix[3][3];
  Vertex* vertices;  // owned
  Face* faces;       // owned
};

extern MeshSlot meshSlots[kMeshSlots];  // filled by R3D_LoadAsc, released by R3D_FreeMesh
extern int32_t currentSlot;             // the slot every engine operation works on; written by the show

// Reads an ASC mesh into the current slot.  On a fatal error prints the
// reader's message to stdout and returns false; the caller ends the program.
// `projected` says whether the slot goes through the shadow projection and
// the sort, whose capacity of kMaxProjected vertices and faces it must then fit.
bool R3D_LoadAsc(const char* name, bool projected);
void R3D_FreeMesh();

void R3D_CentreOnMean();
void R3D_CentreOnBounds();
void R3D_ScaleObject(float fx, float fy, float fz);
void R3D_SphereMap();
void R3D_ComputeNormals();
