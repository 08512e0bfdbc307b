// The three triangle fillers (coverage, spans, clipping, pixel rules) and
// the two draw loops over the current slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "engine3d/raster.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "slot_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;
using Frame = std::vector<uint8_t>;

// Inputs for the fillers, built from formulas so that runs repeat exactly. Shade entries lie in
// 1..250 and are never 0, so a pixel written by the lit filler differs from a cleared frame. Light
// levels lie in 0..63, so level * 4 is at most 252 and stays inside one 256-byte row of the shade
// table.
struct Tables {
  std::vector<uint8_t> lightMap = std::vector<uint8_t>(65536);
  std::vector<uint8_t> shade = std::vector<uint8_t>(65536);
  std::vector<TexturePage> pages = std::vector<TexturePage>(2);
  std::vector<uint8_t> mask = std::vector<uint8_t>(76800);
  std::vector<int32_t> rowOffset = std::vector<int32_t>(200);
  Tables() {
    for (int i = 0; i < 65536; ++i) {
      lightMap[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 3) % 64);
      shade[i] = static_cast<uint8_t>(1 + (i * 13 + (i >> 8)) % 250);
      pages[0].pixels[i] = static_cast<uint8_t>((i ^ (i >> 8)) * 5);
      pages[1].pixels[i] = static_cast<uint8_t>(i >> 9);
    }
    // Runs of seven zero bytes and fourteen ones: i = 0..6 gives 0, i = 7..20 gives 1. The holes
    // make the mask's sampling visible in the drawn picture.
    for (int i = 0; i < 76800; ++i) mask[i] = static_cast<uint8_t>((i / 7) % 3 != 0);
    for (int y = 0; y < 200; ++y) rowOffset[y] = 320 * y;
  }
  // Binding hands over raw pointers into these vectors, so the object must outlive any drawing
  // that follows.
  void Bind() { R3D_BindSources({lightMap.data(), shade.data(), pages.data(), mask.data(), rowOffset.data()}); }
};

// The tables are static, so they are built once and the bound pointers stay valid until the
// program ends. Every call binds them again, which replaces any sources another test has bound. A
// test that wants its own sources must therefore bind them after calling this.
Tables& Sources() {
  static Tables tables;
  tables.Bind();
  return tables;
}

// Tests of coverage alone give just x and y; the default u and v still vary across the triangle.
struct Tri {
  int32_t x[3], y[3];
  int32_t u[3] = {0, 30000, 9000}, v[3] = {0, 12000, 40000};
};

enum class Filler { Lit, Mask, Shadow };
const Filler kFillers[] = {Filler::Lit, Filler::Mask, Filler::Shadow};

// Draws t with its corners passed in the order p0, p1, p2. A corner's position and attributes move
// together, so a permutation changes the argument order but not the triangle. The lit filler gets
// v and u, swapped, as its light map coordinates, so these vary over the triangle as well.
void Fill(Filler filler, const Tri& t, int p0, int p1, int p2, uint8_t* frame) {
  Tables& s = Sources();
  const int p[3] = {p0, p1, p2};
  auto c = [&](int i) { return p[i]; };
  switch (filler) {
    case Filler::Lit:
      R3D_FillLitTriangle(t.x[c(0)], t.y[c(0)], t.u[c(0)], t.v[c(0)], t.v[c(0)], t.u[c(0)], t.x[c(1)], t.y[c(1)],
                          t.u[c(1)], t.v[c(1)], t.v[c(1)], t.u[c(1)], t.x[c(2)], t.y[c(2)], t.u[c(2)], t.v[c(2)],
                          t.v[c(2)], t.u[c(2)], s.lightMap.data(), s.pages[0].pixels, frame);
      break;
    case Filler::Mask: {
      // With a picture of ones no pixel is masked out, so what appears is the triangle's full
      // coverage.
      std::vector<uint8_t> solid(76800, 1);
      R3D_FillMaskTriangle(t.x[c(0)], t.y[c(0)], t.u[c(0)], t.v[c(0)], t.x[c(1)], t.y[c(1)], t.u[c(1)], t.v[c(1)],
                           t.x[c(2)], t.y[c(2)], t.u[c(2)], t.v[c(2)], solid.data(), frame, 320, 240, 9);
      break;
    }
    case Filler::Shadow:
      // On a cleared frame the value 253 gives 160, which is not zero, so Covered can see the
      // shadow.
      R3D_FillShadowTriangle(t.x[c(0)], t.y[c(0)], t.x[c(1)], t.y[c(1)], t.x[c(2)], t.y[c(2)], 253, frame);
      break;
  }
}

