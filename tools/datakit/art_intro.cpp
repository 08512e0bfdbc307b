// The intro and ball pictures: the title over the field (start2), the dusk
// landscape behind the ball (fade1 / fade2) and the 25-frame flip-book.
// Owns their design; draws only in the intro and flip-book ranges of
// palettes.h.
#include <cmath>
#include <string>
#include <utility>

#include "tools/datakit/art.h"
#include "tools/datakit/font.h"
#include "tools/datakit/palettes.h"

// Chrome: bright at the top of the letters, darkest just below the middle,
// picking up again towards the bottom.
static Brush Chrome(int top, int height) {
  return [top, height](int x, int y) {
    double r = (y - top) / static_cast<double>(height);
    double level = r < 0.55 ? 30.0 - r / 0.55 * 24.0 : 6.0 + (r - 0.55) / 0.45 * 18.0;
    return kIntroTitle + PNT_Clamp(static_cast<int>(level + PNT_Dither(x, y) - 0.5), 0, 30);
  };
}

static void Diamond(Image& image, double cx, double cy, double rx, double ry, const Brush& brush) {
  PNT_FillPolygon(image, {cx, cy - ry, cx + rx, cy, cx, cy + ry, cx - rx, cy}, brush);
}

// A round medallion: a rim and a rose dome lit from the upper left, drawn
// as a halftone whose dots grow denser where the dome turns from the light.
// The ball's shadow is masked by the one at the title's left, and the
// subtracting blur deepens the relief with the density of its dots, so the
// ball is embossed as a shaded dome with a dark rim rather than a flat disc.
static void Medallion(Image& image, double cx, double cy, double radius) {
  PNT_FillDisc(image, cx, cy, radius, PNT_Solid(kIntroOrnament + 12));
  PNT_FillDisc(image, cx, cy, radius - 2, [cx, cy, radius](int x, int y) {
    double dx = (x + 0.5 - cx) / (radius * kPixelAspect), dy = (y + 0.5 - cy) / radius;
    double rho2 = dx * dx + dy * dy, dz = rho2 < 1 ? std::sqrt(1 - rho2) : 0;
    double lit = (-0.5 * dx - 0.5 * dy + 0.7 * dz) / 0.9899;  // the light from the upper left, towards the viewer
    double density = 1.2 * (1 - (lit > 0 ? lit : 0)) - 0.15;
    if (PNT_Dither(x, y) >= density) return 0;
    double d = PNT_Distance(x + 0.5 - cx + 3, y + 0.5 - cy + 3) / radius;
    return kIntroRose + PNT_Clamp(static_cast<int>(28 - d * 20 + PNT_Dither(x, y)), 4, 30);
  });
}

