// The kept first versions of the show's per-pixel kernels (see reference.h).
#include "reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine3d/fixed.h"
#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "engine3d/wire.h"
#include "gfx/pixel.h"
#include "platform/types.h"
#include "scenes/scenes.h"
#include "shell/memory.h"

namespace ref {

namespace {

// Renders the show's effects pixel by pixel into 320 by 200 byte frames, and also holds a face
// sort, a PCX decoder and a float parser. The twirl and credits composers build their frame in the
// shared workA, with workB as the credits' second buffer, while the other drawing functions write
// where the caller says. The sort and the wire steps work on the mesh chosen by currentSlot, which
// must be set first. The three triangle fills share one edge walker and differ in their rules and
// pixel callback.
int32_t Wrap(int32_t i) { return i & 255; }

// The four sine indices of every radius for one frame.
struct TwirlIndices {
  uint8_t xa[256], ya[256], yb[256], xb[256];
};

// The twist depends only on the radius, so the angles are worked out once for each of 256 radii.
// Variant 1 uses one angle for all four terms, a plain rotation; otherwise spin is added, left out
// or subtracted term by term. At radius 189 the twist is zero, so variant 1 with spin 10 gives 74,
// 10, 74 and 10.
TwirlIndices IndicesFor(int variant, int32_t spin, int32_t amplitude) {
  TwirlIndices t;
  for (int32_t r = 0; r < 256; ++r) {
    if (variant == 1) {
      const int32_t k = amplitude * sineTable[Wrap(4 * r)] / 7;
      const int32_t turn = Wrap((189 - r) * k >> 24) + spin;
      t.xa[r] = static_cast<uint8_t>(Wrap(turn + 64));
      t.ya[r] = static_cast<uint8_t>(Wrap(turn));
      t.yb[r] = static_cast<uint8_t>(Wrap(turn + 64));
      t.xb[r] = static_cast<uint8_t>(Wrap(turn));
    } else {
      const int32_t k = amplitude * sineTable[r];
      const int32_t a = Wrap((189 - r) * k >> 24);
      t.xa[r] = static_cast<uint8_t>(Wrap(a + 64 + spin));
      t.ya[r] = static_cast<uint8_t>(Wrap(a + spin));
      t.yb[r] = static_cast<uint8_t>(Wrap(a + 64));
      t.xb[r] = static_cast<uint8_t>(Wrap(a - spin));
    }
  }
  return t;
}

// Spin counts as degrees here, although the table indices use it as steps of a 256-step turn. A
// spin of 90 gives about 58982, which is 0.9 in 16.16 fixed point.
int32_t TwirlAmplitude(int32_t spin) { return R3D_Trunc(std::sin(spin * kShowPi / 180.0) * 0.9 * 65536.0); }

}  // namespace

// Works back from each screen pixel to a position in the star picture. The background goes in
// first and shows wherever that position falls outside the picture or the star's byte is 0. The
// values in radialTable index 256-entry arrays, so they must stay below 256.
void ComposeTwirlFrame(int variant, int32_t spin) {
  std::memcpy(workA, twirlBackground, kFrameBytes);
  const TwirlIndices t = IndicesFor(variant, spin, TwirlAmplitude(spin));
  for (int32_t row = 0; row < kScreenHeight; ++row) {
    const int32_t rowStart = row * kScreenWidth;
    for (int32_t column = 0; column < kScreenWidth; ++column) {
      const int32_t r = radialTable[rowStart + column];
      const int32_t u = (sineByX[t.xa[r]][column] + sineByY[t.ya[r]][row]) >> 8;
      const int32_t v = (sineByY[t.yb[r]][row] - sineByX[t.xb[r]][column]) >> 8;
      if (u < -160 || u >= 160 || v < -100 || v >= 100) continue;
      const uint8_t star = twirlStar[(v + 100) * kScreenWidth + u + 160];
      if (star != 0) workA[rowStart + column] = star;
    }
  }
}

// Multiplies sines by centred coordinates at each pixel, where ComposeTwirlFrame adds two table
// entries per coordinate.
void ComposeTwirlFrameNaive(int variant, int32_t spin) {
  std::memcpy(workA, twirlBackground, kFrameBytes);
  const int32_t amplitude = TwirlAmplitude(spin);
  auto S = [](int32_t i) { return sineTable[Wrap(i)]; };
  for (int32_t row = 0; row < kScreenHeight; ++row) {
    const int32_t y = row - 100;
    for (int32_t column = 0; column < kScreenWidth; ++column) {
      const int32_t x = column - 160;
      const int32_t r = radialTable[row * kScreenWidth + column];
      int32_t u, v;
      if (variant == 1) {
        const int32_t k = amplitude * S(4 * r) / 7;
        const int32_t t = Wrap((189 - r) * k >> 24) + spin;
        u = (S(t + 64) * x + S(t) * y) >> 8;
        v = (S(t + 64) * y - S(t) * x) >> 8;
      } else {
        const int32_t k = amplitude * S(r);
        const int32_t a = Wrap((189 - r) * k >> 24);
        u = (S(a + 64 + spin) * x + S(a + spin) * y) >> 8;
        v = (S(a + 64) * y - S(a - spin) * x) >> 8;
      }
      if (u < -160 || u >= 160 || v < -100 || v >= 100) continue;
      const uint8_t star = twirlStar[(v + 100) * kScreenWidth + u + 160];
      if (star != 0) workA[row * kScreenWidth + column] = star;
    }
  }
}

void CopyKeyed(const uint8_t* source, uint8_t* destination, int key) {
  const uint8_t k = static_cast<uint8_t>(key);
  for (int i = 0; i < kFrameBytes; ++i)
    if (source[i] != k) destination[i] = source[i];
}

// Clips against the frame only, so the caller must keep the source rectangle inside the picture.
// With left at -5 the first five columns are skipped and source column sourceX + 5 lands at frame
// column 0.
void CopyKeyedBlock(const uint8_t* source, int32_t stride, int32_t sourceX, int32_t sourceY, int32_t width,
                    int32_t height, int32_t left, int32_t top, uint8_t* frame, uint8_t key) {
  for (int32_t y = 0; y < height; ++y) {
    const int32_t row = top + y;
    if (row < 0 || row >= kScreenHeight) continue;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t column = left + x;
      if (column < 0 || column >= kScreenWidth) continue;
      const uint8_t value = source[(sourceY + y) * stride + sourceX + x];
      if (value != key) frame[row * kScreenWidth + column] = value;
    }
  }
}

