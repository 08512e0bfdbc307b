// The kit's six meshes: the same bytes on every run, and each loads into
// its slot, prepares as at start-up, faces outward, fits its slot's limits
// and its scene's size, and flags outline edges only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine3d/mesh.h"
#include "gfx/pcx.h"
#include "platform/files.h"
#include "shell/manifest.h"
#include "support/test_support.h"
#include "tools/datakit/kit.h"

namespace {

// The bounds are whole units, while the vertices hold 65536 to the unit, so the tests divide
// before comparing.
struct KitMesh {
  int slot;
  double minRadius, maxRadius;  // units, after preparation
};

// The solid objects of slots 1 and 2 stay within 22 units of their middle:
// the object scenes sway them so close to the black bands that every unit
// more cuts more frames, and object scene 2 and the zooms keep them whole
// only up to about that reach.
const KitMesh kMeshes[] = {
    {0, 40, 60}, {1, 16, 22}, {2, 16, 22}, {3, 150, 225}, {4, 150, 225}, {5, 150, 205},
};

// The show's manifest entry for a slot: its file and its preparation.
const MeshAsset& AssetOf(const KitMesh& m) {
  for (const MeshAsset& asset : kMeshAssets)
    if (asset.slot == m.slot) return asset;
  // A reference must be returned and there is no entry to stand in, so a slot absent from the
  // manifest ends the test here.
  throw std::logic_error("no mesh of the manifest goes to slot " + std::to_string(m.slot));
}

std::string HostName(const KitMesh& m) { return FIL_HostName(AssetOf(m).storedName); }

class KitMeshes : public ::testing::Test {
 protected:
  // The meshes are written once and shared by the whole suite, so no test may change the files in
  // dir_.
  static void SetUpTestSuite() {
    dir_ = new test::ScratchDir();
    ASSERT_TRUE(KIT_WriteMeshes(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    // The manifest's names are relative, so the loader finds the files only with the scratch
    // directory as the current one.
    std::filesystem::current_path(dir_->path());
  }
  void TearDown() override {
    for (const KitMesh& m : kMeshes) {
      currentSlot = m.slot;
      // R3D_FreeMesh takes no slot and works on currentSlot, so that is set first. The slot is
      // cleared only afterwards, or the free would no longer see what the slot held.
      R3D_FreeMesh();
      meshSlots[m.slot] = MeshSlot{};
    }
    currentSlot = 0;
    std::filesystem::current_path(saved_);
  }
  static const MeshSlot& Load(const KitMesh& m) {
    const MeshAsset& asset = AssetOf(m);
    // The loader fills whichever slot is current. A failed load or preparation is reported but the
    // slot is still returned, so callers must cope with an empty mesh.
    currentSlot = m.slot;
    EXPECT_TRUE(R3D_LoadAsc(asset.storedName, asset.projected)) << asset.storedName;
    EXPECT_TRUE(DEMO_PrepareMesh(asset)) << asset.storedName;
    return meshSlots[m.slot];
  }
  static test::ScratchDir* dir_;
  std::filesystem::path saved_;
};

test::ScratchDir* KitMeshes::dir_ = nullptr;

TEST_F(KitMeshes, SameBytesOnEveryRun) {
  test::ScratchDir again;
  ASSERT_TRUE(KIT_WriteMeshes(again.path()));
  for (const KitMesh& m : kMeshes) {
    std::vector<uint8_t> first = test::ReadFile(dir_->file(HostName(m)));
    // Two empty reads would compare equal and hide a missing mesh.
    EXPECT_FALSE(first.empty()) << HostName(m);
    EXPECT_EQ(first, test::ReadFile(again.file(HostName(m)))) << HostName(m);
  }
  std::string column = test::ReadText(dir_->file("data/indiobj1.asc"));
  EXPECT_NE(column.find("Mapped Vertex list:"), std::string::npos);
}

TEST_F(KitMeshes, LoadFaceOutwardAndFitTheirScenes) {
  for (const KitMesh& m : kMeshes) {
    SCOPED_TRACE(HostName(m));
    const MeshSlot& s = Load(m);
    ASSERT_GT(s.faceCount, 50);
    if (m.slot <= 2) {
      EXPECT_LE(s.vertexCount, kMaxProjected);
      EXPECT_LE(s.faceCount, kMaxProjected);
    }
    double radius = 0;
    for (int i = 0; i < s.vertexCount; ++i) {
      const Vertex& v = s.vertices[i];
      // The distance is from the origin, not half the extent. Squaring is done in double: 50 units
      // are stored as 3276800, whose square overflows 32 bits.
      radius = std::max(radius, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) / 65536.0);
    }
    EXPECT_GE(radius, m.minRadius);
    EXPECT_LE(radius, m.maxRadius);

    // Consistent winding: no directed edge twice.  Then a positive signed
    // volume means the whole surface faces out.
    std::map<std::pair<int, int>, int> directed;
    double volume = 0;
    int outwardFaces = 0;
    for (int f = 0; f < s.faceCount; ++f) {
      const Face& face = s.faces[f];
      const int corners[3] = {face.a, face.b, face.c};
      for (int e = 0; e < 3; ++e) {
        std::pair<int, int> edge{corners[e], corners[(e + 1) % 3]};
        // Neighbours walk a shared edge in opposite directions: if one face has 1 to 2, the other
        // has 2 to 1. A flipped face repeats a direction and brings its count to 2.
        EXPECT_EQ(++directed[edge], 1) << f;
      }
      const Vertex& a = s.vertices[face.a];
      const Vertex& b = s.vertices[face.b];
      const Vertex& c = s.vertices[face.c];
      double centroid[3] = {(double(a.x) + b.x + c.x) / 3, (double(a.y) + b.y + c.y) / 3,
                            (double(a.z) + b.z + c.z) / 3};
      // Only the sign matters, so the normal's scale does not. On a shape that is not convex a
      // correct face may still point towards the origin, hence the looser majority check below.
      double dot = face.nx * centroid[0] + face.ny * centroid[1] + face.nz * centroid[2];
      outwardFaces += dot > 0;
      double bx = b.x - double(a.x), by = b.y - double(a.y), bz = b.z - double(a.z);
      double cx = c.x - double(a.x), cy = c.y - double(a.y), cz = c.z - double(a.z);
      // Each term is six times the signed volume of the tetrahedron from the origin to the face;
      // the sum is positive when the winding faces out.
      volume += a.x * (by * cz - bz * cy) + a.y * (bz * cx - bx * cz) + a.z * (bx * cy - by * cx);
    }
    EXPECT_GT(volume, 0);
    EXPECT_GT(outwardFaces, s.faceCount / 2);
    if (m.slot == 0) {
      EXPECT_EQ(outwardFaces, s.faceCount);  // a sphere: every face
    }
  }
}

// The ball's shadow is masked by the title picture at the ball's mapping
// coordinates (read as the mask filler reads them: 320 x 240, bits 8..15),
// and the subtracting blur deepens the relief with the mask's density. The
// mapping lays the title's halftone medallion over the shadow: sparse on the
// side that faces the light (the upper left of the ball as the viewer sees
// it), dense on the far side, so the relief is a shaded round ball rather
// than a flat disc, and filled enough to read as one.
TEST_F(KitMeshes, BallReliefIsShadedFromItsLitSideToItsFarSide) {
  ASSERT_TRUE(KIT_WritePictures(dir_->path()));
  std::vector<uint8_t> title(76800, 0), palette(768);
  int32_t width = 0, height = 0;
  ASSERT_EQ(PCX_Load("data\\start2.pcx", title.data(), palette.data(), &width, &height, title.size()), 1);
  const MeshSlot& s = Load(kMeshes[0]);
  int filled[2] = {}, samples[2] = {};  // the lit side, the far side
  for (int f = 0; f < s.faceCount; ++f) {
    const Vertex& a = s.vertices[s.faces[f].a];
    const Vertex& b = s.vertices[s.faces[f].b];
    const Vertex& c = s.vertices[s.faces[f].c];
    for (int i = 0; i <= 6; ++i)
      for (int j = 0; i + j <= 6; ++j) {
        double wa = i / 6.0, wb = j / 6.0, wc = 1 - wa - wb;
        double x = wa * a.x + wb * b.x + wc * c.x, y = wa * a.y + wb * b.y + wc * c.y;
        double r = std::sqrt(x * x + y * y) / 65536;
        if (r < 15 || r > 40) continue;  // the rim is solid on both sides
        int side = x + y > 0;            // screen y grows downward
        int32_t u = static_cast<int32_t>(wa * a.u + wb * b.u + wc * c.u);
        int32_t v = static_cast<int32_t>(wa * a.v + wb * b.v + wc * c.v);
        int32_t p = (((u >> 8) * 320) >> 8) + (((v >> 8) * 240) >> 8) * 320;
        if (p < 0 || p > 63999) p = 0;
        filled[side] += title[p] != 0;
        ++samples[side];
      }
  }
  ASSERT_GT(samples[0], 0);
  ASSERT_GT(samples[1], 0);
  double lit = static_cast<double>(filled[0]) / samples[0], far = static_cast<double>(filled[1]) / samples[1];
  EXPECT_LT(lit, 0.4) << "lit side, far side " << far;
  EXPECT_GT(far, 0.55) << "far side, lit side " << lit;
  EXPECT_GT(far - lit, 0.3);
}

// The object scenes sway their solid object as near as 100 units in front
// of the projection's 256 and carry its middle close to the black bands, so
// each solid object is kept small: at its nearest, turned any way, it is no
// taller on the screen than half the 160 rows between the bands.
TEST_F(KitMeshes, SolidObjectsAreSmallEnoughForTheSway) {
  for (const KitMesh& m : kMeshes) {
    if (m.slot != 1 && m.slot != 2) continue;
    SCOPED_TRACE(HostName(m));
    const MeshSlot& s = Load(m);
    double radius = 0;
    for (int i = 0; i < s.vertexCount; ++i) {
      const Vertex& v = s.vertices[i];
      radius = std::max(radius, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) / 65536.0);
    }
    double tallest = 2 * radius * 256 / (100 + 256 - radius);
    EXPECT_LE(tallest, 80) << "radius " << radius << " units";
  }
}

TEST_F(KitMeshes, WireframesFlagOutlinesButNotDiagonals) {
  for (const KitMesh& m : kMeshes) {
    if (m.slot < 3) continue;
    SCOPED_TRACE(HostName(m));
    const MeshSlot& s = Load(m);
    std::map<std::pair<int, int>, std::vector<std::pair<int, bool>>> edges;
    int flagged = 0;
    for (int f = 0; f < s.faceCount; ++f) {
      const Face& face = s.faces[f];
      const int corners[3] = {face.a, face.b, face.c};
      const uint8_t flags[3] = {face.edgeAB, face.edgeBC, face.edgeCA};
      for (int e = 0; e < 3; ++e) {
        int p = corners[e], q = corners[(e + 1) % 3];
        // Ordering the two corners brings both directions of an edge under one key, so its two
        // faces meet in one entry.
        edges[{std::min(p, q), std::max(p, q)}].push_back({f, flags[e] != 0});
        flagged += flags[e] != 0;
      }
    }
    int diagonals = 0;
    for (const auto& [key, users] : edges) {
      if (users.size() != 2) continue;
      const Face& f0 = s.faces[users[0].first];
      const Face& f1 = s.faces[users[1].first];
      // Two faces with nearly equal normals are halves of one flat polygon, and the edge between
      // them is a diagonal.
      bool coplanar = std::abs(f0.nx - f1.nx) < 64 && std::abs(f0.ny - f1.ny) < 64 && std::abs(f0.nz - f1.nz) < 64;
      if (!coplanar) continue;
      ++diagonals;
      EXPECT_FALSE(users[0].second || users[1].second) << key.first << "-" << key.second;
    }
    // Without enough diagonals the loop above would pass having checked nothing. The flagged count
    // takes an edge once for each face that flags it.
    EXPECT_GT(diagonals, 10);
    EXPECT_GT(flagged, s.faceCount);
  }
}

}  // namespace
