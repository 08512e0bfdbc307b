// The last scenes' pictures: the faceted star that the twirl distorts, the
// nebula behind it (also shown before the credits) and the credits
// picture under the glowing wireframes.  Owns their design; draws only in
// the twirl and credits palettes' ranges (palettes.h).
#include <cmath>
#include <string>

#include "tools/datakit/art.h"
#include "tools/datakit/font.h"
#include "tools/datakit/palettes.h"

// An eight-point star whose every point is split along its spine into a
// lit and a shaded facet, light coming from the upper left.
static void FacetedStar(Image& image, double inner, double outer, double phase, int rampA, int rampB) {
  const double cx = 160, cy = 100, light = -2.4;
  PNT_FillPolygon(image, PNT_StarOutline(cx, cy, inner + 2, outer + 3, 8, phase), PNT_Solid(rampA + 6));
  PNT_FillPolygon(image, PNT_StarOutline(cx, cy, inner, outer, 8, phase), [=](int x, int y) {
    double angle = PNT_Atan2(y + 0.5 - cy, (x + 0.5 - cx) / kPixelAspect) - phase;
    double step = 2 * kPi / 8;
    double point = std::floor(angle / step + 0.5), local = angle - point * step;
    double tip = phase + point * step, facing = tip + (local < 0 ? -kPi / 2 : kPi / 2) * 0.6;
    double shade = 0.5 + 0.42 * PNT_Cos(facing - light);
    int ramp = (static_cast<int>(point) & 1) ? rampB : rampA;
    double r = PNT_Distance(x + 0.5 - cx, y + 0.5 - cy);
    double level = 12 + shade * 44 + (1 - r / outer) * 6 + PNT_Dither(x, y);
    if (std::fabs(local) * r < 0.9) level = 62;  // the spine catches the light
    return ramp + PNT_Clamp(static_cast<int>(level), 0, 63);
  });
}

Image ART_TwirlStar() {
  Image image = PNT_NewImage(320, 200, 0);
  FacetedStar(image, 40, 97, -kPi / 2, kTwirlGold, kTwirlRed);
  FacetedStar(image, 28, 62, -kPi / 2 + kPi / 8, kTwirlCyan, kTwirlCyan);
  PNT_FillDisc(image, 160, 100, 22, PNT_Solid(kTwirlRed + 8));
  PNT_FillDisc(image, 160, 100, 20, [](int x, int y) {
    double d = PNT_Distance(x + 0.5 - 152, y + 0.5 - 93);
    return kTwirlRed + PNT_Clamp(static_cast<int>(62 - d * 1.9 + PNT_Dither(x, y)), 6, 63);
  });
  PNT_FillDisc(image, 152, 92, 4, PNT_Solid(kTwirlRed + 63));
  return image;
}

