// The triangle fillers, walked in pieces with one fill per span, against the
// first per-pixel versions: random and clipped triangles over the kit's
// texture, light map and shade table, the shadow filler at levels on both
// sides of its limits, and the kit's objects drawn face by face.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine3d/raster.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "kernel_fixture.h"
#include "reference/reference.h"
#include "shell/memory.h"

using kernels_test::FirstDifference;
using kernels_test::KitTest;

namespace {

// A small deterministic generator, so that a failure can be replayed.
struct Lcg {
  uint32_t state = 12345;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  int32_t In(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
  }
};

struct Triangle {
  int32_t x[3], y[3], u[3], v[3], s[3], t[3];
};

// Corners mostly on and around the frame, some far outside it, a few flat
// or with shared corners; attributes of any 32-bit value.
std::vector<Triangle> Triangles() {
  std::vector<Triangle> list;
  Lcg random;
  for (int n = 0; n < 600; ++n) {
    Triangle t;
    const int32_t reach = n % 10 == 0 ? 5000 : 400;
    for (int c = 0; c < 3; ++c) {
      t.x[c] = random.In(-reach + 160, reach + 160);
      t.y[c] = random.In(-reach + 100, reach + 100);
      t.u[c] = static_cast<int32_t>(random.Next());
      t.v[c] = static_cast<int32_t>(random.Next());
      t.s[c] = n % 3 == 0 ? static_cast<int32_t>(random.Next()) : random.In(0, 65535);
      t.t[c] = n % 3 == 0 ? static_cast<int32_t>(random.Next()) : random.In(0, 65535);
    }
    if (n % 17 == 0) t.y[1] = t.y[0];
    if (n % 19 == 0) t.y[2] = t.y[1];
    if (n % 23 == 0) t.x[1] = t.x[0], t.y[1] = t.y[0];
    list.push_back(t);
  }
  // The mask's rows beyond the picture: v >> 8 = 214 reads byte 0.
  list.push_back({{10, 300, 40}, {20, 40, 180}, {0, 65535, 30000}, {54784, 54784, 54784}, {}, {}});
  return list;
}

class RasterKernels : public KitTest {
 protected:
  std::vector<uint8_t> expected_ = std::vector<uint8_t>(kFrameBytes), actual_ = std::vector<uint8_t>(kFrameBytes);
  void Reset() {
    for (int i = 0; i < kFrameBytes; ++i) expected_[i] = actual_[i] = static_cast<uint8_t>(i * 13 + (i >> 7));
  }
};

TEST_F(RasterKernels, LitFillerMatchesOnRandomAndClippedTriangles) {
  const uint8_t* texture = texturePages[1].pixels;
  for (const Triangle& t : Triangles()) {
    Reset();
    ref::FillLitTriangle(t.x[0], t.y[0], t.u[0], t.v[0], t.s[0], t.t[0], t.x[1], t.y[1], t.u[1], t.v[1], t.s[1], t.t[1],
                         t.x[2], t.y[2], t.u[2], t.v[2], t.s[2], t.t[2], lightMap, texture, shadeTable,
                         expected_.data());
    R3D_FillLitTriangle(t.x[0], t.y[0], t.u[0], t.v[0], t.s[0], t.t[0], t.x[1], t.y[1], t.u[1], t.v[1], t.s[1], t.t[1],
                        t.x[2], t.y[2], t.u[2], t.v[2], t.s[2], t.t[2], lightMap, texture, actual_.data());
    ASSERT_EQ(FirstDifference(expected_.data(), actual_.data(), kFrameBytes), "")
        << "corners (" << t.x[0] << "," << t.y[0] << ") (" << t.x[1] << "," << t.y[1] << ") (" << t.x[2] << ","
        << t.y[2] << ")";
  }
}

// The mask picture is the kit's intro picture, 320 x 240, as the show passes it.
TEST_F(RasterKernels, MaskFillerMatchesOnRandomAndClippedTriangles) {
  for (const Triangle& t : Triangles()) {
    Reset();
    ref::FillMaskTriangle(t.x[0], t.y[0], t.u[0], t.v[0], t.x[1], t.y[1], t.u[1], t.v[1], t.x[2], t.y[2], t.u[2],
                          t.v[2], introPicture, expected_.data(), rowOffset, 320, 240, 7);
    R3D_FillMaskTriangle(t.x[0], t.y[0], t.u[0], t.v[0], t.x[1], t.y[1], t.u[1], t.v[1], t.x[2], t.y[2], t.u[2], t.v[2],
                         introPicture, actual_.data(), 320, 240, 7);
    ASSERT_EQ(FirstDifference(expected_.data(), actual_.data(), kFrameBytes), "")
        << "corners (" << t.x[0] << "," << t.y[0] << ") (" << t.x[1] << "," << t.y[1] << ") (" << t.x[2] << ","
        << t.y[2] << ")";
  }
}

// Old value minus k, limited to 160 .. 175: levels that give 160 or 175 for
// every pixel value (the show's 253 among them) and levels on both sides of
// the limits, including the ones where the difference wraps.
TEST_F(RasterKernels, ShadowFillerMatchesAtLevelsOnBothSidesOfItsLimits) {
  const std::vector<Triangle> triangles = Triangles();
  for (int32_t k : {253, 96, 95, 94, 80, 0, -79, -80, -81, -174, -175, -176, -1000, INT32_MIN, INT32_MIN + 200,
                    INT32_MAX, INT32_MAX - 100}) {
    for (size_t n = 0; n < triangles.size(); n += 5) {
      const Triangle& t = triangles[n];
      Reset();
      ref::FillShadowTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], k, expected_.data());
      R3D_FillShadowTriangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], k, actual_.data());
      ASSERT_EQ(FirstDifference(expected_.data(), actual_.data(), kFrameBytes), "") << "k " << k << ", triangle " << n;
    }
  }
}