// Draws the wire meshes, blurs them into workB and draws them again there, so sharp lines lie over
// their own blur. That layer is then keyed over the credits picture in workA, whose lines are no
// longer needed. On return currentSlot is 5.
void ComposeCreditsFrame(uint32_t frames) {
  constexpr int kFirstWireSlot = 3, kWireSlots = 3;
  constexpr uint8_t kLineBackground = 255;
  currentSlot = kFirstWireSlot;
  SCN_SetCreditsPose(SCN_ComputeCreditsAngle(frames));
  // The fill covers one byte before the frame and one after it, so workA needs writable room on
  // both sides.
  std::memset(workA - 1, kLineBackground, kFrameBytes + 2);
  for (int k = 0; k < kWireSlots; ++k) {
    currentSlot = kFirstWireSlot + k;
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_ProjectWire();
    R3D_DrawWire(workA);
  }
  PIX_Blur(workA, workB);
  for (int k = 0; k < kWireSlots; ++k) {
    currentSlot = kFirstWireSlot + k;
    R3D_DrawWire(workB);
  }
  std::memcpy(workA, creditsPicture, kFrameBytes);
  CopyKeyed(workB, workA, kLineBackground);
}

// The offset counts rows. With 10 the shift is 3200 bytes, so source rows 0 to 189 land on rows 10
// to 199; from 200 on the range is empty. The product is 64-bit so that a large offset cannot
// overflow it.
void OverlayShifted(const uint8_t* source, uint8_t* destination, int32_t offset) {
  const int64_t shift = static_cast<int64_t>(offset) * kScreenWidth;
  const int64_t first = std::max<int64_t>(shift, -kFrameBytes);
  const int64_t end = std::min<int64_t>(shift + kFrameBytes, kFrameBytes);
  for (int64_t i = first; i < end; ++i) {
    uint8_t v = source[i - shift];
    if (v != 0) destination[i] = v;
  }
}