// Takes zero as "not drawn". This holds only for a frame that started at zero and a filler that
// writes nonzero values, which is why the shade table avoids 0 and the mask value in Fill is 9.
Pixels Covered(const Frame& frame) {
  Pixels pixels;
  for (int i = 0; i < 64000; ++i) {
    if (frame[i] != 0) pixels.insert({i % 320, i / 320});
  }
  return pixels;
}

Pixels Cover(Filler filler, const Tri& t, int p0 = 0, int p1 = 1, int p2 = 2) {
  Frame frame(64000, 0);
  Fill(filler, t, p0, p1, p2, frame.data());
  return Covered(frame);
}

// The first triangle has all corners on row 40, the second collapses to one point. With no height
// there is no span, even for the shadow filler, which does draw spans with equal ends.
TEST(R3D_Fillers, FlatTriangleDrawsNothing) {
  for (Filler filler : kFillers) {
    EXPECT_TRUE(Cover(filler, Tri{{5, 50, 90}, {40, 40, 40}}).empty());
    EXPECT_TRUE(Cover(filler, Tri{{5, 5, 5}, {10, 10, 10}}).empty());
  }
}

TEST(R3D_Fillers, RightTriangleRowsAndLastRow) {
  // (0, 0), (10, 0), (0, 10): row y spans 0 .. 10 - y; the shadow filler
  // also draws row 10, one pixel whose ends are equal.
  Tri t{{0, 10, 0}, {0, 0, 10}};
  // Row 0 covers x = 0..10 and row 9 covers x = 0..1. Both ends of a span belong to it.
  Pixels rows;
  for (int y = 0; y <= 9; ++y) {
    for (int x = 0; x <= 10 - y; ++x) rows.insert({x, y});
  }
  EXPECT_EQ(Cover(Filler::Lit, t), rows);
  EXPECT_EQ(Cover(Filler::Mask, t), rows);
  rows.insert({0, 10});
  EXPECT_EQ(Cover(Filler::Shadow, t), rows);
}

// The right triangle mirrored, (10, 0), (0, 0), (10, 10): not the mirror of
// its coverage.  The lit and mask fillers step an edge by 65536 / dy x dx,
// here 65530 a row, short of a pixel, and a span begins at the floor of the
// edge, so row y begins at y - 1; the shadow filler's (dx << 16) / dy is a
// whole pixel, so its row y begins at y, down to one pixel in row 10.
TEST(R3D_Fillers, EdgesStepByTheirRuleAndSpansBeginAtTheFloor) {
  Tri t{{10, 0, 10}, {0, 0, 10}};
  Pixels stepped, exact;
  for (int y = 0; y <= 9; ++y) {
    for (int x = std::max(y - 1, 0); x <= 10; ++x) stepped.insert({x, y});
  }
  for (int y = 0; y <= 10; ++y) {
    for (int x = y; x <= 10; ++x) exact.insert({x, y});
  }
  EXPECT_EQ(Cover(Filler::Lit, t), stepped);
  EXPECT_EQ(Cover(Filler::Mask, t), stepped);
  EXPECT_EQ(Cover(Filler::Shadow, t), exact);
}

TEST(R3D_Fillers, SpanWithEqualEndsIsOnlyDrawnByTheShadowFiller) {
  // A sliver one pixel wide: every span's ends fall on the same pixel.
  Tri t{{40, 40, 40}, {10, 20, 30}};
  EXPECT_TRUE(Cover(Filler::Lit, t).empty());
  EXPECT_TRUE(Cover(Filler::Mask, t).empty());
  Pixels column;
  for (int y = 10; y <= 30; ++y) column.insert({40, y});
  EXPECT_EQ(Cover(Filler::Shadow, t), column);
}