// The nebula behind the star, shown alone before the twirl and again before
// the credits: a bright milky band across a violet cloud, and a ringed
// planet in the upper left, where the turning star's points pass over it
// only now and then.
Image ART_TwirlBackground() {
  Image image = PNT_NewImage(320, 200, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double n = PNT_Fractal(x / 40.0, y / 40.0, 8, 5, 5, 303);
      double band = 1 - std::fabs((y - 100) - (x - 160) * 0.35) / 110;  // a diagonal milky band
      double level = 8 + 40 * n * (0.55 + 0.7 * (band > 0 ? band : 0)) + PNT_Dither(x, y);
      image.At(x, y) = static_cast<uint8_t>(kTwirlNebula + PNT_Clamp(static_cast<int>(level), 0, 46));
    }
  Rng rng = PNT_Seed(77);
  for (int i = 0; i < 260; ++i) {
    int x = PNT_Range(rng, 0, 319), y = PNT_Range(rng, 0, 199), bright = PNT_Range(rng, 2, 15);
    image.At(x, y) = static_cast<uint8_t>(kTwirlStars + bright);
    if (bright > 13) {
      for (int d = -2; d <= 2; ++d) {
        if (image.Inside(x + d, y)) image.At(x + d, y) = static_cast<uint8_t>(kTwirlStars + 9);
        if (image.Inside(x, y + d)) image.At(x, y + d) = static_cast<uint8_t>(kTwirlStars + 9);
      }
      image.At(x, y) = static_cast<uint8_t>(kTwirlStars + 15);
    }
  }
  // The planet: a cyan globe lit from the right, banded, with a tilted ring
  // whose far half passes behind it.
  const double px = 74, py = 60, pr = 28;
  auto ring = [&](bool front) {
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        double dx = (x + 0.5 - px) / (pr * kPixelAspect * 1.9), dy = (y + 0.5 - py) / (pr * 0.5);
        double tx = dx * 0.94 + dy * 0.34, ty = -dx * 0.34 * 2.2 + dy * 0.94;  // tilted
        double e = tx * tx + ty * ty;
        bool inFront = ty > 0;
        if (e < 1 && e > 0.62 && inFront == front)
          image.At(x, y) = static_cast<uint8_t>(
              kTwirlGold + PNT_Clamp(static_cast<int>(30 + 26 * (1 - e) + PNT_Dither(x, y) * 3), 0, 63));
      }
  };
  ring(false);
  PNT_FillDisc(image, px, py, pr, [&](int x, int y) {
    double dx = (x + 0.5 - px) / (pr * kPixelAspect), dy = (y + 0.5 - py) / pr;
    double dz = 1 - dx * dx - dy * dy > 0 ? std::sqrt(1 - dx * dx - dy * dy) : 0;
    double lit = 0.25 + 0.75 * PNT_Clamp(static_cast<int>(100 * (0.6 * dx - 0.3 * dy + 0.75 * dz)), 0, 100) / 100.0;
    double stripes = 0.85 + 0.15 * PNT_Sin(dy * 11 + 2 * PNT_Fractal(x / 12.0, y / 4.0, 27, 50, 2, 5));
    return kTwirlCyan + PNT_Clamp(static_cast<int>(60 * lit * stripes + PNT_Dither(x, y)), 2, 63);
  });
  ring(true);
  return image;
}

// A role in silver and a name in orange, left-aligned at x or, when
// `right` is set, right-aligned on x.
static void Credit(Image& image, const std::string& role, const std::string& name, int x, int top, bool right) {
  LetterStyle roleStyle;
  roleStyle.body = [top](int, int y) { return kCredSilver + PNT_Clamp(60 - (y - top) * 3, 20, 63); };
  roleStyle.outline = PNT_Solid(kCredBack);
  roleStyle.outlineRadius = 1;
  LetterStyle nameStyle;
  int nameTop = top + 18;
  nameStyle.body = [nameTop](int xx, int y) {
    return kCredOrange + PNT_Clamp(static_cast<int>(58 - (y - nameTop) * 1.6 + PNT_Dither(xx, y)), 10, 63);
  };
  nameStyle.outline = PNT_Solid(kCredOrange + 4);
  nameStyle.outlineRadius = 1;
  nameStyle.shadow = PNT_Solid(kCredBack);
  nameStyle.shadowOffset = 2;
  int roleX = right ? x - FNT_TextWidth(role, 2, 1) : x, nameX = right ? x - FNT_TextWidth(name, 3, 1) : x;
  FNT_Paint(image, role, roleX, top, 2, 1, roleStyle);
  FNT_Paint(image, name, nameX, nameTop, 3, 1, nameStyle);
}

// The show is made by this project's own code and tools, so the credits
// name those, not people. The three wireframes turn and swing through the
// middle of the picture: over columns 70 to 240 from row 60 to row 160, and
// the keyboard over columns 130 to 190 above them. The credits keep to the
// corners left free, so no line or glow ever crosses a name.
Image ART_Credits() {
  Image image = PNT_NewImage(320, 200, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double n = PNT_Fractal(x / 50.0, y / 50.0, 7, 4, 3, 808);
      double level = 4 + 14 * (1 - std::fabs(y - 100) / 100.0) + 8 * n + PNT_Dither(x, y);
      int colour = kCredBack + PNT_Clamp(static_cast<int>(level), 0, 30);
      // A grid of square cells on the screen: 24 pixels wide, 20 tall.
      if (x % 24 == 12 || y % 20 == 10) colour = kCredDeco + PNT_Clamp(static_cast<int>(level * 0.4), 0, 31);
      image.At(x, y) = static_cast<uint8_t>(colour);
    }
  Credit(image, "CODE", "C++20", 8, 8, false);
  Credit(image, "DISPLAY", "SDL2", 312, 8, true);
  Credit(image, "MUSIC, ART", "DATAKIT", 8, 154, false);
  Credit(image, "PLAYER", "LIBXMP", 312, 154, true);
  return image;
}