// Clips once, before the loops; minEdge is the first frame row and column that may be written.
// With left at -10 and minEdge 0, drawing starts at picture column 10. A picture wholly off the
// frame gives empty ranges.
void LayPicture(const uint8_t* picture, int32_t width, int32_t height, int32_t left, int32_t top, uint8_t* frame,
                int32_t minEdge) {
  const int32_t firstRow = std::max(minEdge - top, 0);
  const int32_t lastRow = std::min(height, kScreenHeight - top);
  const int32_t firstColumn = std::max(minEdge - left, 0);
  const int32_t lastColumn = std::min(width, kScreenWidth - left);
  for (int32_t y = firstRow; y < lastRow; ++y) {
    const uint8_t* source = picture + static_cast<int64_t>(y) * width;
    const int32_t rowStart = (top + y) * kScreenWidth + left;
    for (int32_t x = firstColumn; x < lastColumn; ++x) {
      if (source[x] != 0) frame[rowStart + x] = source[x];
    }
  }
}

namespace {

constexpr int32_t kNone = -1;

struct SortRecord {
  int32_t key, face, next;
};

struct SortState {
  SortRecord records[kMaxProjected];
  int32_t headA[256], headB[256], tail[256];
};

SortState sortState;

}  // namespace

// A radix sort on depth, lowest byte first, that relinks records instead of moving them. Each pass
// reads its buckets from 255 down, which leaves the lower three bytes descending, while the final
// read takes the top byte upwards. Depths from -16777216 to 16777215 therefore come out largest
// first: 5, 300 and -1 give faces 1, 0, 2. Equal depths keep their face order.
void SortFaces(int32_t* order) {
  const MeshSlot& slot = meshSlots[currentSlot];
  int32_t count = R3D_UsableFaces(slot);
  if (count > kMaxProjected) count = kMaxProjected;
  if (count <= 0) return;
  SortState& state = sortState;
  SortRecord* records = state.records;
  for (int32_t i = 0; i < count; ++i) records[i] = SortRecord{slot.faces[i].depth, i, i + 1};
  records[count - 1].next = kNone;
  for (int b = 0; b < 256; ++b) state.headA[b] = state.headB[b] = kNone;
  state.headA[0] = 0;
  int32_t* source = state.headA;
  int32_t* destination = state.headB;
  for (int shift = 0; shift < 32; shift += 8) {
    for (int b = 0; b < 256; ++b) destination[b] = state.tail[b] = kNone;
    for (int b = 255; b >= 0; --b) {
      int32_t r = source[b];
      while (r != kNone) {
        int32_t next = records[r].next;
        uint32_t bucket = (static_cast<uint32_t>(records[r].key) >> shift) & 255;
        records[r].next = kNone;
        if (state.tail[bucket] == kNone) {
          destination[bucket] = r;
        } else {
          records[state.tail[bucket]].next = r;
        }
        state.tail[bucket] = r;
        r = next;
      }
    }
    std::swap(source, destination);
  }
  // Pushing each record on the front reverses the list, and filling order from its end reverses it
  // back.
  int32_t result = kNone;
  for (int b = 0; b < 256; ++b) {
    int32_t r = source[b];
    while (r != kNone) {
      int32_t next = records[r].next;
      records[r].next = result;
      result = r;
      r = next;
    }
  }
  int32_t position = count - 1;
  for (int32_t r = result; r != kNone; r = records[r].next) order[position--] = records[r].face;
}

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

template <int N>
struct Corner {
  int32_t x, y;
  std::array<int32_t, N> a;
};

// With shiftedXStep the 16.16 x distance is divided directly, lastRowIncluded adds the bottom row,
// and pointSpans keeps a span whose two ends share a column.
struct WalkRules {
  bool shiftedXStep, lastRowIncluded, pointSpans;
};

int32_t Advance(int32_t value, int32_t step, int64_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step) * static_cast<uint32_t>(n));
}
int32_t Mul(int32_t a, int32_t b) { return R3D_WrapMul(a, b); }
int32_t Sub(int32_t a, int32_t b) { return R3D_WrapSub(a, b); }
int32_t Add(int32_t a, int32_t b) { return R3D_WrapAdd(a, b); }
int32_t Shl16(int32_t a) { return R3D_WrapShl(a, 16); }