// The title: the group's line across the top, the two words with the
// medallions beside the first, a band between them where the ball's shadow
// passes, the closing line between the corner rings and clear of the bottom
// edge.
Image ART_Title() {
  Image image = PNT_NewImage(320, 240, 0);
  const int scale = 6, gap = 1, height = kGlyphHeight * scale;
  const int top1 = 36, top2 = 124;
  for (int line = 0; line < 2; ++line) {
    int top = line ? top2 : top1;
    const char* word = line ? "DRIFT" : "LUMEN";
    LetterStyle style;
    style.body = Chrome(top, height);
    style.outline = PNT_Solid(kIntroOutline + 11);
    style.outlineRadius = 2;
    style.shadow = PNT_Solid(kIntroOutline + 2);
    style.shadowOffset = 4;
    FNT_Paint(image, word, FNT_CentredX(word, 160, scale, gap), top, scale, gap, style);
  }
  // The band between the words: a thin rule with small diamonds.
  Brush rose = [](int, int y) { return kIntroRose + 14 + (y & 1) * 6; };
  PNT_FillRect(image, 40, 102, 280, 104, rose);
  for (int i = 0; i < 7; ++i) Diamond(image, 70 + i * 30, 102.5, 4 * kPixelAspect, 4, PNT_Solid(kIntroOrnament + 13));
  // Medallions beside the first word, quarter rings and dots in the bottom
  // corners.
  Medallion(image, kTitleMedallionX, kTitleMedallionY, kTitleMedallionRadius);
  Medallion(image, 320 - kTitleMedallionX, kTitleMedallionY, kTitleMedallionRadius);
  for (int corner = 0; corner < 2; ++corner) {
    double cx = corner ? 319.5 : 0.5, cy = 199.5;
    PNT_FillRing(image, cx, cy, 8, 11, PNT_Solid(kIntroOrnament + 12));
    PNT_FillRing(image, cx, cy, 14, 16, PNT_Solid(kIntroOrnament + 7));
    for (int d = 0; d < 3; ++d) {
      double angle = (d + 1) * kPi / 8;
      double dx = 19.5 * kPixelAspect * PNT_Cos(angle), dy = 19.5 * PNT_Sin(angle);
      PNT_FillDisc(image, cx + (corner ? -dx : dx), cy - dy, 1.6, PNT_Solid(kIntroRose + 20));
    }
  }
  LetterStyle small;
  small.body = [](int, int y) { return kIntroRose + 18 + (y % 14) / 2; };
  small.outline = PNT_Solid(kIntroOutline + 1);
  small.outlineRadius = 1;
  FNT_Paint(image, "QUILLMOTH PRESENTS", FNT_CentredX("QUILLMOTH PRESENTS", 160, 2, 1), 6, 2, 1, small);
  small.body = [](int, int y) { return kIntroOrnament + 10 + (y % 14) / 3; };
  FNT_Paint(image, "A SHOW IN REAL TIME", FNT_CentredX("A SHOW IN REAL TIME", 160, 2, 1), 180, 2, 1, small);
  return image;
}

// Every pixel of the landscape is drawn at a value c whose ramp holds
// c - 6 .. c + 2, the range the ball's relief moves it through.
static int InRamp(int base, int count, double level) { return base + PNT_Clamp(static_cast<int>(level), 6, count - 3); }

