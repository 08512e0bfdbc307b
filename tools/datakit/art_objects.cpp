// The pictures and tables of the zoom and object scenes: the two textures,
// the backdrop, the four logo pictures, the light map and the shade table.
// Owns their design; draws only in the object palette's ranges (palettes.h).
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/datakit/art.h"
#include "tools/datakit/font.h"
#include "tools/datakit/palettes.h"

static int Texel(int hue, double shade) {
  return kObjHueBase + hue * kObjShades + PNT_Clamp(static_cast<int>(shade), 0, kObjShades - 1);
}

// Both textures tile: every pattern repeats after 256 texels both ways, as
// the texture coordinates wrap.
Image ART_Texture(int which) {
  Image image = PNT_NewImage(256, 256, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      double n = PNT_Fractal(x / 32.0, y / 32.0, 8, 8, 4, which ? 61 : 71);
      double colour;
      int hue;
      if (which == 1) {
        // Pale blue marble with broad gold veins and a faint cyan tile
        // grid: light enough, and warm enough in its veins, to stand out
        // from the navy floor at the small size the objects are shown at.
        double phase = 2 * kPi * (x + y) / 128.0 + 9 * n;
        double m = PNT_Sin(phase);
        hue = kHueBlue;
        colour = 8 + 6 * (0.5 + 0.5 * m) + 2 * n;
        if (std::fabs(m) < 0.16)
          hue = kHueGold, colour = 14 - std::fabs(m) * 60;
        else if (m > 0.75)
          hue = kHueViolet, colour = 6 + (m - 0.75) * 20;
        if ((x & 63) < 2 || (y & 63) < 2) hue = kHueCyan, colour = 12;
      } else {
        // Gold scales: overlapping discs per 32 x 32 cell, with red seams.
        int cx = x & 31, cy = y & 31;
        double dx = cx - 16 + 0.5, dy = cy - 4 + 0.5, d = std::sqrt(dx * dx + dy * dy);
        hue = kHueGold;
        colour = 13 - d / 3 + 3 * n;
        if (d > 21 && d < 24)
          hue = kHueRed, colour = 9;
        else if (d >= 24)
          hue = kHueOrange, colour = 7 + 4 * n;
      }
      image.At(x, y) = static_cast<uint8_t>(Texel(hue, colour + PNT_Dither(x, y) - 0.5));
    }
  return image;
}

// A perspective grid floor that fills the whole frame between the black
// bands (rows 0..19 and 180..199, blacked by the show): its horizon lies
// inside the top band, so the objects' shadows, which reach up to row 20,
// always fall on the floor. Far out the floor glows with the light of a
// sun beyond the top of the frame.
Image ART_Backdrop() {
  Image image = PNT_NewImage(320, 200, 0);
  const int horizon = 12;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int colour;
      if (y < horizon) {
        colour = kObjSky + PNT_Clamp(static_cast<int>(8 + 20.0 * y / horizon + PNT_Dither(x, y)), 0, 31);
      } else {
        // Floor: a line wherever a grid line falls between this pixel and
        // the next, drawn only where the cells are wide enough to read.
        double rows = y - horizon + 1.0, depth = 1400.0 / rows, nextDepth = 1400.0 / (rows + 1);
        double near = rows / (200.0 - horizon);
        bool across = std::floor(depth / 3) != std::floor(nextDepth / 3) && depth - nextDepth < 1.5;
        // The lines along the floor run from the horizon's middle at half
        // a pixel per row for each unit out; a pixel is on one when the
        // line's stretch between this row and the next passes through it,
        // so that the flat lines far out stay unbroken.
        bool along = false;
        if (depth < 90) {
          int nearest = static_cast<int>(std::floor(2 * (x + 0.5 - 160) / rows));
          for (int k = nearest - 2; k <= nearest + 2 && !along; ++k) {
            double a = 160 + k * rows / 2.0, b = 160 + k * (rows + 1) / 2.0;
            along = std::min(a, b) < x + 1 && std::max(a, b) >= x;
          }
        }
        double dx = (x + 0.5 - 160) / 150.0, glow = 1 - dx * dx - near * 3;  // the far sun's sheen
        double sheen = glow > 0 ? glow * 10 : 0;
        int floorLevel = PNT_Clamp(static_cast<int>(6 + near * 16 + sheen + PNT_Dither(x, y) * 2), 0, 31);
        int lineLevel = PNT_Clamp(static_cast<int>(3 + near * 9 + sheen * 0.3 + PNT_Dither(x, y)), 0, 11);
        colour = (across || along) ? kObjGrid + lineLevel : kObjFloor + floorLevel;
        if (rows < 3) colour = kObjGrid + 6;  // the horizon line
      }
      image.At(x, y) = static_cast<uint8_t>(colour);
    }
  return image;
}