// The two ways round differently: for dx 10 and dy 3, shifting first gives 218453, while the
// rounded inverse 21845 times 10 gives 218450.
int32_t EdgeXStep(const WalkRules& rules, int32_t dx, int32_t dy, int32_t inv) {
  return rules.shiftedXStep ? R3D_Divide(Shl16(dx), dy) : Mul(inv, dx);
}

// Sorts the corners by y, then walks the long edge from top to bottom against the two short edges
// through the middle corner. Edge positions are 16.16 fixed point, while attributes keep the
// caller's scale. Both edges advance after each row, so the long edge carries on into the lower
// half.
template <int N, class Plot>
void WalkTriangle(Corner<N> c0, Corner<N> c1, Corner<N> c2, const WalkRules& rules, Plot plot) {
  if (c0.y > c2.y) std::swap(c0, c2);
  if (c1.y > c2.y) std::swap(c1, c2);
  if (c0.y > c1.y) std::swap(c0, c1);
  // A triangle of no height would divide by zero below.
  if (c0.y == c2.y) return;
  int32_t inv = R3D_Divide(65536, Sub(c2.y, c0.y));
  int32_t longXStep = EdgeXStep(rules, Sub(c2.x, c0.x), Sub(c2.y, c0.y), inv);
  std::array<int32_t, N> longStep, spanStep, shortStep;
  for (int i = 0; i < N; ++i) longStep[i] = Mul(inv, Sub(c2.a[i], c0.a[i])) >> 16;
  int32_t h = Sub(c1.y, c0.y);
  int32_t width = Sub(Sub(c1.x, c0.x), Mul(longXStep, h) >> 16);
  int32_t invWidth = width == 0 ? 0 : R3D_Divide(65536, width);
  // One step per column serves the whole triangle. If the middle corner lies 16 columns right of
  // the long edge and its value is 160 higher, the inverse is 4096 and the step 10.
  for (int i = 0; i < N; ++i)
    spanStep[i] = width == 0 ? 0 : Mul(Sub(Sub(c1.a[i], c0.a[i]), Mul(longStep[i], h)), invWidth) >> 16;
  int32_t longX = Shl16(c0.x), shortX = Shl16(c0.x);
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
    // Columns off the left side are skipped in one go: a span starting at -3 advances its
    // attributes by three steps.
    if (x < 0) {
      for (int i = 0; i < N; ++i) run[i] = Advance(run[i], spanStep[i], int64_t{0} - x);
      x = 0;
    }
    int32_t last = right < kWidth - 1 ? right : kWidth - 1;
    for (; x <= last; ++x) {
      plot(x, y, run);
      for (int i = 0; i < N; ++i) run[i] = Add(run[i], spanStep[i]);
    }
  };
  // Draws rows from first up to but not including end, and returns false at the bottom of the
  // screen so that the lower half is skipped. Rows above the screen only advance the edges: -10 to
  // 5 skips 10 rows, and -10 to -4 skips 6 and draws none.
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
    int32_t upperInv = R3D_Divide(65536, Sub(c1.y, c0.y));
    shortXStep = EdgeXStep(rules, Sub(c1.x, c0.x), Sub(c1.y, c0.y), upperInv);
    for (int i = 0; i < N; ++i) shortStep[i] = Mul(upperInv, Sub(c1.a[i], c0.a[i])) >> 16;
    if (!rows(c0.y, c1.y)) return;
  } else {
    shortX = Shl16(c1.x);
    shortA = c1.a;
  }
  // The middle corner's row belongs to this half, as the upper one stops before it. After an upper
  // half shortX is carried over, not reset to c1.x. A flat bottom skips this block, so
  // lastRowIncluded does not affect it.
  if (c1.y != c2.y) {
    int32_t lowerInv = R3D_Divide(65536, Sub(c2.y, c1.y));
    shortXStep = EdgeXStep(rules, Sub(c2.x, c1.x), Sub(c2.y, c1.y), lowerInv);
    for (int i = 0; i < N; ++i) shortStep[i] = Mul(lowerInv, Sub(c2.a[i], c1.a[i])) >> 16;
    rows(c1.y, int64_t{c2.y} + (rules.lastRowIncluded ? 1 : 0));
  }
}

}  // namespace

