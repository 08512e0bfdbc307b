// Wireframe drawing of the current slot's flagged edges with Bresenham's
// integer line.  Keeps no state; reads the current slot's faces and screen
// positions and writes only the destination frame.
#include "engine3d/wire.h"

#include "engine3d/mesh.h"

static bool Inside(int16_t x, int16_t y) { return x >= 0 && x < 320 && y >= 0 && y < 200; }

// Bresenham's steps from (x0, y0) to (x1, y1), both included.  All stepping is
// in 16-bit values, as the end points are; every loop moves one coordinate
// by one each pass, so it reaches its end within 65536 steps even where the
// error term wraps.  With `clipped` every pixel is tested against the frame;
// a line whose two ends lie inside it stays inside and needs no test.
template <bool clipped>
static void Walk(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t* destination) {
  auto plot = [&](int16_t x, int16_t y) {
    if (clipped && !Inside(x, y)) return;
    destination[y * 320 + x] = colour;
  };
  int16_t stepX = 1, stepY = 1;
  int16_t dx = static_cast<int16_t>(x1 - x0), dy = static_cast<int16_t>(y1 - y0);
  if (!(x0 < x1)) {
    stepX = -1;
    dx = static_cast<int16_t>(x0 - x1);
  }
  if (!(y0 < y1)) {
    stepY = -1;
    dy = static_cast<int16_t>(y0 - y1);
  }
  int16_t x = x0, y = y0;
  plot(x, y);
  if (dx > dy) {
    int16_t e = static_cast<int16_t>(2 * dy - dx);
    while (x != x1) {
      if (e >= 0) {
        y = static_cast<int16_t>(y + stepY);
        e = static_cast<int16_t>(e + 2 * (dy - dx));
      } else {
        e = static_cast<int16_t>(e + 2 * dy);
      }
      x = static_cast<int16_t>(x + stepX);
      plot(x, y);
    }
  } else {
    int16_t e = static_cast<int16_t>(2 * dx - dy);
    while (y != y1) {
      if (e >= 0) {
        x = static_cast<int16_t>(x + stepX);
        e = static_cast<int16_t>(e + 2 * (dx - dy));
      } else {
        e = static_cast<int16_t>(e + 2 * dx);
      }
      y = static_cast<int16_t>(y + stepY);
      plot(x, y);
    }
  }
}

void R3D_DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t* destination) {
  if (Inside(x0, y0) && Inside(x1, y1)) {
    Walk<false>(x0, y0, x1, y1, colour, destination);
  } else {
    Walk<true>(x0, y0, x1, y1, colour, destination);
  }
}

void R3D_DrawWire(uint8_t* destination) {
  const MeshSlot& slot = meshSlots[currentSlot];
  int32_t faceCount = R3D_UsableFaces(slot);
  for (int32_t i = 0; i < faceCount; ++i) {
    const Face& face = slot.faces[i];
    const Vertex& a = slot.vertices[face.a];
    const Vertex& b = slot.vertices[face.b];
    const Vertex& c = slot.vertices[face.c];
    auto line = [&](const Vertex& from, const Vertex& to) {
      R3D_DrawLine(static_cast<int16_t>(from.screenX), static_cast<int16_t>(from.screenY),
                   static_cast<int16_t>(to.screenX), static_cast<int16_t>(to.screenY), kWireColour, destination);
    };
    if (face.edgeAB != 0) line(a, b);
    if (face.edgeBC != 0) line(b, c);
    if (face.edgeCA != 0) line(c, a);
  }
}