// Gold lettering over a navy outline and shadow; the gradient runs through
// each line of letters, centred on `centre`.
static void LogoText(Image& image, const std::string& text, int centre, int top, int scale, int outline, int shadow) {
  int height = kGlyphHeight * scale;
  LetterStyle style;
  style.body = [top, height](int x, int y) {
    double r = (y - top) / static_cast<double>(height);
    return kObjLetter + PNT_Clamp(static_cast<int>(14 - r * 11 + PNT_Dither(x, y) - 0.5), 0, 14);
  };
  style.outline = PNT_Solid(kObjOutline + 6);
  style.outlineRadius = outline;
  if (shadow) {
    style.shadow = PNT_Solid(kObjOutline + 1);
    style.shadowOffset = shadow;
  }
  FNT_Paint(image, text, FNT_CentredX(text, centre, scale, 1), top, scale, 1, style);
}

static void Bar(Image& image, int top, int bottom, int left, int right) {
  PNT_FillRect(image, left, top, right, bottom, PNT_Solid(kObjOutline + 6));
  PNT_FillRect(image, left + 2, top + 2, right - 2, bottom - 2, [](int x, int) { return kObjAccent + (x / 3) % 8; });
}

// The four logo pictures.  Each stays inside columns 1..319 and rows
// 21..179 at every factor of the zoom (1.25 down to 0.75) and at its
// natural size in the object scene: s1 and s9 are centred on column 75 (118
// columns of picture at most), s2 and s5 start at column 170 (120 at
// most), none is taller than 127 rows, and s9, which the last object scene
// lays at column 0, leaves its first column clear.  The zooms draw the logo
// over the object and its shadow, so the pictures of zooms 2 to 4 keep
// clear of where the object passes during them: in zoom 2 it passes left
// of s2, whose words stand three columns right of the planet's centre to keep
// a margin; in zoom 3 it grazes the first eight columns of s5 at
// every row but its top ones, so "REAL TIME" is drawn three rows a font
// pixel from column 22 on; in zoom 4 it passes through the middle and the
// right of s9 from row 12 down, leaving its top, a band down its left side
// 43 columns wide and its bottom rows, where the words stand flush left
// around a level meter.
Image ART_ZoomPicture(int n) {
  Image image;
  switch (n) {
    case 0:  // s1: the title
      image = PNT_NewImage(118, 66, 0);
      LogoText(image, "LUMEN", 59, 2, 3, 1, 0);
      LogoText(image, "DRIFT", 59, 29, 3, 1, 0);
      Bar(image, 55, 62, 8, 110);
      break;
    case 1: {  // s2: the group's emblem, a ringed planet
      image = PNT_NewImage(120, 114, 0);
      const double cx = 60, cy = 31, r = 22;
      auto ring = [&](bool front) {
        for (int y = 0; y < 62; ++y)
          for (int x = 0; x < 120; ++x) {
            double dx = (x + 0.5 - cx) / 57, dy = (y + 0.5 - cy) / 10, e = dx * dx + dy * dy;
            if (e < 1 && e > 0.6 && ((y + 0.5 > cy) == front))
              image.At(x, y) = static_cast<uint8_t>(kObjAccent + PNT_Clamp(static_cast<int>(8 * (1 - e) * 2.4), 0, 7));
          }
      };
      ring(false);
      PNT_FillDisc(image, cx, cy, r + 2, PNT_Solid(kObjOutline + 6));
      PNT_FillDisc(image, cx, cy, r, [&](int x, int y) {
        double d = PNT_Distance(x + 0.5 - cx + 8, y + 0.5 - cy + 7);
        return kObjLetter + PNT_Clamp(static_cast<int>(14 - d / 2.6 + PNT_Dither(x, y)), 0, 14);
      });
      ring(true);
      LogoText(image, "QUILL", 62, 64, 3, 1, 2);
      LogoText(image, "MOTH", 62, 89, 3, 1, 2);
      break;
    }
    case 2:  // s5
      image = PNT_NewImage(120, 68, 0);
      LogoText(image, "REAL", 66, 3, 3, 1, 2);
      LogoText(image, "TIME", 66, 29, 3, 1, 2);
      Bar(image, 56, 64, 22, 112);
      break;
    default: {  // s9: flush left, a level meter between the words
      image = PNT_NewImage(118, 127, 0);
      LogoText(image, "FEEL", 3 + FNT_TextWidth("FEEL", 2, 1) / 2, 3, 2, 2, 1);
      LogoText(image, "THE", 3 + FNT_TextWidth("THE", 2, 1) / 2, 24, 2, 2, 1);
      LogoText(image, "BEAT", 2 + FNT_TextWidth("BEAT", 3, 1) / 2, 104, 3, 1, 1);
      Rng rng = PNT_Seed(909);
      for (int i = 0; i < 5; ++i) {
        int h = PNT_Range(rng, 4, 9) * 5, left = 1 + i * 8, bottom = 97;
        PNT_FillRect(image, left, bottom - h - 1, left + 7, bottom + 1, PNT_Solid(kObjOutline + 6));
        for (int y = bottom - h; y < bottom; y += 5)
          PNT_FillRect(image, left + 1, y + 1, left + 6, y + 5,
                       [bottom](int, int row) { return kObjAccent + PNT_Clamp((bottom - row) / 6, 0, 7); });
      }
      break;
    }
  }
  return image;
}