// u and v pick the texel, s and t the light level. Bits 8 to 15 of each are used, so both 256 by
// 256 maps repeat at their edges.
void FillLitTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t s0, int32_t t0, int32_t x1, int32_t y1,
                     int32_t u1, int32_t v1, int32_t s1, int32_t t1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                     int32_t s2, int32_t t2, const uint8_t* lightMap, const uint8_t* texture, const uint8_t* shade,
                     uint8_t* destination) {
  constexpr WalkRules kRules{false, false, false};
  WalkTriangle<4>({x0, y0, {u0, v0, s0, t0}}, {x1, y1, {u1, v1, s1, t1}}, {x2, y2, {u2, v2, s2, t2}}, kRules,
                  [&](int32_t x, int32_t y, const std::array<int32_t, 4>& a) {
                    uint8_t texel = texture[((a[1] >> 8) & 255) * 256 + ((a[0] >> 8) & 255)];
                    uint8_t level = lightMap[((a[3] >> 8) & 255) * 256 + ((a[2] >> 8) & 255)];
                    // Texel 2 at level 10 reads entry 552; a level of 64 or more runs on into the
                    // next texel's entries.
                    destination[y * kWidth + x] = shade[(texel * 256 + level * 4) & 0xFFFF];
                  });
}

void FillMaskTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1, int32_t u1, int32_t v1,
                      int32_t x2, int32_t y2, int32_t u2, int32_t v2, const uint8_t* picture, uint8_t* destination,
                      const int32_t* rowOffset, int32_t pictureWidth, int32_t pictureHeight, int32_t value) {
  constexpr WalkRules kRules{false, false, false};
  uint8_t written = static_cast<uint8_t>(value);
  WalkTriangle<2>({x0, y0, {u0, v0}}, {x1, y1, {u1, v1}}, {x2, y2, {u2, v2}}, kRules,
                  [&](int32_t x, int32_t y, const std::array<int32_t, 2>& a) {
                    // After the shift u and v are 256ths of the picture's size, not pixels. In a
                    // 320 by 200 picture 128 on both axes gives 160 + 32000 = 32160. A result
                    // outside 0 to 63999 reads pixel 0.
                    int32_t p =
                        Add(Mul(a[0] >> 8, pictureWidth) >> 8, Mul(Mul(a[1] >> 8, pictureHeight) >> 8, pictureWidth));
                    if (p > 63999 || p < 0) p = 0;
                    if (picture[p] != 0) destination[rowOffset[y] + x] = written;
                  });
}

// Darkens by index what is already in the destination: 170 less 4 gives 166, while a pixel of 10
// is raised to 160 by the clamp.
void FillShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t k,
                        uint8_t* destination) {
  constexpr WalkRules kRules{true, true, true};
  WalkTriangle<0>({x0, y0, {}}, {x1, y1, {}}, {x2, y2, {}}, kRules,
                  [&](int32_t x, int32_t y, const std::array<int32_t, 0>&) {
                    uint8_t& pixel = destination[y * kWidth + x];
                    int32_t n = Sub(pixel, k);
                    if (n < 160) n = 160;
                    if (n > 175) n = 175;
                    pixel = static_cast<uint8_t>(n);
                  });
}

