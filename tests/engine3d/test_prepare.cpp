// Object preparation: centring, scaling, spherical mapping and normals,
// including the single-precision running sums and the linear gathering of
// vertex normals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/mesh.h"
#include "slot_fixture.h"

namespace {

class Prepare : public ::testing::Test {
 protected:
  void SetUp() override { currentSlot = 6; }
  void TearDown() override {
    test3d::ClearSlot(6);
    currentSlot = 0;
  }
  Vertex* v() { return meshSlots[6].vertices; }
  Face* f() { return meshSlots[6].faces; }
  void SetX(std::initializer_list<int32_t> xs) {
    std::vector<std::vector<double>> positions;
    for (size_t i = 0; i < xs.size(); ++i) positions.push_back({0, 0, 0});
    test3d::InstallMesh(6, positions, {});
    int i = 0;
    for (int32_t x : xs) v()[i++].x = x;
  }
};

TEST_F(Prepare, CentreOnMeanUsesSingleRunningSums) {
  struct Case {
    std::initializer_list<int32_t> xs;
    int32_t first, second;
  } cases[] = {
      {{0, 3 * 65536}, -98304, 98304},
      // 2^24 + 1 rounds back to 2^24, so the mean is 2^24 / 3 = 5592405.5,
      // not 5592406 as an exact sum would give.
      {{16777216, 1, 1}, 11184810, -5592404},
      // The coordinate is added exactly, then the sum rounded: 1 + 33554434
      // rounds to 33554436 (not 33554432, as rounding 33554434 first would give).
      {{1, 33554434}, -16777217, 16777216},
      // Only the sums and the mean are single precision: x - mean is exact,
      // so 3276800 - 0.05 truncates to 3276799, not to 3276800.
      {{3276800, -3276800, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3276799, -3276800},
  };
  for (const Case& c : cases) {
    SetX(c.xs);
    R3D_CentreOnMean();
    EXPECT_EQ(v()[0].x, c.first);
    EXPECT_EQ(v()[1].x, c.second);
  }
}

TEST_F(Prepare, CentreOnBoundsStartsTheBoxAtAThousandUnits) {
  struct Case {
    std::initializer_list<int32_t> xs;
    int32_t first;  // x of vertex 0 afterwards
  } cases[] = {
      {{0, 3}, -1},   // centre 0 + 3 / 2 = 1
      {{-7, 4}, -5},  // centre -7 + 11 / 2 = -2
      // All beyond 1000 units: the minimum stays at 65536000.
      {{70000000, 80000000}, 70000000 - (65536000 + (80000000 - 65536000) / 2)},
      {{-70000000, -80000000}, -70000000 + (65536000 + (80000000 - 65536000) / 2)},
      // Centre 1; x - centre is exact where x itself has no single-precision form.
      {{16777217, -16777215}, 16777216},
      // A box wider than 32 bits: maximum - minimum wraps, centre -1075707904,
      // and the far vertex's difference saturates.
      {{2147483647, -3932160}, 2147483647},
  };
  for (const Case& c : cases) {
    SetX(c.xs);
    R3D_CentreOnBounds();
    EXPECT_EQ(v()[0].x, c.first);
  }
}

TEST_F(Prepare, ScaleTruncatesTowardZero) {
  SetX({-3, 3, 1000001});
  R3D_ScaleObject(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(v()[0].x, -1);
  EXPECT_EQ(v()[1].x, 1);
  EXPECT_EQ(v()[2].x, 500000);
}

// The product is exact: 16777217 has no single-precision form, and
// rounding it first would give 50331648.
TEST_F(Prepare, ScaleMultipliesTheCoordinateExactly) {
  SetX({16777217});
  R3D_ScaleObject(3.0f, 3.0f, 3.0f);
  EXPECT_EQ(v()[0].x, 50331651);
}

TEST_F(Prepare, SphereMapOfTheAxes) {
  struct Case {
    double x, y, z;
    int32_t u, v;
  } cases[] = {
      {0, 5, 0, -32768, 65536},  {0, -5, 0, -32768, 0}, {5, 0, 0, -16384, 32768},
      {-5, 0, 0, -49151, 32768}, {0, 0, 0, 0, 0},       {0, 0, 5, -32768, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    test3d::InstallMesh(6, {{c.x, c.y, c.z}}, {});
    R3D_SphereMap();
    EXPECT_EQ(v()[0].u, c.u);
    EXPECT_EQ(v()[0].v, c.v);
  }
}

// Off the axes: r and V rounded to single precision, g clamped to -1 .. 1
// where its rounding lands past it (without the clamp arcsin has no value),
// and the back half mirroring the front.  The values are the formula's,
// worked out step by step in single precision apart from the program.
TEST_F(Prepare, SphereMapFollowsItsFormulaAndClampsG) {
  struct Case {
    const char* what;
    int32_t x, y, z;
    int32_t u, v;
  } cases[] = {
      {"general point", 196608, -131072, 327680, -27131, 25875},
      {"its mirror behind", 196608, -131072, -327680, -27131, 25875},
      {"g rounds to 1.0000001", 114688, 163840, 0, -16384, 52795},
      {"g rounds to -1.0000001", -114688, 163840, 0, -49151, 52795},
      {"g just below 1", 327680, -458752, 0, -16387, 12938},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test3d::InstallMesh(6, {{0, 0, 0}}, {});
    v()[0].x = c.x, v()[0].y = c.y, v()[0].z = c.z;
    R3D_SphereMap();
    EXPECT_EQ(v()[0].u, c.u);
    EXPECT_EQ(v()[0].v, c.v);
  }
}

TEST_F(Prepare, NormalsOfATriangleAndOfDegenerateCases) {
  // Vertex 3 is unused; face 1 has no area.
  test3d::InstallMesh(6, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 4, 4}}, {{0, 1, 2}, {0, 0, 1}});
  R3D_ComputeNormals();
  EXPECT_EQ(f()[0].nx, 0);
  EXPECT_EQ(f()[0].ny, 0);
  EXPECT_EQ(f()[0].nz, 65536);
  EXPECT_EQ(f()[1].nx, 0);
  EXPECT_EQ(f()[1].nz, 0);
  // Vertex 0 and 1 also get face 1's zero normal, which changes no sum.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v()[i].nz, 65536) << i;
  EXPECT_EQ(v()[3].nx, 0);
  EXPECT_EQ(v()[3].ny, 0);
  EXPECT_EQ(v()[3].nz, 0);
}

TEST_F(Prepare, WindingFixesTheNormalsDirection) {
  test3d::InstallMesh(6, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}});
  R3D_ComputeNormals();
  EXPECT_EQ(f()[0].nz, -65536);
}

