// The totem scene's pictures: the night backdrop, the three carved figures
// in their cutting rectangles, and the bonfire animation that plays in the
// window at the ring's centre.  Owns their design; draws only in the totem
// palette's ranges (palettes.h).
#include <cmath>
#include <vector>

#include "tools/datakit/art.h"
#include "tools/datakit/flc_writer.h"
#include "tools/datakit/palettes.h"

Image ART_TotemBackground() {
  Image image = PNT_NewImage(320, 200, 0);
  const int horizon = 138;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int colour;
      if (y < horizon) {
        colour = kTotemSky + PNT_Clamp(static_cast<int>(31.0 * y / horizon + PNT_Dither(x, y)), 0, 31);
      } else {
        // Ground lit by the fire: brighter towards the centre bottom.
        double dx = (x + 0.5 - 160) / 150, dy = (y + 0.5 - 196) / 60, glow = 1 - std::sqrt(dx * dx + dy * dy);
        double grain = PNT_Fractal(x / 8.0, y / 3.0, 40, 67, 3, 5);
        colour = kTotemGround +
                 PNT_Clamp(static_cast<int>(2 + 4 * grain + (glow > 0 ? glow * 11 : 0) + PNT_Dither(x, y)), 0, 15);
      }
      image.At(x, y) = static_cast<uint8_t>(colour);
    }
  Rng rng = PNT_Seed(314);
  for (int i = 0; i < 120; ++i) {
    int x = PNT_Range(rng, 0, 319), y = PNT_Range(rng, 0, 100);
    image.At(x, y) = static_cast<uint8_t>(kTotemMoon + PNT_Range(rng, 4, 15));
  }
  PNT_FillDisc(image, 62, 44, 24, PNT_Solid(kTotemMoon + 2));
  PNT_FillDisc(image, 62, 44, 21, [](int x, int y) {
    double n = PNT_Fractal(x / 5.0, y / 5.0, 64, 40, 2, 9);
    return kTotemMoon + PNT_Clamp(static_cast<int>(10 + 5 * n), 0, 15);
  });
  // Mesas against the sky.
  for (int x = 0; x < 320; ++x) {
    double n = PNT_Fractal(x / 40.0, 0.3, 8, 1, 3, 77);
    double top = n > 0.55 ? horizon - 10 - 30 * (n - 0.55) * 4 : horizon - 4 - 8 * n;
    for (int y = static_cast<int>(top); y < horizon; ++y)
      image.At(x, y) = static_cast<uint8_t>(kTotemDark + 1 + (y - static_cast<int>(top)) / 6);
  }
  // The fire pit at the ring's centre, where the bonfire burns once the
  // last figure has come: a ring of stones round glowing embers, so the
  // scene's opening and closing stills have their subject.
  const double pitX = 161, pitY = 176;
  PNT_FillDisc(image, pitX, pitY, 13, [&](int x, int y) {
    double n = PNT_Fractal(x / 3.0, y / 2.0, 107, 100, 2, 17);
    return kTotemFire + PNT_Clamp(static_cast<int>(14 + 30 * n + PNT_Dither(x, y) * 4), 8, 44);
  });
  for (int k = 0; k < 18; ++k) {
    double angle = 2 * kPi * k / 18;
    double sx = pitX + 17 * kPixelAspect * 1.3 * PNT_Cos(angle), sy = pitY + 9 * PNT_Sin(angle);
    PNT_FillDisc(image, sx, sy, 4, [sy](int x, int y) {
      return kTotemCream + PNT_Clamp(static_cast<int>(9 - (y + 0.5 - sy) * 1.5 + PNT_Dither(x, y)), 2, 13);
    });
  }
  return image;
}

