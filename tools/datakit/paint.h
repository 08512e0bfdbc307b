// The data kit's drawing kit: an indexed image, a deterministic random
// source and sine, and the shapes, masks and noise the pictures are made of.
// Owns no state; every operation works on the image or mask it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

// An 8-bit indexed picture, row-major, stride = width.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A 6-bit palette (256 x red, green, blue in 0..63), as the show keeps it.
struct Palette6 {
  uint8_t rgb[768] = {};
  void Set(int index, int r, int g, int b);
};

// The colour a shape writes at (x, y).
using Brush = std::function<int(int x, int y)>;

struct Rng {
  uint32_t state;
};

// Degrees and turns become radians with the show's own value of pi.
constexpr double kPi = kShowPi;

// The show's 320 x 200 frame fills a 4:3 screen, so a pixel is 5/6 as wide
// as it is tall: whatever is meant to look round is drawn 6 pixels wide for
// every 5 tall.  Radii are given in rows; the shapes below stretch them
// across by this factor.
constexpr double kPixelAspect = 1.2;

Image PNT_NewImage(int width, int height, int fill);
Brush PNT_Solid(int colour);

// Sine and cosine from basic arithmetic only, so the kit writes the same
// bytes on any machine whatever its maths library rounds differently.
double PNT_Sin(double radians);
double PNT_Cos(double radians);

// xorshift32 seeded with `seed` (0 replaced by a fixed constant).
Rng PNT_Seed(uint32_t seed);
uint32_t PNT_Next(Rng& rng);
int PNT_Range(Rng& rng, int lo, int hi);  // lo .. hi inclusive
double PNT_Unit(Rng& rng);                // 0 .. 1 exclusive

// Distance of (dx, dy) as the screen shows it, in rows.
double PNT_Distance(double dx, double dy);

// Shapes: pixels outside the image are dropped.  Rectangles exclude their
// right and bottom edges; discs and rings are centred on a real point and
// round on the screen (radius in rows, kPixelAspect times as wide).
void PNT_FillRect(Image& image, int left, int top, int right, int bottom, const Brush& brush);
void PNT_FillDisc(Image& image, double cx, double cy, double radius, const Brush& brush);
void PNT_FillRing(Image& image, double cx, double cy, double inner, double outer, const Brush& brush);
// Even-odd fill of a polygon given as x0, y0, x1, y1, ... (pixel centres inside).
void PNT_FillPolygon(Image& image, const std::vector<double>& xy, const Brush& brush);
void PNT_ThickLine(Image& image, double x0, double y0, double x1, double y1, double radius, const Brush& brush);
// A star of `points` tips between radii inner and outer (in rows, round on
// the screen), first tip at `phase`.
std::vector<double> PNT_StarOutline(double cx, double cy, double inner, double outer, int points, double phase);

// Masks are Images of 0 / 1.  Paints brush wherever mask is set, with the
// mask's top-left at (dx, dy) in the image.
void PNT_PaintMask(Image& image, const Image& mask, int dx, int dy, const Brush& brush);
// The mask grown by a disc of `radius` pixels.
Image PNT_Dilate(const Image& mask, int radius);

// Tileable value noise in 0..1: period in lattice cells along x and y.
double PNT_Noise(double x, double y, int periodX, int periodY, uint32_t seed);
// Sum of `octaves` noises, each of double frequency and half weight, in 0..1.
double PNT_Fractal(double x, double y, int periodX, int periodY, int octaves, uint32_t seed);

int PNT_Clamp(int value, int lo, int hi);
// 4 x 4 ordered dither threshold in 0..1, added to a level before
// truncation so gradients band less.
double PNT_Dither(int x, int y);

// Angle of (x, y) in -pi .. pi from basic arithmetic only.
double PNT_Atan2(double y, double x);