// A soft highlight facing the viewer: ambient, diffuse and a tight
// specular spot, 63 exactly at (128, 128) and lower everywhere else.
std::vector<uint8_t> ART_LightMap() {
  std::vector<uint8_t> map(65536);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      double dx = (x - 128) / 128.0, dy = (y - 128) / 128.0, n2 = dx * dx + dy * dy;
      double diffuse = n2 < 1 ? std::sqrt(1 - n2) : 0, shine = diffuse;
      for (int i = 0; i < 5; ++i) shine *= shine;  // diffuse^32
      map[y * 256 + x] = static_cast<uint8_t>(PNT_Clamp(static_cast<int>(6 + 42 * diffuse + 15 * shine), 0, 63));
    }
  return map;
}

// Row t, byte j: the shade of t's hue for light level j / 4 (the show reads
// every fourth byte).  A texel's own shade sets how bright it can get.
std::vector<uint8_t> ART_ShadeTable() {
  std::vector<uint8_t> table(65536);
  for (int t = 0; t < 256; ++t)
    for (int j = 0; j < 256; ++j) {
      int level = j / 4, out = t;
      if (t >= kObjHueBase && t < kObjHueBase + kObjHues * kObjShades) {
        int base = t - (t - kObjHueBase) % kObjShades, own = (t - kObjHueBase) % kObjShades;
        int shade = own * (level + 8) / 56 + (level > 44 ? (level - 44) / 3 : 0);
        out = base + PNT_Clamp(shade, 0, kObjShades - 1);
      }
      table[t * 256 + j] = static_cast<uint8_t>(out);
    }
  return table;
}