// Bresenham's line, both ends drawn and each pixel clipped on its own. From (0,0) to (4,2) the
// error starts at 0, which already steps y, so the pixels are (0,0), (1,1), (2,1), (3,2) and
// (4,2). Equal ends draw one pixel.
void DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t* destination) {
  auto plot = [&](int16_t x, int16_t y) {
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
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

namespace {

struct PcxHeader {
  uint8_t manufacturer, version, encoding, bitsPerPixel, planes;
  int width, height;
};

struct PcxStream {
  std::FILE* file;
  // The end of the file reads as 255, which the decoder takes for a run code, so rows still fill
  // and the loops end on a cut-off file.
  uint8_t Next() {
    int c = std::getc(file);
    return c == EOF ? 255 : static_cast<uint8_t>(c);
  }
};

// At one bit per pixel a byte yields eight pixels, highest bit first, each ORed in at its plane's
// bit: 0x80 on plane 2 adds 4 to the first. Planes past the eighth shift out of the byte.
void EmitValue(uint8_t*& out, int& x, uint8_t value, const PcxHeader& h, int plane) {
  if (h.bitsPerPixel == 1) {
    int shift = plane < 8 ? plane : 8;
    for (int bit = 7; bit >= 0; --bit) *out++ |= static_cast<uint8_t>(((value >> bit) & 1) << shift);
    x += 8;
  } else {
    *out++ = value;
    x += 1;
  }
}

}  // namespace

// Returns 1 on success and 0 otherwise. Each output pointer may be null, for instance to read only
// the size. Width and height are stored before the size checks, so they can be set even when the
// result is 0.
int PcxLoad(const char* path, uint8_t* pixels, uint8_t* palette, int* width, int* height, size_t capacity) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  PcxStream in{file};
  auto finish = [&](int result) {
    std::fclose(file);
    return result;
  };
  uint8_t raw[128];
  if (std::fread(raw, 1, 128, file) != 128) return finish(0);
  PcxHeader h{raw[0], raw[1], raw[2], raw[3], raw[65], 0, 0};
  h.width = (raw[8] | raw[9] << 8) - (raw[4] | raw[5] << 8) + 1;
  h.height = (raw[10] | raw[11] << 8) - (raw[6] | raw[7] << 8) + 1;
  if (h.manufacturer != 10 || h.version != 5 || h.encoding != 1) return finish(0);
  if (h.bitsPerPixel == 8 && h.planes != 1) return finish(0);
  if (width) *width = h.width;
  if (height) *height = h.height;
  if (h.width <= 0 || h.height <= 0) return finish(0);
  // One-bit rows are written in whole bytes, so a width of 100 takes 104 pixels per row.
  size_t stride = h.bitsPerPixel == 1 ? 8 * ((static_cast<size_t>(h.width) + 7) / 8) : static_cast<size_t>(h.width);
  if (pixels && stride * static_cast<size_t>(h.height) > capacity) return finish(0);
  if (palette) {
    if (h.bitsPerPixel == 1 && h.planes == 4) {
      std::memset(palette, 0, kPaletteBytes);
      for (int i = 0; i < 48; ++i) palette[i] = raw[16 + i] / 4;
    } else if (h.bitsPerPixel == 8 && h.planes == 1) {
      uint8_t bytes[kPaletteBytes];
      // Whatever a short or failed read does not deliver stays 255 and becomes 63 after the
      // division.
      std::memset(bytes, 255, sizeof bytes);
      if (std::fseek(file, -kPaletteBytes, SEEK_END) == 0) {
        size_t got = std::fread(bytes, 1, sizeof bytes, file);
        if (got < sizeof bytes) std::memset(bytes + got, 255, sizeof bytes - got);
      }
      for (int i = 0; i < kPaletteBytes; ++i) palette[i] = bytes[i] / 4;
    } else {
      return finish(0);
    }
  }
  if (pixels && std::fseek(file, 128, SEEK_SET) == 0) {
    uint8_t* rowStart = pixels;
    for (int row = 0; row < h.height; ++row) {
      std::memset(rowStart, 0, static_cast<size_t>(h.width));
      for (int plane = 0; plane < h.planes; ++plane) {
        uint8_t* out = rowStart;
        int x = 0;
        while (x < h.width) {
          uint8_t code = in.Next();
          // Codes from 192 up hold a count in their low six bits: 197 then 7 writes five 7s. A run
          // is cut at the end of the row and the rest dropped.
          if (code >= 192) {
            int run = code & 63;
            uint8_t value = in.Next();
            for (int i = 0; i < run && x < h.width; ++i) EmitValue(out, x, value, h, plane);
          } else {
            EmitValue(out, x, code, h, plane);
          }
        }
      }
      rowStart += stride;
    }
  }
  return finish(1);
}

// strtof needs a terminated string, so the range, end excluded, is copied first. Text that does
// not start with a number gives 0.
float ParseFloat(const char* begin, const char* end) {
  std::string text(begin, end);
  return std::strtof(text.c_str(), nullptr);
}

}  // namespace ref
