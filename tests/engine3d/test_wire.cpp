// Bresenham's lines with their tie rules, and the flagged edges of a slot.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "engine3d/wire.h"
#include "slot_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Zero means untouched, so the frame must start cleared and the line's colour must not be 0. A set
// keeps neither the plotting order nor repeated pixels.
Pixels Lit(const std::vector<uint8_t>& frame) {
  Pixels pixels;
  for (int i = 0; i < 64000; ++i) {
    if (frame[i] != 0) pixels.insert({i % 320, i / 320});
  }
  return pixels;
}

// The end points are narrowed to 16 bits, so callers must stay within -32768..32767.
Pixels Line(int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> frame(64000, 0);
  R3D_DrawLine(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1), static_cast<int16_t>(y1),
               5, frame.data());
  return Lit(frame);
}

// From (0, 0) to (2, 1) the line passes exactly between two pixels at x = 1. Either direction
// takes the sideways step at such a tie, so forward plots (1, 1) and backward (1, 0). Lines with
// ties therefore list both directions as separate cases.
TEST(R3D_DrawLine, PlotsTheIntegerLineBothWays) {
  struct Case {
    int x0, y0, x1, y1;
    Pixels pixels;
    bool reversible;  // the reverse direction plots the same pixels
  } cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, true},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, true},
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}, true},
      {5, 0, 5, 3, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}, true},
      {7, 7, 7, 7, {{7, 7}}, true},
      // x-major, e = 0 steps y: the tie goes to the diagonal step.
      {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}, false},
      {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}, false},
      // e = 0 steps x: from the top the step comes late, from the bottom early.
      {10, 10, 11, 14, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {11, 14}}, false},
      {11, 14, 10, 10, {{11, 14}, {11, 13}, {10, 12}, {10, 11}, {10, 10}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    EXPECT_EQ(Line(c.x0, c.y0, c.x1, c.y1), c.pixels);
    if (c.reversible) {
      EXPECT_EQ(Line(c.x1, c.y1, c.x0, c.y0), c.pixels);
    }
  }
}

TEST(R3D_DrawLine, SkipsPixelsOutsideTheFrame) {
  // The line has 341 points, x = -10..330; those with x = 0..319 remain.
  Pixels inside = Line(-10, 5, 330, 5);
  EXPECT_EQ(inside.size(), 320u);
  EXPECT_EQ(Line(-5, -5, 5, 5), Line(0, 0, 5, 5));
  // The ends fit in 16 bits but their difference, 60000, does not. The line is x-major and has one
  // pixel per column, hence at most 320.
  EXPECT_TRUE(Line(-30000, 300, 30000, -300).size() <= 320u);
}

TEST(R3D_DrawWire, DrawsOnlyFlaggedEdges) {
  struct Case {
    uint8_t ab, bc, ca;
    Pixels pixels;
  } cases[] = {
      {0, 0, 0, {}},
      {0, 0, 1, {{10, 20}, {10, 21}, {10, 22}}},
      {1, 0, 0, {{10, 20}, {11, 20}, {12, 20}}},
  };
  test3d::InstallMesh(5, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  MeshSlot& slot = meshSlots[5];
  // Screen positions are set by hand, so no projection is needed and the expected pixels are
  // exact.
  slot.vertices[0].screenX = 10, slot.vertices[0].screenY = 20;
  slot.vertices[1].screenX = 12, slot.vertices[1].screenY = 20;
  slot.vertices[2].screenX = 10, slot.vertices[2].screenY = 22;
  currentSlot = 5;
  for (const Case& c : cases) {
    slot.faces[0].edgeAB = c.ab;
    slot.faces[0].edgeBC = c.bc;
    slot.faces[0].edgeCA = c.ca;
    std::vector<uint8_t> frame(64000, 0);
    R3D_DrawWire(frame.data());
    EXPECT_EQ(Lit(frame), c.pixels);
    // Lit only tells drawn from undrawn; this also fixes the colour.
    for (auto [x, y] : c.pixels) EXPECT_EQ(frame[y * 320 + x], kWireColour);
  }
  test3d::ClearSlot(5);
  currentSlot = 0;
}

// Each edge is drawn from its first corner: A to B, B to C, C to A.  The
// corners are placed so that every edge drawn the other way round would
// light a different pixel in its middle.
TEST(R3D_DrawWire, DrawsEachEdgeFromItsFirstCorner) {
  struct Case {
    const char* what;
    uint8_t ab, bc, ca;
    Pixels pixels;
  } cases[] = {
      // (0, 0) to (4, 1); from B it would light (2, 0).
      {"AB", 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      // (4, 1) to (8, 0); from C it would light (6, 1).
      {"BC", 0, 1, 0, {{4, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 0}}},
      // (1, 4) to (0, 0), C moved off the row; from A it would light (1, 2).
      {"CA", 0, 0, 1, {{1, 4}, {1, 3}, {0, 2}, {0, 1}, {0, 0}}},
  };
  test3d::InstallMesh(5, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  MeshSlot& slot = meshSlots[5];
  currentSlot = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool third = c.ca != 0;
    slot.vertices[0].screenX = 0, slot.vertices[0].screenY = 0;
    slot.vertices[1].screenX = 4, slot.vertices[1].screenY = 1;
    slot.vertices[2].screenX = third ? 1 : 8, slot.vertices[2].screenY = third ? 4 : 0;
    slot.faces[0].edgeAB = c.ab;
    slot.faces[0].edgeBC = c.bc;
    slot.faces[0].edgeCA = c.ca;
    std::vector<uint8_t> frame(64000, 0);
    R3D_DrawWire(frame.data());
    EXPECT_EQ(Lit(frame), c.pixels);
  }
  test3d::ClearSlot(5);
  currentSlot = 0;
}

}  // namespace