// The kit's object of the later alternations (slot 2), projected with its
// shadow at a few angles and drawn as R3D_DrawObject draws it, against the
// same faces drawn with the first fillers.  It stands as near as the object
// scenes' sway brings it (100 units beyond the view's origin), where the
// kit's compact ring covers the most pixels.
TEST_F(RasterKernels, DrawObjectMatchesOnTheKitObject) {
  currentSlot = 2;
  textureIndex = 1;
  R3D_ResetPlane();
  objectOffset[0] = 30, objectOffset[1] = -20, objectOffset[2] = 100;
  lightPosition[0] = 200, lightPosition[1] = 300, lightPosition[2] = -1200;
  const MeshSlot& slot = meshSlots[2];
  for (int32_t turn : {0, 37, 90, 211}) {
    for (int32_t& angle : meshSlots[2].angle) angle = turn;
    R3D_UpdateLight();
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_SortFaces();
    R3D_ProjectShadow();
    R3D_Project();
    Reset();
    for (int32_t i = 0; i < slot.faceCount; ++i) {
      const Face& f = slot.faces[faceOrder[i]];
      const Vertex &a = shadowVertices[f.a], &b = shadowVertices[f.b], &c = shadowVertices[f.c];
      ref::FillShadowTriangle(a.screenX, a.screenY, b.screenX, b.screenY, c.screenX, c.screenY, 253, expected_.data());
    }
    for (int32_t i = 0; i < slot.faceCount; ++i) {
      const Face& f = slot.faces[faceOrder[i]];
      if (f.rnz >= 0) continue;
      const Vertex &a = slot.vertices[f.a], &b = slot.vertices[f.b], &c = slot.vertices[f.c];
      ref::FillLitTriangle(a.screenX, a.screenY, a.u, a.v, (a.rnx >> 1) + 32768, (a.rny >> 1) + 32768, b.screenX,
                           b.screenY, b.u, b.v, (b.rnx >> 1) + 32768, (b.rny >> 1) + 32768, c.screenX, c.screenY, c.u,
                           c.v, (c.rnx >> 1) + 32768, (c.rny >> 1) + 32768, lightMap, texturePages[1].pixels,
                           shadeTable, expected_.data());
    }
    int drawn = 0;
    for (int i = 0; i < kFrameBytes; ++i) drawn += expected_[i] != static_cast<uint8_t>(i * 13 + (i >> 7));
    EXPECT_GT(drawn, 600) << "turn " << turn << ": the object and its shadow should cover the frame's middle";
    R3D_DrawObject(actual_.data());
    EXPECT_EQ(FirstDifference(expected_.data(), actual_.data(), kFrameBytes), "") << "turn " << turn;
  }
}

}  // namespace