Image ART_Landscape() {
  Image image = PNT_NewImage(320, 200, 0);
  const double sunX = 228, sunY = 96, sunR = 24;
  const int horizon = 150;
  auto sky = [&](int x, int y) {
    double level = 6 + 23.0 * y / horizon + PNT_Dither(x, y);
    double dx = x + 0.5 - sunX, dy = y + 0.5 - sunY, d = PNT_Distance(dx, dy);
    if (d < sunR) {
      bool cut = dy > 4 && (static_cast<int>(dy) % 6) < static_cast<int>(1 + dy / 8);
      if (!cut) level = 29.9;
    } else if (d < sunR * 2.2) {
      level += (1 - (d - sunR) / (sunR * 1.2)) * 6;
    }
    return InRamp(kIntroSky, kIntroSkyCount, level);
  };
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < 320; ++x) image.At(x, y) = static_cast<uint8_t>(sky(x, y));
  Rng rng = PNT_Seed(1995);
  for (int i = 0; i < 160; ++i) {
    int x = PNT_Range(rng, 0, 319), y = PNT_Range(rng, 2, 90);
    if (PNT_Distance(x - sunX, y - sunY) < 60) continue;
    image.At(x, y) = static_cast<uint8_t>(InRamp(kIntroStar, 16, 6 + PNT_Range(rng, 0, 7)));
  }
  // Far mountains with silver crests, then the dark near hills.
  for (int x = 0; x < 320; ++x) {
    double ridge = 88 + 46 * PNT_Fractal(x / 48.0, 0.5, 7, 1, 4, 11) - 18 * PNT_Noise(x / 90.0, 0.2, 4, 1, 12);
    double hill = 128 + 22 * PNT_Fractal(x / 70.0, 0.7, 5, 1, 3, 21);
    for (int y = static_cast<int>(ridge); y < horizon; ++y) {
      double depth = y - ridge;
      double grain = PNT_Fractal(x / 9.0, y / 5.0, 36, 40, 3, 31);
      int colour = depth < 1 + 5 * grain * grain && ridge < 100
                       ? InRamp(kIntroMoon, 16, 13 - depth)
                       : InRamp(kIntroMountain, 32, 28 - depth * 0.5 - grain * 8 + PNT_Dither(x, y));
      image.At(x, y) = static_cast<uint8_t>(colour);
    }
    for (int y = static_cast<int>(hill); y < horizon + 8; ++y) {
      double grain = PNT_Fractal(x / 6.0, y / 6.0, 54, 34, 2, 41);
      image.At(x, y) = static_cast<uint8_t>(InRamp(kIntroHill, 16, 12 - (y - hill) * 0.15 - grain * 5));
    }
  }
  // The lake mirrors the sky, darker and rippled; the sun leaves a streak.
  for (int y = horizon + 8; y < 200; ++y) {
    int mirror = 2 * (horizon + 8) - y - 20;
    for (int x = 0; x < 320; ++x) {
      double ripple = PNT_Noise(x / 14.0, y * 0.9, 23, 200, 51);
      int sx = PNT_Clamp(x + static_cast<int>((ripple - 0.5) * 10), 0, 319);
      int sy = PNT_Clamp(mirror, 0, horizon - 1);
      int level = sky(sx, sy) - kIntroSky - 3 - static_cast<int>(ripple * 3);
      double streak = std::fabs(x + 0.5 - sunX) / kPixelAspect - (10 + (y - horizon) * 0.5);
      if (streak < 0 && ripple > 0.45) level = 28;
      image.At(x, y) = static_cast<uint8_t>(InRamp(kIntroSky, kIntroSkyCount, level));
    }
  }
  return image;
}

// fade1.pcx lends only its palette to the show (fade2.pcx's pixels replace
// its own), so it is drawn mirrored: a sun on the left would show at once
// that the wrong picture stayed.
Image ART_LandscapeMirrored() {
  Image image = ART_Landscape();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width / 2; ++x) std::swap(image.At(x, y), image.At(image.width - 1 - x, y));
  return image;
}

// A burst: rotating rays, rings rushing outwards and a white shock front,
// fading to black over the last frames so the cut to the next scene is soft.
Image ART_FlipBookFrame(int frame) {
  Image image = PNT_NewImage(320, 200, 0);
  double t = frame / 24.0;
  double front = 8 + 230 * t, fade = frame > 18 ? (24 - frame) / 6.0 : 1.0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double dx = x + 0.5 - 160, dy = (y + 0.5 - 100) * kPixelAspect, r = std::sqrt(dx * dx + dy * dy);
      double angle = PNT_Atan2(dy, dx);
      double rays = 0.5 + 0.5 * PNT_Sin(9 * angle + 5 * t + r * 0.02);
      double rings = 0.5 + 0.5 * PNT_Sin(r / 7.0 - 14 * t);
      double glow = 1 - r / 200;
      int base = rays > 0.5 ? kBookMagenta : kBookBlue;
      double level = (14 + 34 * rays * rings) * (0.35 + 0.65 * (glow > 0 ? glow : 0));
      double shock = std::fabs(r - front);
      if (r < front - 6) level *= 0.55 + 0.45 * t;  // calmer inside the front
      if (shock < 16) {
        base = kBookWhite;
        level = 63 * (1 - shock / 16);
        if (level < 30) base = kBookGold, level += 20;
      }
      if (r < 30 * (1 - t)) base = kBookWhite, level = 63;
      level = level * fade + PNT_Dither(x, y) - 0.5;
      image.At(x, y) = static_cast<uint8_t>(base + PNT_Clamp(static_cast<int>(level), 0, 63));
    }
  return image;
}