TEST(R3D_Fillers, CornerOrderDoesNotChangeCoverage) {
  const Tri triangles[] = {
      {{12, 200, 90}, {7, 60, 150}},
      {{100, 30, 250}, {20, 20, 190}},  // flat top
      {{10, 300, 150}, {180, 180, 5}},  // flat bottom
      {{60, 61, 250}, {0, 120, 119}},
  };
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (Filler filler : kFillers) {
    for (const Tri& t : triangles) {
      Pixels first = Cover(filler, t);
      // Without this check, a filler that draws nothing would pass the comparison below with six
      // empty sets.
      EXPECT_FALSE(first.empty());
      for (const auto& p : perms) EXPECT_EQ(Cover(filler, t, p[0], p[1], p[2]), first);
    }
  }
}

// Moving a triangle partly out of the frame must not change the picture it shows. The fillers
// therefore have to carry the attributes forward to the first visible row and column; starting
// them afresh at the frame's edge would put other texels there.
TEST(R3D_Fillers, ClippedTriangleShowsTheSameTexels) {
  Sources();
  const Tri inside{{100, 210, 130}, {40, 90, 170}, {1000, 52000, 21000}, {-3000, 9000, 60000}};
  Frame whole(64000, 0);
  // The triangle covers x = 100..210 and y = 40..170, so the first four shifts cross the left,
  // top, right and bottom edges and the last two cross a corner each. For example, -150 moves x to
  // -50..60.
  const std::pair<int, int> shifts[] = {{-150, 0}, {0, -120}, {160, 0}, {0, 100}, {-170, -100}, {150, 90}};
  for (Filler filler : kFillers) {
    std::fill(whole.begin(), whole.end(), 0);
    Fill(filler, inside, 0, 1, 2, whole.data());
    for (auto [sx, sy] : shifts) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(filler) << " shift " << sx << "," << sy);
      Tri moved = inside;
      for (int i = 0; i < 3; ++i) moved.x[i] += sx, moved.y[i] += sy;
      Frame clipped(64000, 0);
      Fill(filler, moved, 0, 1, 2, clipped.data());
      int compared = 0;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          int ox = x - sx, oy = y - sy;
          // Looks up where the pixel was before the shift: with -150, pixel (10, 90) must equal
          // (160, 90) of the whole picture. A source outside the frame counts as 0, because the
          // unshifted triangle lies wholly inside and has nothing there.
          uint8_t expected = (ox >= 0 && ox < 320 && oy >= 0 && oy < 200) ? whole[oy * 320 + ox] : 0;
          ASSERT_EQ(clipped[y * 320 + x], expected) << x << "," << y;
          compared += expected != 0;
        }
      }
      // Counts the compared pixels that are drawn, so that two nearly empty frames cannot pass as
      // equal.
      EXPECT_GT(compared, 100);
    }
  }
}

TEST(R3D_Fillers, HugeTrianglesStayInsideTheFrame) {
  // The first triangle's differences reach 4000000000, which does not fit in 32 signed bits, so
  // edge arithmetic on plain 32-bit differences would overflow. The second has moderate values but
  // still leaves the frame on every side.
  const Tri huge[] = {
      {{-2000000000, 2000000000, 0}, {-2000000000, -1900000000, 2000000000}},
      {{-40000, 40000, 160}, {-30000, 100, 30000}},
  };
  for (Filler filler : kFillers) {
    for (const Tri& t : huge) {
      // The frame sits between two guard bands of 4096 bytes, nearly 13 rows each. A write a
      // little before or after the frame lands in a band and is reported, where it would otherwise
      // damage other memory. The test makes no claim about what is drawn inside.
      std::vector<uint8_t> guarded(64000 + 2 * 4096, 0);
      Fill(filler, t, 0, 1, 2, guarded.data() + 4096);
      for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(guarded[i], 0);
        ASSERT_EQ(guarded[4096 + 64000 + i], 0);
      }
    }
  }
}

// The new value is the old one minus k, held to 160..175: 180 - 10 = 170 stays, 200 - 0 is lowered
// to 175, and 255 - 253 = 2 is raised to 160.
TEST(R3D_FillShadowTriangle, LimitsTheDifferenceTo160Through175) {
  struct Case {
    uint8_t before;
    int32_t k;
    uint8_t after;
  } cases[] = {{0, 253, 160}, {255, 253, 160}, {170, 0, 170}, {100, 0, 160}, {200, 0, 175}, {180, 10, 170}};
  for (const Case& c : cases) {
    Frame frame(64000, c.before);
    R3D_FillShadowTriangle(10, 10, 20, 10, 10, 20, c.k, frame.data());
    // (12, 12) lies inside the triangle; (30, 30) lies outside and must keep its old value.
    EXPECT_EQ(frame[12 * 320 + 12], c.after);
    EXPECT_EQ(frame[30 * 320 + 30], c.before);
  }
}

