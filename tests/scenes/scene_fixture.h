// Shared set-up of the scene tests: the memory plan reserved once per test
// program, the computed tables, and small synthetic meshes held in static
// arrays and put into a slot for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine3d/mesh.h"
#include "shell/memory.h"

namespace scenes_test {

inline void ReserveOnce() {
  static const bool reserved = [] {
    DEMO_AllocateBuffers();
    DEMO_FillRowOffset();
    DEMO_ComputeTables();
    return true;
  }();
  (void)reserved;
}

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ReserveOnce(); }
};

inline int Row(int index) { return index / 320; }

// Puts caller-owned vertices and faces into a slot for the lifetime of the
// object and empties the slot again afterwards.
class SlotMesh {
 public:
  SlotMesh(int slot, Vertex* vertices, int vertexCount, Face* faces, int faceCount) : slot_(slot) {
    MeshSlot& s = meshSlots[slot];
    s.vertices = vertices;
    s.vertexCount = vertexCount;
    s.faces = faces;
    s.faceCount = faceCount;
  }
  ~SlotMesh() { std::memset(&meshSlots[slot_], 0, sizeof(MeshSlot)); }
  SlotMesh(const SlotMesh&) = delete;
  SlotMesh& operator=(const SlotMesh&) = delete;

 private:
  int slot_;
};

inline Vertex MakeVertex(int32_t xUnits, int32_t yUnits, int32_t zUnits) {
  Vertex v{};
  v.x = xUnits * 65536;
  v.y = yUnits * 65536;
  v.z = zUnits * 65536;
  v.nz = -65536;
  return v;
}

}  // namespace scenes_test
