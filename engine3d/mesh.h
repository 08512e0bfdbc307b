// Mesh slots, the ASC mesh reader and the start-up preparation of an object.
// Every operation works on the slot selected by currentSlot.  Positions are
// 16.16 fixed point (65536 = one mesh unit), unit normals have length 65536.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMeshSlots = 10;
constexpr int kMaxProjected = 5000;  // vertices and faces a projected and sorted slot may hold
// The largest mesh file the reader accepts, far above any real mesh (the
// largest slot the show can project is well under 1 MiB of text).
constexpr unsigned long kMaxAscBytes = 16ul * 1024 * 1024;

struct Vertex {
  int32_t x, y, z;     // model position
  int32_t rx, ry, rz;  // rotated position
  int32_t nx, ny, nz;  // unit vertex normal
  int32_t rnx, rny;    // rotated normal, x and y
  int32_t screenX, screenY;
  int32_t u, v;  // mapping coordinates, bits 8..15 select a texel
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

// The counts the engine's loops use: zero once the arrays are released.
inline int32_t R3D_UsableVertices(const MeshSlot& slot) { return slot.vertices ? slot.vertexCount : 0; }
inline int32_t R3D_UsableFaces(const MeshSlot& slot) { return slot.faces ? slot.faceCount : 0; }

// Reads an ASC mesh into the current slot.  On a fatal error prints the
// reader's message to stdout and returns false; the caller ends the program.
// `projected` says whether the slot goes through the shadow projection and
// the sort, whose capacity of kMaxProjected vertices and faces it must then fit.
// Messages:
//   "Error opening file. 1\n"      the file cannot be opened or read whole, or is
//                                    larger than kMaxAscBytes (checked before reading)
//   "Not a .asc file! 2\n"         no word beginning with Tri-mesh
//   "Error Reading File! 3\n"      end of file before Vertices:
//   "Error Reading File! 4\n"      end of file before Faces:
//   "Error Reading File! 6\n"      end of file before the vertex list's list:
//   "Error Reading File! 8\n"      end of file before the face list's list:
//   "Error Reading File! 9\n"      end of file inside the vertex list
//   "Error Reading File! 10\n"     end of file inside the face list
//   "Error Reading File! 11\n"     a negative vertex or face count
//   "Error Reading File! 12\n"     more than kMaxProjected vertices or faces when projected
//   "Error Reading File! 13\n"     a face corner outside 0 .. vertexCount - 1
//   "Error Reading File! 14\n"     memory for the file or its records could not be had
//   "\nError: Wrong vertex number 7\n"  a vertex numbered out of sequence in a file
//                                    without mapping; reading goes on
// On failure the slot is left empty (no arrays, zero counts).  Any slot
// arrays held before the call are released first.  Words are read in full,
// whatever their length.  A number or integer that is not there reads as 0
// and consumes nothing; integers saturate to 32 bits.  Vertices of a file
// without mapping get u = v = 0.
bool R3D_LoadAsc(const char* name, bool projected);
// The same from a whole file's text in memory (`size` bytes, no terminator).
bool R3D_ParseAsc(const char* data, size_t size, bool projected);
// The decimal number at p (sign, digits, fraction, exponent), rounded to
// single precision as a correct strtof rounds it; 0 when there is none.
// Returns the end of what was read (p itself without digits).
const char* R3D_ParseNumber(const char* p, const char* end, float& value);
// Releases the current slot's arrays and leaves null pointers behind; the
// counts stay.  The engine's operations treat a slot without arrays as empty.
void R3D_FreeMesh();

void R3D_CentreOnMean();
void R3D_CentreOnBounds();
void R3D_ScaleObject(float fx, float fy, float fz);
// A vertex at the origin gets u = v = 0.
void R3D_SphereMap();
// Face normals, then vertex normals gathered from each vertex's faces in
// face order.  A zero-area face and a vertex no face uses get (0, 0, 0).
// False, with the vertex normals unset, when memory for the gathering
// cannot be had; the caller ends the start-up.
bool R3D_ComputeNormals();
