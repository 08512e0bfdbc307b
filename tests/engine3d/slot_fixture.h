// Test helpers for the engine: installing a mesh built in code into a slot
// (arrays from malloc, as the slot owns them), emptying it again, and a
// frame hash for stored-result comparisons.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine3d/mesh.h"

namespace test3d {

inline void ClearSlot(int slot) {
  std::free(meshSlots[slot].vertices);
  std::free(meshSlots[slot].faces);
  meshSlots[slot] = MeshSlot{};
}

// Positions in whole units; corners a, b, c per face with all edges flagged.
inline void InstallMesh(int slot, const std::vector<std::vector<double>>& positions,
                        const std::vector<std::vector<int32_t>>& corners) {
  ClearSlot(slot);
  MeshSlot& s = meshSlots[slot];
  s.vertexCount = static_cast<int32_t>(positions.size());
  s.faceCount = static_cast<int32_t>(corners.size());
  s.vertices = static_cast<Vertex*>(std::calloc(positions.size() + 1, sizeof(Vertex)));
  s.faces = static_cast<Face*>(std::calloc(corners.size() + 1, sizeof(Face)));
  for (size_t i = 0; i < positions.size(); ++i) {
    s.vertices[i].x = static_cast<int32_t>(positions[i][0] * 65536.0);
    s.vertices[i].y = static_cast<int32_t>(positions[i][1] * 65536.0);
    s.vertices[i].z = static_cast<int32_t>(positions[i][2] * 65536.0);
  }
  for (size_t f = 0; f < corners.size(); ++f) {
    s.faces[f].a = corners[f][0];
    s.faces[f].b = corners[f][1];
    s.faces[f].c = corners[f][2];
    s.faces[f].edgeAB = s.faces[f].edgeBC = s.faces[f].edgeCA = 1;
  }
}

// FNV-1a over a byte range.
inline uint32_t Hash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace test3d
