// The three triangle fillers, sharing one edge-walking scheme, and the two
// draw loops that feed them from the current slot.  Owns textureIndex,
// maskValue and the bound table pointers; writes only the destination frame.
// Integer sums and products wrap at 32 bits (the build uses -fwrapv).
#include "engine3d/raster.h"

#include <array>
#include <utility>

#include "engine3d/fixed.h"
#include "engine3d/mesh.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"

uint8_t textureIndex = 0;
int32_t maskValue = 0;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct RasterState {
  RasterSources sources;
};

RasterState state = {{nullptr, nullptr, nullptr, nullptr, nullptr}};

template <int N>
struct Corner {
  int32_t x, y;
  std::array<int32_t, N> a;  // attributes, 16.16
};

// The rules in which the fillers differ.
struct WalkRules {
  bool shiftedXStep;     // x step (dx << 16) / dy instead of 65536 / dy x dx
  bool lastRowIncluded;  // the lower part runs to y2 inclusive
  bool pointSpans;       // a span whose ends are equal draws one pixel
};

}  // namespace

// value + step x n in 32-bit wrap-around: n single steps at once.
static int32_t Advance(int32_t value, int32_t step, int64_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step) * static_cast<uint32_t>(n));
}

static int32_t EdgeXStep(const WalkRules& rules, int32_t dx, int32_t dy, int32_t inv) {
  return rules.shiftedXStep ? R3D_Divide(dx << 16, dy) : inv * dx;
}

// Walks the triangle and calls plot(x, y, attributes) for every pixel inside
// the frame.  Rows and columns outside the frame are stepped over in one
// multiplication each, which gives the same running values as stepping them
// one by one.
template <int N, class Plot>
static void WalkTriangle(Corner<N> c0, Corner<N> c1, Corner<N> c2, const WalkRules& rules, Plot plot) {
  if (c0.y > c2.y) std::swap(c0, c2);
  if (c1.y > c2.y) std::swap(c1, c2);
  if (c0.y > c1.y) std::swap(c0, c1);
  if (c0.y == c2.y) return;

  int32_t inv = R3D_Divide(65536, c2.y - c0.y);
  int32_t longXStep = EdgeXStep(rules, c2.x - c0.x, c2.y - c0.y, inv);
  std::array<int32_t, N> longStep, spanStep, shortStep;
  for (int i = 0; i < N; ++i) longStep[i] = (inv * (c2.a[i] - c0.a[i])) >> 16;

  int32_t h = c1.y - c0.y;
  int32_t width = (c1.x - c0.x) - ((longXStep * h) >> 16);
  int32_t invWidth = width == 0 ? 0 : R3D_Divide(65536, width);
  for (int i = 0; i < N; ++i) {
    spanStep[i] = width == 0 ? 0 : (((c1.a[i] - c0.a[i]) - longStep[i] * h) * invWidth) >> 16;
  }

  int32_t longX = c0.x << 16, shortX = c0.x << 16;
  std::array<int32_t, N> longA = c0.a, shortA = c0.a;
  shortStep.fill(0);
  int32_t shortXStep = 0;

  auto stepEdges = [&](int64_t n) {
    longX = Advance(longX, longXStep, n);
    shortX = Advance(shortX, shortXStep, n);
    for (int i = 0; i < N; ++i) {
      longA[i] = Advance(longA[i], longStep[i], n);
      shortA[i] = Advance(shortA[i], shortStep[i], n);
    }
  };
  auto span = [&](int32_t y) {
    int32_t xs = shortX >> 16, xl = longX >> 16;
    int32_t left = xs, right = xl;
    std::array<int32_t, N> run = shortA;
    if (shortX > longX) {
      left = xl;
      right = xs;
      run = longA;
    }
    if (left == right && !rules.pointSpans) return;
    int32_t x = left;
    if (x < 0) {
      for (int i = 0; i < N; ++i) run[i] = Advance(run[i], spanStep[i], int64_t{0} - x);
      x = 0;
    }
    int32_t last = right < kWidth - 1 ? right : kWidth - 1;
    for (; x <= last; ++x) {
      plot(x, y, run);
      for (int i = 0; i < N; ++i) run[i] += spanStep[i];
    }
  };
  // Rows first .. end - 1; false once the rows have left the bottom of the
  // frame, where nothing more can be drawn.
  auto rows = [&](int64_t first, int64_t end) {
    int64_t y = first;
    if (y < 0) {
      int64_t skip = (end < 0 ? end : 0) - y;
      stepEdges(skip);
      y += skip;
    }
    for (; y < end; ++y) {
      if (y >= kHeight) return false;
      span(static_cast<int32_t>(y));
      stepEdges(1);
    }
    return true;
  };

  if (c0.y != c1.y) {
    int32_t upperInv = R3D_Divide(65536, c1.y - c0.y);
    shortXStep = EdgeXStep(rules, c1.x - c0.x, c1.y - c0.y, upperInv);
    for (int i = 0; i < N; ++i) shortStep[i] = (upperInv * (c1.a[i] - c0.a[i])) >> 16;
    if (!rows(c0.y, c1.y)) return;
  } else {
    shortX = c1.x << 16;
    shortA = c1.a;
  }
  if (c1.y != c2.y) {
    // The short edge carries on from where the upper part left it.
    int32_t lowerInv = R3D_Divide(65536, c2.y - c1.y);
    shortXStep = EdgeXStep(rules, c2.x - c1.x, c2.y - c1.y, lowerInv);
    for (int i = 0; i < N; ++i) shortStep[i] = (lowerInv * (c2.a[i] - c1.a[i])) >> 16;
    rows(c1.y, int64_t{c2.y} + (rules.lastRowIncluded ? 1 : 0));
  }
}