// The vertex normals as every vertex testing every corner of every face.
static void QuadraticVertexNormals(const MeshSlot& s, std::vector<int32_t>& out) {
  for (int32_t i = 0; i < s.vertexCount; ++i) {
    float sum[3] = {0, 0, 0};
    int32_t k = 0;
    for (int32_t j = 0; j < s.faceCount; ++j) {
      const Face& face = s.faces[j];
      for (int32_t corner : {face.a, face.b, face.c}) {
        if (corner != i) continue;
        sum[0] += face.nx * (1.0f / 65536.0f);
        sum[1] += face.ny * (1.0f / 65536.0f);
        sum[2] += face.nz * (1.0f / 65536.0f);
        ++k;
      }
    }
    if (k > 0) {
      for (float& c : sum) c /= static_cast<float>(k);
    }
    float length =
        static_cast<float>(std::sqrt(double(sum[0]) * sum[0] + double(sum[1]) * sum[1] + double(sum[2]) * sum[2]));
    for (float c : sum) out.push_back(length == 0.0f ? 0 : static_cast<int32_t>(double(c) * 65536.0 / length));
  }
}

TEST_F(Prepare, LinearVertexNormalsMatchTheQuadraticMethod) {
  // A ragged mesh: shared corners, faces that name a vertex twice, and
  // unused vertices, with positions from a small generator.
  std::vector<std::vector<double>> positions;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (int i = 0; i < 60; ++i) positions.push_back({next() / 997.0 - 30, next() / 1009.0 - 30, next() / 991.0 - 30});
  std::vector<std::vector<int32_t>> corners;
  for (int j = 0; j < 300; ++j) {
    int32_t a = next() % 50, b = next() % 50, c = next() % 50;
    if (j % 17 == 0) b = a;
    corners.push_back({a, b, c});
  }
  test3d::InstallMesh(6, positions, corners);
  R3D_ComputeNormals();
  std::vector<int32_t> expected, actual;
  QuadraticVertexNormals(meshSlots[6], expected);
  for (int i = 0; i < 60; ++i) {
    actual.push_back(v()[i].nx);
    actual.push_back(v()[i].ny);
    actual.push_back(v()[i].nz);
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
