// The three triangle fillers, sharing one edge-walking scheme, and the two
// draw loops that feed them from the current slot.  Owns textureIndex,
// maskValue and the bound table pointers; writes only the destination frame.
// Integer sums and products wrap at 32 bits, through the helpers of fixed.h.
#include "engine3d/raster.h"

#include <array>
#include <cstring>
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

// One edge of the triangle: its 16.16 x and attributes on the current
// scanline and their steps per scanline.  Stepping wraps at 32 bits.
template <int N>
struct Edge {
  int32_t x = 0, xStep = 0;
  std::array<int32_t, N> a{}, step{};

  // n single steps at once: value + step x n in 32-bit wrap-around.
  void Advance(int64_t n) {
    const uint32_t times = static_cast<uint32_t>(n);
    x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(xStep) * times);
    for (int i = 0; i < N; ++i)
      a[i] = static_cast<int32_t>(static_cast<uint32_t>(a[i]) + static_cast<uint32_t>(step[i]) * times);
  }
};

// The span handed to a filler: pixels first .. last of row y, all inside the
// frame, with the attributes at `first` and their steps per pixel.
template <int N>
struct Span {
  int32_t y, first, last;
  std::array<int32_t, N> a;
  const std::array<int32_t, N>& step;
};

}  // namespace

static int32_t EdgeXStep(const WalkRules& rules, int32_t dx, int32_t dy, int32_t inv) {
  return rules.shiftedXStep ? R3D_Divide(R3D_WrapShl(dx, 16), dy) : R3D_WrapMul(inv, dx);
}

// Corner 0 at the top: three conditional swaps of whole corners; equal y
// values are never swapped.
template <int N>
static void SortByY(Corner<N>& c0, Corner<N>& c1, Corner<N>& c2) {
  if (c0.y > c2.y) std::swap(c0, c2);
  if (c1.y > c2.y) std::swap(c1, c2);
  if (c0.y > c1.y) std::swap(c0, c1);
}

// The edge from `from` to `to` leaving `from`; dy = to.y - from.y is not 0.
template <int N>
static Edge<N> EdgeBetween(const Corner<N>& from, const Corner<N>& to, const WalkRules& rules) {
  Edge<N> edge;
  const int32_t dy = R3D_WrapSub(to.y, from.y);
  edge.x = R3D_WrapShl(from.x, 16);
  edge.a = from.a;
  // 65536 / dy only where something uses it: a filler with neither
  // attributes nor the multiplied x step needs one division per edge.
  const int32_t inv = N > 0 || !rules.shiftedXStep ? R3D_Divide(65536, dy) : 0;
  edge.xStep = EdgeXStep(rules, R3D_WrapSub(to.x, from.x), dy, inv);
  for (int i = 0; i < N; ++i) edge.step[i] = R3D_WrapMul(inv, R3D_WrapSub(to.a[i], from.a[i])) >> 16;
  return edge;
}

// The per-pixel steps, constant over the whole triangle, from the width of
// the triangle at the middle corner; a zero width gives zero steps.
template <int N>
static std::array<int32_t, N> SpanSteps(const Corner<N>& c0, const Corner<N>& c1, const Edge<N>& longEdge) {
  std::array<int32_t, N> steps{};
  if constexpr (N == 0) return steps;
  const int32_t h = R3D_WrapSub(c1.y, c0.y);
  const int32_t width = R3D_WrapSub(R3D_WrapSub(c1.x, c0.x), R3D_WrapMul(longEdge.xStep, h) >> 16);
  if (width == 0) return steps;
  const int32_t invWidth = R3D_Divide(65536, width);
  for (int i = 0; i < N; ++i) {
    const int32_t rise = R3D_WrapSub(R3D_WrapSub(c1.a[i], c0.a[i]), R3D_WrapMul(longEdge.step[i], h));
    steps[i] = R3D_WrapMul(rise, invWidth) >> 16;
  }
  return steps;
}