void R3D_BindSources(const RasterSources& sources) { state.sources = sources; }

void R3D_FillLitTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t s0, int32_t t0,
                         int32_t x1, int32_t y1, int32_t u1, int32_t v1, int32_t s1, int32_t t1,
                         int32_t x2, int32_t y2, int32_t u2, int32_t v2, int32_t s2, int32_t t2,
                         const uint8_t* lightMap, const uint8_t* texture, uint8_t* destination) {
  const uint8_t* shade = state.sources.shadeTable;
  if (!shade || !lightMap || !texture) return;
  constexpr WalkRules kRules{false, false, false};
  WalkTriangle<4>({x0, y0, {u0, v0, s0, t0}}, {x1, y1, {u1, v1, s1, t1}}, {x2, y2, {u2, v2, s2, t2}}, kRules,
                  [&](int32_t x, int32_t y, const std::array<int32_t, 4>& a) {
                    uint8_t texel = texture[((a[1] >> 8) & 255) * 256 + ((a[0] >> 8) & 255)];
                    uint8_t level = lightMap[((a[3] >> 8) & 255) * 256 + ((a[2] >> 8) & 255)];
                    // Levels above 63 reach into the next texel's row, and
                    // past the last row back to the first.
                    destination[y * kWidth + x] = shade[(texel * 256 + level * 4) & 0xFFFF];
                  });
}

void R3D_FillMaskTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0,
                          int32_t x1, int32_t y1, int32_t u1, int32_t v1,
                          int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                          const uint8_t* picture, uint8_t* destination,
                          int32_t pictureWidth, int32_t pictureHeight, int32_t value) {
  if (!picture) return;
  const int32_t* rowOffset = state.sources.rowOffset;
  constexpr WalkRules kRules{false, false, false};
  uint8_t written = static_cast<uint8_t>(value);
  WalkTriangle<2>({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, kRules,
                  [&](int32_t x, int32_t y, const std::array<int32_t, 2>& a) {
                    int32_t p = (((a[0] >> 8) * pictureWidth) >> 8) + (((a[1] >> 8) * pictureHeight) >> 8) * pictureWidth;
                    // Anything beyond the first 64000 bytes reads byte 0.
                    if (p > 63999 || p < 0) p = 0;
                    if (picture[p] != 0) destination[(rowOffset ? rowOffset[y] : y * kWidth) + x] = written;
                  });
}

void R3D_FillShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t k, uint8_t* destination) {
  constexpr WalkRules kRules{true, true, true};
  WalkTriangle<0>({x0, y0, {}}, {x1, y1, {}}, {x2, y2, {}}, kRules,
                  [&](int32_t x, int32_t y, const std::array<int32_t, 0>&) {
                    uint8_t& pixel = destination[y * kWidth + x];
                    int32_t n = pixel - k;
                    if (n < 160) n = 160;
                    if (n > 175) n = 175;
                    pixel = static_cast<uint8_t>(n);
                  });
}

// Whether the current slot fits the shadow points and the face order.
static bool FitsProjection(const MeshSlot& slot) {
  return R3D_UsableVertices(slot) <= kMaxProjected && R3D_UsableFaces(slot) <= kMaxProjected;
}

void R3D_DrawShadowMask(uint8_t* destination) {
  const MeshSlot& slot = meshSlots[currentSlot];
  if (!FitsProjection(slot)) return;
  int32_t faceCount = R3D_UsableFaces(slot);
  for (int32_t i = 0; i < faceCount; ++i) {
    const Face& f = slot.faces[faceOrder[i]];
    const Vertex& a = shadowVertices[f.a];
    const Vertex& b = shadowVertices[f.b];
    const Vertex& c = shadowVertices[f.c];
    R3D_FillMaskTriangle(a.screenX, a.screenY, a.u, a.v, b.screenX, b.screenY, b.u, b.v,
                         c.screenX, c.screenY, c.u, c.v, state.sources.maskPicture, destination, 320, 240,
                         maskValue);
  }
}

void R3D_DrawObject(uint8_t* destination) {
  const MeshSlot& slot = meshSlots[currentSlot];
  if (!FitsProjection(slot)) return;
  int32_t faceCount = R3D_UsableFaces(slot);
  for (int32_t i = 0; i < faceCount; ++i) {
    const Face& f = slot.faces[faceOrder[i]];
    const Vertex& a = shadowVertices[f.a];
    const Vertex& b = shadowVertices[f.b];
    const Vertex& c = shadowVertices[f.c];
    R3D_FillShadowTriangle(a.screenX, a.screenY, b.screenX, b.screenY, c.screenX, c.screenY, 253, destination);
  }
  const TexturePage* textures = state.sources.textures;
  if (!textures) return;
  const uint8_t* texture = textures[textureIndex].pixels;
  for (int32_t i = 0; i < faceCount; ++i) {
    const Face& f = slot.faces[faceOrder[i]];
    // rnz = 0 counts as turned away.
    if (f.rnz >= 0) continue;
    const Vertex& a = slot.vertices[f.a];
    const Vertex& b = slot.vertices[f.b];
    const Vertex& c = slot.vertices[f.c];
    R3D_FillLitTriangle(a.screenX, a.screenY, a.u, a.v, (a.rnx >> 1) + 32768, (a.rny >> 1) + 32768,
                        b.screenX, b.screenY, b.u, b.v, (b.rnx >> 1) + 32768, (b.rny >> 1) + 32768,
                        c.screenX, c.screenY, c.u, c.v, (c.rnx >> 1) + 32768, (c.rny >> 1) + 32768,
                        state.sources.lightMap, texture, destination);
  }
}
