// The data kit's drawing kit: shapes, masks, noise and the deterministic
// random source and sine behind every picture the kit makes.  Owns no
// state; it never writes files.
#include "tools/datakit/paint.h"

#include <algorithm>
#include <cmath>

// Shapes turn geometry into pixels and store what the brush returns for the image coordinates, cut
// to 8 bits. A disc is a ring without a hole, and a thick line is a filled polygon capped by two
// discs, so the clipping sits in the few loops underneath. The random source advances the state
// its caller holds, so the order of draws decides the results. Noise instead hashes lattice
// coordinates with a seed and can be sampled in any order.
void Palette6::Set(int index, int r, int g, int b) {
  rgb[index * 3 + 0] = static_cast<uint8_t>(PNT_Clamp(r, 0, 63));
  rgb[index * 3 + 1] = static_cast<uint8_t>(PNT_Clamp(g, 0, 63));
  rgb[index * 3 + 2] = static_cast<uint8_t>(PNT_Clamp(b, 0, 63));
}

Image PNT_NewImage(int width, int height, int fill) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(fill));
  return image;
}

Brush PNT_Solid(int colour) {
  return [colour](int, int) { return colour; };
}

int PNT_Clamp(int value, int lo, int hi) { return value < lo ? lo : (value > hi ? hi : value); }

double PNT_Dither(int x, int y) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The half step keeps thresholds within 1/32..31/32, so a whole level never changes: 5 + 31/32
  // still truncates to 5.
  return (kBayer[y & 3][x & 3] + 0.5) / 16.0;
}

// Taylor series on [-pi/2, pi/2] after reduction: only +, -, *, / and floor,
// which round the same way everywhere.
double PNT_Sin(double radians) {
  // Subtracts the nearest whole number of turns, leaving -pi..pi. The two folds below use sin(pi -
  // x) = sin(x), so 3pi/4 becomes pi/4.
  double x = radians - 2.0 * kPi * std::floor(radians / (2.0 * kPi) + 0.5);
  if (x > kPi / 2) x = kPi - x;
  if (x < -kPi / 2) x = -kPi - x;
  double x2 = x * x, term = x, sum = x;
  for (int n = 1; n <= 9; ++n) {
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1));
    sum += term;
  }
  return sum;
}

double PNT_Cos(double radians) { return PNT_Sin(radians + kPi / 2); }

// A zero state would stay zero through every shift and xor.
Rng PNT_Seed(uint32_t seed) { return Rng{seed ? seed : 0x9E3779B9u}; }

uint32_t PNT_Next(Rng& rng) {
  uint32_t x = rng.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng.state = x;
  return x;
}

int PNT_Range(Rng& rng, int lo, int hi) {
  // Needs hi >= lo, since a span of 0 would divide by zero. A draw is used up even when lo equals
  // hi.
  return lo + static_cast<int>(PNT_Next(rng) % static_cast<uint32_t>(hi - lo + 1));
}

// The top 24 bits over 2^24: the largest result is 16777215/16777216, just below 1.
double PNT_Unit(Rng& rng) { return (PNT_Next(rng) >> 8) / 16777216.0; }

static void Plot(Image& image, int x, int y, const Brush& brush) {
  if (image.Inside(x, y)) image.At(x, y) = static_cast<uint8_t>(brush(x, y));
}

void PNT_FillRect(Image& image, int left, int top, int right, int bottom, const Brush& brush) {
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x)
      image.At(x, y) = static_cast<uint8_t>(brush(x, y));
}

double PNT_Distance(double dx, double dy) {
  double across = dx / kPixelAspect;
  return std::sqrt(across * across + dy * dy);
}

void PNT_FillRing(Image& image, double cx, double cy, double inner, double outer, const Brush& brush) {
  double wide = outer * kPixelAspect;
  int y0 = static_cast<int>(std::floor(cy - outer)), y1 = static_cast<int>(std::ceil(cy + outer));
  int x0 = static_cast<int>(std::floor(cx - wide)), x1 = static_cast<int>(std::ceil(cx + wide));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double dx = (x + 0.5 - cx) / kPixelAspect, dy = y + 0.5 - cy, d2 = dx * dx + dy * dy;
      // The outer edge is excluded and the inner included, so concentric rings sharing a radius
      // neither overlap nor leave a gap.
      if (d2 < outer * outer && d2 >= inner * inner) Plot(image, x, y, brush);
    }
}

void PNT_FillDisc(Image& image, double cx, double cy, double radius, const Brush& brush) {
  PNT_FillRing(image, cx, cy, 0.0, radius, brush);
}

void PNT_FillPolygon(Image& image, const std::vector<double>& xy, const Brush& brush) {
  size_t n = xy.size() / 2;
  if (n < 3) return;
  std::vector<double> crossings;
  for (int y = 0; y < image.height; ++y) {
    double sy = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < n; ++i) {
      double ax = xy[2 * i], ay = xy[2 * i + 1];
      double bx = xy[2 * ((i + 1) % n)], by = xy[2 * ((i + 1) % n) + 1];
      // Counting one end of each edge keeps the crossings paired when a vertex lies exactly on the
      // sample row. It also rejects horizontal edges, so by - ay is never zero here.
      if ((ay <= sy && by > sy) || (by <= sy && ay > sy)) crossings.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // The first pixel whose centre is at or right of the crossing: 2.5 gives 2, 2.6 gives 3. The
      // same rounding gives the exclusive right end, so polygons sharing an edge do not overlap.
      int xa = static_cast<int>(std::ceil(crossings[i] - 0.5));
      int xb = static_cast<int>(std::ceil(crossings[i + 1] - 0.5));
      for (int x = std::max(xa, 0); x < std::min(xb, image.width); ++x)
        image.At(x, y) = static_cast<uint8_t>(brush(x, y));
    }
  }
}

