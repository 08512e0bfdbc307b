// Rotation matrices, the transform, the light point, the shadow plane and
// the two projections.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "slot_fixture.h"

namespace {

// Tests run in slot 6 with no object offset. The light position and the plane keep what the
// previous test left, so a test that depends on them sets them itself.
class Transform : public ::testing::Test {
 protected:
  void SetUp() override {
    currentSlot = 6;
    objectOffset[0] = objectOffset[1] = objectOffset[2] = 0;
  }
  void TearDown() override {
    test3d::ClearSlot(6);
    // Slot 3 is used by the wire projection test; it is cleared here so that a failed check there
    // cannot leave a mesh behind.
    test3d::ClearSlot(3);
    currentSlot = 0;
    lightAngle[0] = lightAngle[1] = lightAngle[2] = 0;
    planeAngle = 0.0f;
  }
  // Follows currentSlot, so it refers to another slot once a test changes that.
  MeshSlot& slot() { return meshSlots[currentSlot]; }
};

TEST_F(Transform, BuildMatrixOfTheTableAngles) {
  // Matrix entries are 256 times the sines and cosines, cut toward zero: 256 * 0.7071 = 181.02
  // becomes 181 and 256 * 0.8660 = 221.7 becomes 221.
  struct Case {
    int32_t angle[3];
    int32_t matrix[3][3];
  } cases[] = {
      {{0, 0, 0}, {{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}},
      // cos 90 is not 0 in single precision, but 256 times it truncates to 0.
      {{0, 90, 0}, {{0, 0, -256}, {0, 256, 0}, {256, 0, 0}}},
      {{90, 0, 0}, {{256, 0, 0}, {0, 0, 256}, {0, -256, 0}}},
      {{0, 0, 90}, {{0, 256, 0}, {-256, 0, 0}, {0, 0, 256}}},
      {{0, 0, 45}, {{181, 181, 0}, {-181, 181, 0}, {0, 0, 256}}},
      {{360, -360, 720}, {{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}},
      // The objects turn with single-precision pi: cos 60 degrees comes out
      // just below 1/2 and truncates to 127 (with 3.141592654 it is 128).
      {{0, 0, 60}, {{127, 221, 0}, {-221, 127, 0}, {0, 0, 256}}},
  };
  test3d::InstallMesh(6, {}, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle[0] << " " << c.angle[1] << " " << c.angle[2]);
    for (int i = 0; i < 3; ++i) slot().angle[i] = c.angle[i];
    R3D_BuildMatrix();
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) EXPECT_EQ(slot().matrix[r][col], c.matrix[r][col]) << r << "," << col;
    }
  }
}