// All three corners share the same attributes, so interpolation changes nothing and any inner
// pixel shows the one looked-up value.
TEST(R3D_FillLitTriangle, LooksUpTexelAndLevelInTheShadeTable) {
  Tables& s = Sources();
  struct Case {
    int32_t u, v, sCoord, tCoord;
    uint8_t level;
  } cases[] = {
      {0x0300, 0x0500, 0x8000, 0x8000, 17}, {0x10FF00, -0x100, 0x0100, 0xFF00, 63}, {0x4000, 0x4000, 0, 0, 200}};
  for (const Case& c : cases) {
    std::vector<uint8_t> lightMap = s.lightMap;
    // t selects the row and s the column, by bits 8 to 15: s = 0x0100 and t = 0xFF00 give column
    // 1, row 255.
    lightMap[((c.tCoord >> 8) & 255) * 256 + ((c.sCoord >> 8) & 255)] = c.level;
    // The mask wraps coordinates outside the page: u = 0x10FF00 gives 0x10FF and then column 255,
    // and v = -0x100 gives -1 and then row 255.
    uint8_t texel = s.pages[0].pixels[((c.v >> 8) & 255) * 256 + ((c.u >> 8) & 255)];
    Frame frame(64000, 0);
    R3D_FillLitTriangle(10, 10, c.u, c.v, c.sCoord, c.tCoord, 30, 10, c.u, c.v, c.sCoord, c.tCoord, 10, 30, c.u, c.v,
                        c.sCoord, c.tCoord, lightMap.data(), s.pages[0].pixels, frame.data());
    // Levels above 63 run on into the following rows of the table.
    EXPECT_EQ(frame[15 * 320 + 15], s.shade[(texel * 256 + c.level * 4) & 0xFFFF]);
  }
}