// One carved face filling a block: brow, eyes, nose and a toothed mouth.
static void Face(Image& image, int left, int top, int width, int height, int paint) {
  PNT_FillRect(image, left, top, left + width, top + height, [&](int x, int y) {
    double grain = PNT_Fractal(x / 3.0, y / 9.0, 107, 36, 2, 13);
    return kTotemWood + PNT_Clamp(static_cast<int>(6 + 6 * grain + 3.0 * (x - left) / width), 0, 15);
  });
  PNT_FillRect(image, left, top, left + width, top + 2, PNT_Solid(kTotemDark + 2));
  int cx = left + width / 2, eyeY = top + height * 3 / 10, eyeDx = width / 4;
  PNT_FillRect(image, left + 2, eyeY - height / 6, left + width - 2, eyeY - height / 6 + 3, PNT_Solid(paint + 10));
  for (int side = -1; side <= 1; side += 2) {
    PNT_FillDisc(image, cx + side * eyeDx, eyeY + 2, width / 9.0 + 1, PNT_Solid(kTotemCream + 12));
    PNT_FillDisc(image, cx + side * eyeDx, eyeY + 2, width / 18.0 + 0.8, PNT_Solid(kTotemDark + 1));
  }
  PNT_FillPolygon(image,
                  {cx + 0.0, eyeY + 2.0, cx + width / 8.0, top + height * 0.62, cx - width / 8.0, top + height * 0.62},
                  PNT_Solid(paint + 12));
  int mouthTop = top + height * 7 / 10, mouthBottom = top + height - 4;
  PNT_FillRect(image, left + width / 5, mouthTop, left + width - width / 5, mouthBottom, PNT_Solid(kTotemDark + 1));
  for (int x = left + width / 5 + 1; x < left + width - width / 5 - 1; x += 3)
    PNT_FillRect(image, x, mouthTop, x + 2, mouthTop + 3, PNT_Solid(kTotemCream + 14));
}

// Spread wings: a band of feathers in alternating paints on each side,
// edged in dark.
static void Wings(Image& image, int left, int right, int top, int cx) {
  for (int side = -1; side <= 1; side += 2) {
    double edge = side < 0 ? left : right, root = cx + side * 8.0;
    std::vector<double> outline = {root, top + 20.0, edge, top + 8.0, edge, top + 34.0, root, top + 46.0};
    PNT_FillPolygon(image, outline, PNT_Solid(kTotemDark + 2));
    std::vector<double> inner = {root,       top + 22.0, edge - side * 1.5, top + 11.0, edge - side * 1.5,
                                 top + 31.0, root,       top + 43.0};
    PNT_FillPolygon(image, inner, [cx](int x, int y) {
      int feather = (x > cx ? x - cx : cx - x) / 5;
      int paint = (feather & 1) ? kTotemTurquoise : kTotemRed;
      return paint + 8 + ((x + y) & 1) * 2;
    });
  }
}

Image ART_TotemFigures() {
  Image image = PNT_NewImage(320, 200, kTotemKey);
  struct Rect {
    int left, top, right, bottom;
  };
  static const Rect kRects[3] = {{31, 19, 95, 108}, {130, 19, 202, 108}, {237, 21, 287, 110}};
  static const int kPaints[3] = {kTotemRed, kTotemTurquoise, kTotemRed};
  for (int k = 0; k < 3; ++k) {
    const Rect& r = kRects[k];
    int width = r.right - r.left, cx = r.left + width / 2;
    int poleWidth = k == 2 ? width - 12 : width * 5 / 9;
    int poleLeft = cx - poleWidth / 2, bodyTop = r.top + (k == 2 ? 14 : 18), bodyBottom = r.bottom - 2;
    if (k == 0) Wings(image, r.left + 1, r.right - 1, r.top + 2, cx);
    if (k == 1) {  // arms on the middle face
      PNT_FillRect(image, r.left + 2, bodyTop + 30, r.right - 2, bodyTop + 38, PNT_Solid(kTotemWood + 9));
      PNT_FillRect(image, r.left + 2, bodyTop + 38, r.left + 8, bodyTop + 52, PNT_Solid(kTotemTurquoise + 10));
      PNT_FillRect(image, r.right - 8, bodyTop + 38, r.right - 2, bodyTop + 52, PNT_Solid(kTotemTurquoise + 10));
      PNT_FillPolygon(image, {cx - 18.0, bodyTop + 2.0, cx - 30.0, r.top + 3.0, cx - 8.0, bodyTop + 2.0},
                      PNT_Solid(kTotemRed + 11));
      PNT_FillPolygon(image, {cx + 18.0, bodyTop + 2.0, cx + 30.0, r.top + 3.0, cx + 8.0, bodyTop + 2.0},
                      PNT_Solid(kTotemRed + 11));
    }
    if (k == 2) {  // a beak on top
      PNT_FillPolygon(image,
                      {poleLeft + 2.0, bodyTop + 1.0, cx + 0.0, r.top + 2.0, poleLeft + poleWidth - 2.0, bodyTop + 1.0},
                      PNT_Solid(kTotemCream + 10));
    }
    int faces = 3, faceHeight = (bodyBottom - bodyTop) / faces;
    for (int f = 0; f < faces; ++f)
      Face(image, poleLeft, bodyTop + f * faceHeight, poleWidth, faceHeight, (f & 1) ? kTotemTurquoise : kPaints[k]);
    PNT_FillRect(image, poleLeft - 2, bodyBottom - 2, poleLeft + poleWidth + 2, bodyBottom, PNT_Solid(kTotemDark + 3));
  }
  return image;
}