void PNT_ThickLine(Image& image, double x0, double y0, double x1, double y1, double radius, const Brush& brush) {
  double dx = x1 - x0, dy = y1 - y0, length = PNT_Distance(dx, dy);
  if (length > 0) {  // the same thickness across the line as the caps, on the screen
    // The perpendicular is taken in screen rows, then its x part is stretched back to pixels. With
    // dx = 12, dy = 0 the length is 10 and the offset is (0, radius); a vertical line gets 1.2 *
    // radius sideways. A zero-length line skips this and leaves just the discs.
    double nx = -dy / length * radius * kPixelAspect, ny = dx / kPixelAspect / length * radius;
    PNT_FillPolygon(image, {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny}, brush);
  }
  PNT_FillDisc(image, x0, y0, radius, brush);
  PNT_FillDisc(image, x1, y1, radius, brush);
}

std::vector<double> PNT_StarOutline(double cx, double cy, double inner, double outer, int points, double phase) {
  std::vector<double> xy;
  for (int i = 0; i < points * 2; ++i) {
    // Tips fall on even i and notches on odd i, half a tip spacing apart.
    double angle = phase + i * kPi / points, r = (i % 2) ? inner : outer;
    xy.push_back(cx + r * kPixelAspect * PNT_Cos(angle));
    xy.push_back(cy + r * PNT_Sin(angle));
  }
  return xy;
}

void PNT_PaintMask(Image& image, const Image& mask, int dx, int dy, const Brush& brush) {
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (mask.At(x, y)) Plot(image, x + dx, y + dy, brush);
}

Image PNT_Dilate(const Image& mask, int radius) {
  // Growth goes into a separate image so that newly set pixels do not spread again.
  Image grown = PNT_NewImage(mask.width, mask.height, 0);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      if (!mask.At(x, y)) continue;
      // The extra radius in the bound rounds the small discs: radius 1 allows 2 and fills a 3 x 3
      // block, radius 2 allows 6 and drops the corners at 8.
      for (int oy = -radius; oy <= radius; ++oy)
        for (int ox = -radius; ox <= radius; ++ox)
          if (ox * ox + oy * oy <= radius * radius + radius && grown.Inside(x + ox, y + oy))
            grown.At(x + ox, y + oy) = 1;
    }
  return grown;
}

static double Lattice(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0;
}

// The remainder takes the sign of value, so -1 with period 4 gives -1, then 3. The period must be
// positive.
static int Wrap(int value, int period) { return ((value % period) + period) % period; }

double PNT_Noise(double x, double y, int periodX, int periodY, uint32_t seed) {
  // Floor, unlike a cast, keeps the fraction in 0..1 below zero: -0.25 lies in cell -1 at 0.75.
  double fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  double tx = x - fx, ty = y - fy;
  // This easing has zero slope at both ends, which hides creases along the cell borders.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  int x0 = Wrap(ix, periodX), x1 = Wrap(ix + 1, periodX), y0 = Wrap(iy, periodY), y1 = Wrap(iy + 1, periodY);
  double top = Lattice(x0, y0, seed) + (Lattice(x1, y0, seed) - Lattice(x0, y0, seed)) * tx;
  double bottom = Lattice(x0, y1, seed) + (Lattice(x1, y1, seed) - Lattice(x0, y1, seed)) * tx;
  return top + (bottom - top) * ty;
}

double PNT_Fractal(double x, double y, int periodX, int periodY, int octaves, uint32_t seed) {
  double sum = 0, weight = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // Periods double along with the coordinates, so every octave repeats over the same distance as
    // the first.
    sum += weight * PNT_Noise(x, y, periodX, periodY, seed + o * 101);
    total += weight;
    x *= 2;
    y *= 2;
    periodX *= 2;
    periodY *= 2;
    weight *= 0.5;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the result in 0..1; octaves must
  // be at least 1.
  return sum / total;
}

// The arctangent series, for |t| <= tan(pi / 12) where twelve terms reach
// double precision.
static double AtanSmall(double t) {
  double t2 = t * t, term = t, sum = t;
  for (int n = 1; n <= 12; ++n) {
    term *= -t2;
    sum += term / (2 * n + 1);
  }
  return sum;
}

// 0 <= t <= 1: above tan(pi / 12) the angle is taken relative to pi / 6.
static double AtanUnit(double t) {
  const double k = 0.57735026918962576;  // tan(pi / 6)
  // The tangent difference formula brings t back into AtanSmall's range: t = 1 gives about 0.268,
  // the limit itself.
  if (t > 0.26794919243112270) return kPi / 6 + AtanSmall((t - k) / (1 + t * k));
  return AtanSmall(t);
}

double PNT_Atan2(double y, double x) {
  double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  if (ax == 0 && ay == 0) return 0;
  // Dividing the smaller by the larger keeps the ratio within AtanUnit's 0..1. The quadrant is
  // restored afterwards, x before y: (-1, -1) goes from pi/4 to 3pi/4 to -3pi/4.
  double a = ay <= ax ? AtanUnit(ay / ax) : kPi / 2 - AtanUnit(ax / ay);
  if (x < 0) a = kPi - a;
  return y < 0 ? -a : a;
}