// The span of scanline y between the two edges, from the left one, clipped
// to the frame's columns; pixels left of column 0 still step the attributes.
// This, the row loop and the walk below are inlined into each filler, so
// that the corners, the edges and the filler's own values stay in
// registers: the show's triangles are a few rows of a few pixels each, and
// as calls the edges went through memory on every row (a fifth of the lit
// filler's time).
template <int N, class Fill>
[[gnu::always_inline]] static inline void DrawSpan(int32_t y, const Edge<N>& shortEdge, const Edge<N>& longEdge,
                                                   const std::array<int32_t, N>& spanStep, const WalkRules& rules,
                                                   Fill& fill) {
  const bool longIsLeft = shortEdge.x > longEdge.x;
  const Edge<N>& leftEdge = longIsLeft ? longEdge : shortEdge;
  const int32_t left = leftEdge.x >> 16;
  const int32_t right = (longIsLeft ? shortEdge.x : longEdge.x) >> 16;
  if (left == right && !rules.pointSpans) return;
  Span<N> span{y, left, right < kWidth - 1 ? right : kWidth - 1, leftEdge.a, spanStep};
  if (span.first < 0) {
    const uint32_t skipped = 0u - static_cast<uint32_t>(span.first);
    for (int i = 0; i < N; ++i)
      span.a[i] = static_cast<int32_t>(static_cast<uint32_t>(span.a[i]) + static_cast<uint32_t>(spanStep[i]) * skipped);
    span.first = 0;
  }
  if (span.first <= span.last) fill(span);
}

// Scanlines first .. end - 1: rows above the frame are stepped over in one
// multiplication each (the same running values as single steps); false once
// the rows have left the bottom of the frame, where nothing more is drawn.
template <int N, class Fill>
[[gnu::always_inline]] static inline bool DrawRows(int64_t first, int64_t end, Edge<N>& shortEdge, Edge<N>& longEdge,
                                                   const std::array<int32_t, N>& spanStep, const WalkRules& rules,
                                                   Fill& fill) {
  int64_t y = first;
  if (y < 0) {
    const int64_t skip = (end < 0 ? end : 0) - y;
    shortEdge.Advance(skip);
    longEdge.Advance(skip);
    y += skip;
  }
  for (; y < end; ++y) {
    if (y >= kHeight) return false;
    DrawSpan<N>(static_cast<int32_t>(y), shortEdge, longEdge, spanStep, rules, fill);
    shortEdge.Advance(1);
    longEdge.Advance(1);
  }
  return true;
}

// Walks the triangle from its top corner down, the long edge from corner 0
// to corner 2 on one side, the short edges 0-1 and 1-2 on the other, and
// hands every span inside the frame to fill(span).
template <int N, class Fill>
[[gnu::always_inline]] static inline void WalkTriangle(Corner<N> c0, Corner<N> c1, Corner<N> c2, const WalkRules& rules,
                                                       Fill fill) {
  SortByY(c0, c1, c2);
  if (c0.y == c2.y) return;
  Edge<N> longEdge = EdgeBetween(c0, c2, rules);
  const std::array<int32_t, N> spanStep = SpanSteps(c0, c1, longEdge);
  Edge<N> shortEdge;
  if (c0.y != c1.y) {
    shortEdge = EdgeBetween(c0, c1, rules);
    if (!DrawRows<N>(c0.y, c1.y, shortEdge, longEdge, spanStep, rules, fill)) return;
  } else {
    shortEdge.x = R3D_WrapShl(c1.x, 16);
    shortEdge.a = c1.a;
  }
  if (c1.y != c2.y) {
    // The short edge carries on from where the upper part left it.
    const Edge<N> lower = EdgeBetween(c1, c2, rules);
    shortEdge.xStep = lower.xStep;
    shortEdge.step = lower.step;
    DrawRows<N>(c1.y, int64_t{c2.y} + (rules.lastRowIncluded ? 1 : 0), shortEdge, longEdge, spanStep, rules, fill);
  }
}

void R3D_BindSources(const RasterSources& sources) { state.sources = sources; }

void R3D_FillLitTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t s0, int32_t t0, int32_t x1, int32_t y1,
                         int32_t u1, int32_t v1, int32_t s1, int32_t t1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                         int32_t s2, int32_t t2, const uint8_t* lightMap, const uint8_t* texture,
                         uint8_t* destination) {
  const uint8_t* shade = state.sources.shadeTable;
  if (!shade || !lightMap || !texture) return;
  constexpr WalkRules kRules{false, false, false};
  auto fill = [&](const Span<4>& span) {
    // Only bits 8..15 of each attribute are read, so they may run unsigned.
    uint32_t u = static_cast<uint32_t>(span.a[0]), v = static_cast<uint32_t>(span.a[1]);
    uint32_t s = static_cast<uint32_t>(span.a[2]), t = static_cast<uint32_t>(span.a[3]);
    const uint32_t du = static_cast<uint32_t>(span.step[0]), dv = static_cast<uint32_t>(span.step[1]);
    const uint32_t ds = static_cast<uint32_t>(span.step[2]), dt = static_cast<uint32_t>(span.step[3]);
    uint8_t* row = destination + span.y * kWidth;
    for (int32_t x = span.first; x <= span.last; ++x) {
      const uint32_t texel = texture[(v & 0xFF00) + ((u >> 8) & 255)];
      const uint32_t level = lightMap[(t & 0xFF00) + ((s >> 8) & 255)];
      // Levels above 63 reach into the next texel's row, and past the last
      // row back to the first.
      row[x] = shade[(texel * 256 + level * 4) & 0xFFFF];
      u += du, v += dv, s += ds, t += dt;
    }
  };
  WalkTriangle<4>({x0, y0, {u0, v0, s0, t0}}, {x1, y1, {u1, v1, s1, t1}}, {x2, y2, {u2, v2, s2, t2}}, kRules, fill);
}