// A span runs from its left end with the attributes of the edge on that
// side: the long edge's when the short edge lies to the right, the short
// edge's when it lies to the left.  The texture here shows u's texel column
// and the shade table passes the texel on, so a pixel reads back its u.
TEST(R3D_FillLitTriangle, StartsEachSpanWithTheLeftEdgesAttributes) {
  // A light map of zeros keeps the level at 0, so the shade index is texel * 256 and only the
  // first entry of each shade row matters.
  std::vector<uint8_t> lightMap(65536, 0), shade(65536, 0);
  TexturePage page{};
  for (int i = 0; i < 65536; ++i) page.pixels[i] = static_cast<uint8_t>(i & 255);
  for (int t = 0; t < 256; ++t) shade[t * 256] = static_cast<uint8_t>(t);
  Tables& s = Sources();
  // Must come after Sources(), which binds the shared tables.
  R3D_BindSources({lightMap.data(), shade.data(), s.pages.data(), s.mask.data(), s.rowOffset.data()});
  struct Case {
    const char* what;
    // On row 5 the long edge is still at x0 with u = 0. The short edge moves 2 pixels and 2560 in
    // u per row, so it is 10 pixels away, at x = 18 or x = 30, with u = 12800, and 12800 >> 8 =
    // 50.
    int32_t x0, x1;  // corner 0 and 2 at x0 (rows 0 and 32), corner 1 at (x1, 16) with u = 40960
    int leftX, leftTexel, rightX, rightTexel;  // the span of row 5
  } cases[] = {
      {"short edge to the right: the long edge's u at the left end", 8, 40, 8, 0, 18, 50},
      {"short edge to the left: the short edge's u at the left end", 40, 8, 30, 50, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Texel 0 is a valid result here, so untouched pixels are marked with 255; u goes no higher
    // than column 160.
    Frame frame(64000, 255);
    R3D_FillLitTriangle(c.x0, 0, 0, 0, 0, 0, c.x1, 16, 40960, 0, 0, 0, c.x0, 32, 0, 0, 0, 0, lightMap.data(),
                        page.pixels, frame.data());
    EXPECT_EQ(frame[5 * 320 + c.leftX], c.leftTexel);
    EXPECT_EQ(frame[5 * 320 + c.rightX], c.rightTexel);
    EXPECT_EQ(frame[5 * 320 + c.leftX - 1], 255);
    EXPECT_EQ(frame[5 * 320 + c.rightX + 1], 255);
  }
  // The bound light map and shade table are local and end with this function, so the shared tables
  // must be bound again.
  s.Bind();
}

TEST(R3D_FillMaskTriangle, WritesWherePictureIsSet) {
  Frame frame(64000, 0);
  // The picture has 320 columns and 240 rows, and u and v are fractions of it in 65536ths: 32768 *
  // 320 / 65536 = 160 and 16384 * 240 / 65536 = 60.
  std::vector<uint8_t> picture(76800, 0);
  // u = 0x8000 and v = 0x4000 everywhere select column 160 and row 60.
  picture[60 * 320 + 160] = 1;
  R3D_FillMaskTriangle(10, 10, 0x8000, 0x4000, 30, 10, 0x8000, 0x4000, 10, 30, 0x8000, 0x4000, picture.data(),
                       frame.data(), 320, 240, 0x104);
  EXPECT_EQ(frame[15 * 320 + 15], 4);  // the value's low byte
  picture[60 * 320 + 160] = 0;
  picture[0] = 0;
  // The first drawing left pixels of value 4, which Covered would count.
  std::fill(frame.begin(), frame.end(), 0);
  R3D_FillMaskTriangle(10, 10, 0x8000, 0x4000, 30, 10, 0x8000, 0x4000, 10, 30, 0x8000, 0x4000, picture.data(),
                       frame.data(), 320, 240, 7);
  EXPECT_TRUE(Covered(frame).empty());
}

// v = 54784 gives 54784 * 240 / 65536 = 200.6, so row 200, the first past the frame's 200 rows
// although the picture has 240. Apart from byte 0 the picture is all ones, so an empty result for
// a zero first byte shows that this byte decided it.
TEST(R3D_FillMaskTriangle, RowsBeyondTheFrameReadByteZero) {
  std::vector<uint8_t> picture(76800, 1);
  for (uint8_t first : {0, 1}) {
    picture[0] = first;
    Frame frame(64000, 0);
    R3D_FillMaskTriangle(0, 0, 0, 54784, 100, 0, 65535, 54784, 0, 100, 30000, 54784, picture.data(), frame.data(), 320,
                         240, 3);
    EXPECT_EQ(Covered(frame).empty(), first == 0);
  }
}

// A small octahedron in slot 6, posed and projected as the object scenes do.
class DrawLoops : public ::testing::Test {
 protected:
  // The order matters. The sphere map and normals work on the unrotated mesh, the transform needs
  // the matrix, the sort needs the depths the transform computes, and the shadow needs the plane,
  // the light point and the transformed vertices.
  void SetUp() override {
    Sources();
    test3d::InstallMesh(6, {{40, 0, 0}, {-40, 0, 0}, {0, 40, 0}, {0, -40, 0}, {0, 0, 40}, {0, 0, -40}},
                        {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}});
    currentSlot = 6;
    R3D_SphereMap();
    R3D_ComputeNormals();
    MeshSlot& s = meshSlots[6];
    s.angle[0] = 20, s.angle[1] = 35, s.angle[2] = 10;
    objectOffset[0] = 10, objectOffset[1] = -5, objectOffset[2] = 50;
    lightPosition[0] = 200, lightPosition[1] = 300, lightPosition[2] = -1200;
    lightAngle[0] = lightAngle[1] = lightAngle[2] = 0;
    textureIndex = 0;
    R3D_ResetPlane();
    R3D_UpdateLight();
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_SortFaces();
    R3D_ProjectShadow();
    R3D_Project();
  }
  // Offsets and the mask value are globals shared by the whole test program, so they go back to
  // zero for the tests that follow.
  void TearDown() override {
    test3d::ClearSlot(6);
    currentSlot = 0;
    objectOffset[0] = objectOffset[1] = objectOffset[2] = 0;
    maskValue = 0;
  }
};