TEST_F(Transform, TransformShiftsBeforeRotating) {
  test3d::InstallMesh(6, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  Vertex* v = slot().vertices;
  // The coordinate loses its low 8 bits before the product: 65537 >> 8 = 256, times 256 is 65536.
  // Multiplying first and shifting afterwards would keep the 1.
  v[0].x = 65537;
  v[0].nz = 65536;
  v[1].x = -1;  // >> 8 rounds toward minus infinity
  v[2].z = -1;
  // Face normals go through the same matrix as the vertices.
  slot().faces[0].nz = -65536;
  R3D_BuildMatrix();
  R3D_TransformObject();
  EXPECT_EQ(v[0].rx, 65536);
  EXPECT_EQ(v[1].rx, -256);
  EXPECT_EQ(v[2].rz, -256);
  EXPECT_EQ(slot().faces[0].rnz, -65536);
  // (0 + 0 - 256) / 3 = -85, and -85 >> 16 = -1.
  EXPECT_EQ(slot().faces[0].depth, -1);

  // At 90 degrees about y the third row is {256, 0, 0}, so x turns into rz. The first row is {0,
  // 0, -256}, so nz turns into a negative rnx.
  slot().angle[1] = 90;
  R3D_BuildMatrix();
  R3D_TransformObject();
  EXPECT_EQ(v[0].rz, 65536);
  EXPECT_EQ(v[0].rnx, -65536);
}

// A face's depth is the sum of its corners' rz divided by 3 (toward zero),
// then shifted right by 16 (toward minus infinity).
TEST_F(Transform, DepthDividesTheCornerSumByThreeThenShifts) {
  struct Case {
    double z[3];  // units; with angle 0, rz = z
    int32_t depth;
  } cases[] = {
      {{3, 3, 3}, 3},      // 9 units / 3, not 9
      {{-1, -1, -2}, -2},  // -262144 / 3 = -87381, >> 16 = -2 (not -4 / 3 = -1)
      {{1, 1, 0}, 0},      // 131072 / 3 = 43690, >> 16 = 0
  };
  for (const Case& c : cases) {
    test3d::InstallMesh(6, {{0, 0, c.z[0]}, {0, 0, c.z[1]}, {0, 0, c.z[2]}}, {{0, 1, 2}});
    R3D_BuildMatrix();
    R3D_TransformObject();
    EXPECT_EQ(slot().faces[0].depth, c.depth) << c.z[0] << " " << c.z[1] << " " << c.z[2];
  }
}

// The column is x * 256 / w + 160, with w = z + offset + 256. The quotient is cut toward zero
// before 160 is added, so -256 / 300 counts as 0 and gives 160, not 159.
TEST_F(Transform, ProjectDividesTowardZero) {
  struct Case {
    int32_t offsetZ;
    double x, z;
    int32_t screenX;
  } cases[] = {
      {0, 10, 0, 170},         {44, -1, 0, 160},  // (-256) / 300 + 160
      {0, -300, 44, -96},                         // (-300 * 256) / 300 + 160
      {-256, 5, 0, 12345},                        // w = 0: left as it was
      {-300, 10, 0, 160 - 58},                    // w = -44: 2560 / -44 = -58
  };
  for (const Case& c : cases) {
    test3d::InstallMesh(6, {{c.x, 0, c.z}}, {});
    objectOffset[2] = c.offsetZ;
    R3D_BuildMatrix();
    R3D_TransformObject();
    // A marker, so that a vertex skipped for w = 0 can be told from one that was projected.
    slot().vertices[0].screenX = 12345;
    R3D_Project();
    EXPECT_EQ(slot().vertices[0].screenX, c.screenX) << c.x;
    // y is 0, so the row is 100 whatever w is, provided the vertex was projected.
    if (c.screenX != 12345) {
      EXPECT_EQ(slot().vertices[0].screenY, 100);
    }
  }
}

TEST_F(Transform, ResetPlaneAndShadowOnIt) {
  // The plane is the set of points where normal · p + offset = 0: -4 * z + 400 = 0, so z = 100.
  R3D_ResetPlane();
  EXPECT_EQ(planeNormal[0], 0.0f);
  EXPECT_EQ(planeNormal[1], 0.0f);
  EXPECT_EQ(planeNormal[2], -4.0f);
  EXPECT_EQ(planeOffset, 400.0f);

  test3d::InstallMesh(6, {{0, 0, 0}, {20, -10, 5}}, {});
  slot().vertices[1].u = 777;
  lightPosition[0] = 0.0f;
  lightPosition[1] = 0.0f;
  lightPosition[2] = -3000.0f;
  R3D_UpdateLight();
  R3D_BuildMatrix();
  R3D_TransformObject();
  R3D_ProjectShadow();
  // t = 12400 / 12000 rounded to single precision lands just short of z = 100.
  EXPECT_EQ(shadowVertices[0].z, 6553593);
  EXPECT_NEAR(shadowVertices[1].z / 65536.0, 100.0, 1e-3);
  // Similar triangles: the light is 3100 units from the plane and 3005 from the vertex in z, so x
  // grows from 20 to about 20.63.
  EXPECT_NEAR(shadowVertices[1].x / 65536.0, 20.0 * 3100 / 3005, 1e-3);
  EXPECT_EQ(shadowVertices[1].u, 777);
}

// The vertex has the same z as the light, so the ray between them runs parallel to the plane and
// never meets it. The division would be by zero; the shadow vertex must keep its earlier value.
TEST_F(Transform, ShadowOfALineAlongThePlaneStaysPut) {
  R3D_ResetPlane();
  test3d::InstallMesh(6, {{10, 0, -3000}}, {});
  lightPosition[0] = 0.0f;
  lightPosition[1] = 0.0f;
  lightPosition[2] = -3000.0f;
  R3D_UpdateLight();
  R3D_BuildMatrix();
  R3D_TransformObject();
  shadowVertices[0].x = 4242;
  R3D_ProjectShadow();
  EXPECT_EQ(shadowVertices[0].x, 4242);
}

TEST_F(Transform, TiltedPlaneHoldsEveryShadowPoint) {
  for (float angle : {0.0f, 30.0f, -50.0f, 90.0f}) {
    SCOPED_TRACE(angle);
    planeAngle = angle;
    // The rotation reads planeAngle and has to precede the update, which derives the normal and
    // offset from the turned points.
    R3D_RotatePlane();
    R3D_UpdatePlane();
    // At 0 degrees the formulas below give the reset plane's normal, (0, 0, -4); at 90 degrees
    // they give 204 for x and -200 for z.
    double t = angle * 3.141592654 / 180.0;
    // Q2 swings about the y axis; E1 = (0, 2, 0), so N = 2 (E2z, 0, -E2x).
    EXPECT_NEAR(planeNormal[0], 2 * (2 * std::sin(t) - 100 * std::cos(t) + 100), 1e-3);
    EXPECT_NEAR(planeNormal[2], -2 * (2 * std::cos(t) + 100 * std::sin(t)), 1e-3);
    test3d::InstallMesh(6, {{30, 20, 10}, {-25, 5, -40}}, {});
    lightPosition[0] = 100.0f;
    lightPosition[1] = 400.0f;
    lightPosition[2] = 1000.0f;
    R3D_UpdateLight();
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_ProjectShadow();
    for (int i = 0; i < 2; ++i) {
      double dot = planeNormal[0] * (shadowVertices[i].x / 65536.0) + planeNormal[1] * (shadowVertices[i].y / 65536.0) +
                   planeNormal[2] * (shadowVertices[i].z / 65536.0);
      // The tolerance grows with the offset, since the terms of the dot product grow with the
      // plane's numbers; the added 1 covers an offset near zero.
      EXPECT_NEAR(dot, -planeOffset, 0.05 * std::fabs(planeOffset) + 1.0);
    }
  }
}

// The position is cut to whole units toward zero before it is turned: 500.7 becomes 500 and
// -3000.2 becomes -3000. A quarter turn about z then takes x = 500 to y = -500, and one about x
// takes y = 100 to z = -100.
TEST_F(Transform, UpdateLightRotatesWholeUnits) {
  struct Case {
    float position[3];
    int32_t angle[3];
    float point[3];
  } cases[] = {
      {{500.7f, 0.9f, -3000.2f}, {0, 0, 0}, {500, 0, -3000}},
      {{500, 0, -3000}, {0, 0, 90}, {0, -500, -3000}},
      {{0, 100, 0}, {90, 0, 0}, {0, 0, -100}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      lightPosition[i] = c.position[i];
      lightAngle[i] = c.angle[i];
    }
    R3D_UpdateLight();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lightPoint[i], c.point[i]) << i;
  }
}

TEST_F(Transform, ProjectWirePlacesAboutTheSlotsCentre) {
  // Must precede the matrix and transform calls, which work on the current slot.
  currentSlot = 3;
  test3d::InstallMesh(3, {{64, 0, 0}, {0, -64, 0}}, {});
  wireDepth[0] = 0;
  R3D_BuildMatrix();
  R3D_TransformObject();
  // The slot's centre is (190, 123), and 64 units come to about 7.97 pixels. The centre is added
  // before the cut to an integer: 123 - 7.97 = 115.03 gives 115, whereas cutting the 7.97 first
  // would give 116.
  R3D_ProjectWire();
  EXPECT_EQ(slot().vertices[0].screenX, 197);  // trunc(197.968...)
  EXPECT_EQ(slot().vertices[0].screenY, 123);
  EXPECT_EQ(slot().vertices[1].screenX, 190);
  EXPECT_EQ(slot().vertices[1].screenY, 115);  // trunc(115.03...)
}

}  // namespace