void R3D_FillMaskTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1, int32_t u1,
                          int32_t v1, int32_t x2, int32_t y2, int32_t u2, int32_t v2, const uint8_t* picture,
                          uint8_t* destination, int32_t pictureWidth, int32_t pictureHeight, int32_t value) {
  if (!picture) return;
  const int32_t* rowOffset = state.sources.rowOffset;
  constexpr WalkRules kRules{false, false, false};
  const uint8_t written = static_cast<uint8_t>(value);
  auto fill = [&](const Span<2>& span) {
    uint32_t u = static_cast<uint32_t>(span.a[0]), v = static_cast<uint32_t>(span.a[1]);
    const uint32_t du = static_cast<uint32_t>(span.step[0]), dv = static_cast<uint32_t>(span.step[1]);
    uint8_t* row = destination + (rowOffset ? rowOffset[span.y] : span.y * kWidth);
    for (int32_t x = span.first; x <= span.last; ++x) {
      const int32_t column = R3D_WrapMul(static_cast<int32_t>(u) >> 8, pictureWidth) >> 8;
      const int32_t line = R3D_WrapMul(static_cast<int32_t>(v) >> 8, pictureHeight) >> 8;
      int32_t p = R3D_WrapAdd(column, R3D_WrapMul(line, pictureWidth));
      // Anything beyond the first 64000 bytes reads byte 0.
      if (p > 63999 || p < 0) p = 0;
      // Where the picture is 0 the pixel keeps its value: a selection, as
      // the mask's edges cannot be predicted.
      const uint8_t set = static_cast<uint8_t>(picture[p] != 0 ? 0xFF : 0);
      row[x] = static_cast<uint8_t>((written & set) | (row[x] & ~set));
      u += du, v += dv;
    }
  };
  WalkTriangle<2>({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, kRules, fill);
}

// The shadow level pixel - k limited to 160 .. 175.  When every pixel value
// gives the same level, as the show's k = 253 does (160), a span is filled
// with it at once.
static int32_t ShadowLevel(int32_t pixel, int32_t k) {
  const int32_t n = R3D_WrapSub(pixel, k);
  return n < 160 ? 160 : n > 175 ? 175 : n;
}

void R3D_FillShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t k,
                            uint8_t* destination) {
  constexpr WalkRules kRules{true, true, true};
  // pixel - k over 0..255 runs from `lowest` to `highest` unless it wraps.
  const int32_t lowest = R3D_WrapSub(0, k), highest = R3D_WrapSub(255, k);
  const bool ordered = lowest <= highest;
  const int constant = ordered && highest <= 160 ? 160 : ordered && lowest >= 175 ? 175 : -1;
  auto fill = [&](const Span<0>& span) {
    uint8_t* row = destination + span.y * kWidth;
    if (constant >= 0) {
      std::memset(row + span.first, constant, static_cast<size_t>(span.last - span.first + 1));
      return;
    }
    for (int32_t x = span.first; x <= span.last; ++x) row[x] = static_cast<uint8_t>(ShadowLevel(row[x], k));
  };
  WalkTriangle<0>({x0, y0, {}}, {x1, y1, {}}, {x2, y2, {}}, kRules, fill);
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
    R3D_FillMaskTriangle(a.screenX, a.screenY, a.u, a.v, b.screenX, b.screenY, b.u, b.v, c.screenX, c.screenY, c.u, c.v,
                         state.sources.maskPicture, destination, 320, 240, maskValue);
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
    R3D_FillLitTriangle(a.screenX, a.screenY, a.u, a.v, (a.rnx >> 1) + 32768, (a.rny >> 1) + 32768, b.screenX,
                        b.screenY, b.u, b.v, (b.rnx >> 1) + 32768, (b.rny >> 1) + 32768, c.screenX, c.screenY, c.u, c.v,
                        (c.rnx >> 1) + 32768, (c.rny >> 1) + 32768, state.sources.lightMap, texture, destination);
  }
}