// The bonfire.  Everything repeats after kFireFrames frames: the noise
// scrolls by whole periods and each spark rises once per loop.
Image ART_FireFrame(int frame) {
  Image image = PNT_NewImage(320, 200, kTotemWindowKey);
  const double cx = 161, base = 184, tall = 168;
  const double loop = static_cast<double>(frame) / kFireFrames;
  for (int y = 14; y < 189; ++y)
    for (int x = 130; x < 193; ++x) {
      double s = (base - y) / tall;  // 0 at the base, 1 at the tip
      if (s < -0.02 || s > 1) continue;
      double wobble = 5 * PNT_Sin(2 * kPi * (loop * 3 + s * 1.5)) * s;
      double halfWidth = 30 * std::sqrt(1 - (s > 0 ? s : 0)) + 1;
      double across = std::fabs(x + 0.5 - cx - wobble) / halfWidth;
      if (across >= 1) continue;
      double n = PNT_Fractal(x / 9.0, y / 12.0 + loop * 32, 36, 16, 3, 101);
      double heat = (1 - across * across) * (1.15 - s) * (0.55 + 0.9 * n) - s * 0.25;
      if (heat < 0.16) continue;
      image.At(x, y) =
          static_cast<uint8_t>(kTotemFire + PNT_Clamp(static_cast<int>(heat * 70 + PNT_Dither(x, y)), 4, 63));
    }
  Rng rng = PNT_Seed(4242);
  for (int i = 0; i < 24; ++i) {
    double x0 = cx + PNT_Range(rng, -22, 22);
    int phase = PNT_Range(rng, 0, kFireFrames - 1);
    double rise = ((frame + phase) % kFireFrames) / static_cast<double>(kFireFrames);
    int x = static_cast<int>(x0 + 5 * PNT_Sin(2 * kPi * (rise * 2 + i * 0.1)));
    int y = static_cast<int>(base - 10 - rise * 160);
    if (x >= 131 && x < 192 && y >= 15 && y < 188)
      image.At(x, y) = static_cast<uint8_t>(kTotemFire + 63 - static_cast<int>(rise * 30));
  }
  // Logs across the base, drawn over the flames.
  PNT_ThickLine(image, 136, 186, 184, 176, 3.5, PNT_Solid(kTotemWood + 4));
  PNT_ThickLine(image, 138, 176, 186, 186, 3.5, PNT_Solid(kTotemWood + 6));
  PNT_ThickLine(image, 144, 187, 178, 187, 2.5, PNT_Solid(kTotemWood + 2));
  return image;
}

// Frame 0 is the full picture with the palette; the rest are deltas, with
// one of each other kind the show decodes: a byte delta at 25, a black
// clear followed by a full copy at 50, a 6-bit palette update at 75.
std::vector<uint8_t> ART_FireAnimation() {
  Palette6 palette = PAL_Totem();
  std::vector<FlcFrameOut> frames;
  Image previous = ART_FireFrame(0);
  frames.push_back({FLCW_Color256(palette), FLCW_ByteRun(previous)});
  for (int f = 1; f < kFireFrames; ++f) {
    Image next = ART_FireFrame(f);
    if (f == 25) {
      frames.push_back({FLCW_DeltaFli(previous, next)});
    } else if (f == 50) {
      frames.push_back({FLCW_Black(), FLCW_Copy(next)});
    } else if (f == 75) {
      frames.push_back({FLCW_Color64(palette, kTotemFire, 64), FLCW_DeltaFlc(previous, next)});
    } else {
      frames.push_back({FLCW_DeltaFlc(previous, next)});
    }
    previous = next;
  }
  return FLCW_Encode(320, 200, 28, frames);
}