TEST_F(DrawLoops, DrawObjectFrameMatchesTheStoredHash) {
  Frame frame(64000);
  // The shadow filler computes from the pixel already there, so a patterned background lets the
  // hash notice a change in what it reads.
  for (int i = 0; i < 64000; ++i) frame[i] = static_cast<uint8_t>(i % 97);
  R3D_DrawObject(frame.data());
  // The hash pins every byte of the frame: a change in rounding, face order or sampling shows up
  // here even if the picture looks alike.
  EXPECT_EQ(test3d::Hash(frame.data(), frame.size()), 1484906054u);
}

TEST_F(DrawLoops, DrawShadowMaskFrameMatchesTheStoredHash) {
  Frame frame(64000, 0);
  maskValue = 5;
  R3D_DrawShadowMask(frame.data());
  EXPECT_FALSE(Covered(frame).empty());
  EXPECT_EQ(test3d::Hash(frame.data(), frame.size()), 2185188679u);
}

// The lit pass samples the light map at s = (rnx >> 1) + 32768 and
// t = (rny >> 1) + 32768: a normal facing the viewer reads the map's centre,
// and the shift rounds toward minus infinity (-1 >> 1 is -1, not 0).
TEST(R3D_DrawObject, SamplesTheLightMapAtTheHalvedNormal) {
  Tables& s = Sources();
  std::vector<uint8_t> shade(65536, 0);
  // Neighbouring levels get different shades. For texel 7, level 33 reads entry 1792 + 132 = 1924
  // and gives 82, while level 0 gives 49, so a sample that misses the marked cell is noticed.
  for (int i = 0; i < 65536; ++i) shade[i] = static_cast<uint8_t>(1 + (i >> 2) % 200);
  TexturePage pages[2] = {};
  // With a single texel value across the page, u and v have no influence on the result.
  std::fill(std::begin(pages[0].pixels), std::end(pages[0].pixels), uint8_t{7});
  struct Case {
    // 65535 >> 1 = 32767, plus 32768 is 65535, which is column 255; -65536 gives 0 and column 0.
    // The full range of a normal thus spans the map without leaving it.
    int32_t rnx, rny;
    int column, row;
  } cases[] = {
      {0, 0, 128, 128}, {-1, -1, 127, 127}, {1, 1, 128, 128}, {65535, -65536, 255, 0}, {-65536, 65535, 0, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rnx << ", " << c.rny);
    std::vector<uint8_t> lightMap(65536, 0);
    lightMap[c.row * 256 + c.column] = 33;
    // The light map is new in each round, so it has to be bound anew before drawing.
    R3D_BindSources({lightMap.data(), shade.data(), pages, s.mask.data(), s.rowOffset.data()});
    test3d::InstallMesh(6, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
    currentSlot = 6;
    textureIndex = 0;
    MeshSlot& slot = meshSlots[6];
    const int32_t corners[3][2] = {{50, 50}, {90, 50}, {50, 90}};
    for (int i = 0; i < 3; ++i) {
      slot.vertices[i].screenX = corners[i][0];
      slot.vertices[i].screenY = corners[i][1];
      slot.vertices[i].rnx = c.rnx;
      slot.vertices[i].rny = c.rny;
      shadowVertices[i].screenX = shadowVertices[i].screenY = 0;  // no shadow
    }
    // A negative rnz turns the face to the viewer; with zero it would be skipped.
    slot.faces[0].rnz = -65536;
    R3D_SortFaces();
    Frame frame(64000, 0);
    R3D_DrawObject(frame.data());
    EXPECT_EQ(frame[60 * 320 + 60], shade[7 * 256 + 4 * 33]);
  }
  test3d::ClearSlot(6);
  currentSlot = 0;
  s.Bind();
}

TEST_F(DrawLoops, DrawObjectSkipsFacesNotTurnedToTheViewer) {
  MeshSlot& s = meshSlots[6];
  Frame lit(64000, 0), none(64000, 0);
  R3D_DrawObject(lit.data());
  // Zero is the boundary case: a face seen edge-on counts as turned away.
  for (int f = 0; f < s.faceCount; ++f) s.faces[f].rnz = 0;
  R3D_DrawObject(none.data());
  // Only the flat shadow (value 160) is left.
  EXPECT_NE(lit, none);
  for (uint8_t p : none) ASSERT_TRUE(p == 0 || p == 160);
  // The shadow does not depend on which way the faces are turned.
  EXPECT_FALSE(Covered(none).empty());
}

}  // namespace
