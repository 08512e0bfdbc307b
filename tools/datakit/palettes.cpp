// The palettes of the default data set and their plan.  Owns the colour
// choices; the pictures (art_*.cpp) draw only in the ranges named here.
//
// Every picture and sprite is drawn for the screen's pixel, which is 5/6 as
// wide as it is tall (320 x 200 shown at 4:3): a circle is 6 pixels wide
// for every 5 tall, and so are the moon, the planet, the balls, the suns,
// the rings and the stars (kPixelAspect in paint.h), and the lettering,
// whose font pixel is 6/5 as wide as it is tall (font.h).  The title, which
// the ball's shadow takes as its texture, is mapped so that its medallion
// keeps that shape (meshes.cpp).  The objects' two textures are drawn in
// square texels: on the turning objects their shape on the screen comes
// from the mapping and the turn, which no fixed stretch could undo.
//
// Palette plan (entries, 6-bit components):
//
// Intro and ball: fade2.pcx, with fade1.pcx and pal1.pcx equal to it
// outside 144..175.
//   0 black; 1..31 title lettering; 32..47 its outline; 48..63 and 64..95
//   ornaments of start2.pcx; 96..127 far mountains; 128..143 near hills;
//   144..175 sky and lake, the entries the ball scene fades: a bright warm
//   dusk in fade1/pal1, a cool night in fade2; 176..199 the field ramp,
//   192 the flat field, falling steeply from 192 to 184 (the ball's relief
//   of up to 8 steps: 184 holds about a third of 192's brightness) and on
//   to 176, 193 and 194 barely brighter;
//   200..215 silver glints; 216..231 stars; 232..255 pale highlights.
//   The fade2 picture draws every pixel at a value c with c - 6 .. c + 2
//   inside one ramp that darkens downward (the subtracting blur shows it
//   at c + 2 and takes up to 8 steps off).
//
// Zooms and objects: pal2.pcx.
//   0 black (transparent in the zoom pictures); 1..15 lettering gradient;
//   16..23 outline; 24..31 accent; 32..159 eight hues of sixteen shades,
//   dark to bright (blue, cyan, violet, steel, gold, orange, red, green),
//   the only colours of the two textures; 160..175 a dark ramp, 160 the
//   flat shadow; 176..207 backdrop sky; 208..239 floor; 240..255 grid lines
//   and sun.  use.fix maps texel t and light level l to shade
//   f(shade of t, l) of t's own hue; rows outside 32..159 map to t itself.
//
// Totem: pal3.pcx (the animation's own palette chunks carry the same).
//   0 black; 1 the colour around the figures (never shown); 16..31 wood;
//   36 transparent in the animation window (never shown); 64..127 fire,
//   black through red and yellow to white; 128..191 totem paint (red,
//   turquoise, dark, cream); 192..223 night sky; 224..239 ground;
//   240..255 moon and stars.
//
// Twirl: pal4.pcx.  0 black; 1..47 nebula; 48..63 stars; 64..127 gold,
//   128..191 red, 192..255 cyan, the star's colours.
//
// Credits: credz.pcx.  0 black; 1..31 background; 32..63 decoration;
//   64..127 and 128..191 lettering; 223 the bright wireframe colour and
//   224..254 a smooth glow from it down to the dark background 255.
//
// Flip-book: one palette for all 25 pictures, four ramps of 64 from black
//   to full colour: blue, magenta, gold, white.
#include "tools/datakit/palettes.h"

void PAL_Ramp(Palette6& palette, int first, int count, int r0, int g0, int b0, int r1, int g1, int b1) {
  for (int i = 0; i < count; ++i) {
    int d = count > 1 ? count - 1 : 1;
    palette.Set(first + i, r0 + (r1 - r0) * i / d, g0 + (g1 - g0) * i / d, b0 + (b1 - b0) * i / d);
  }
}

// Three-stop ramp: first half from a to b, second from b to c.
static void Ramp3(Palette6& palette, int first, int count, const int a[3], const int b[3], const int c[3]) {
  int half = count / 2;
  PAL_Ramp(palette, first, half + 1, a[0], a[1], a[2], b[0], b[1], b[2]);
  PAL_Ramp(palette, first + half, count - half, b[0], b[1], b[2], c[0], c[1], c[2]);
}

static Palette6 IntroCommon() {
  Palette6 p;
  static const int titleA[3] = {10, 4, 2}, titleB[3] = {52, 36, 8}, titleC[3] = {63, 63, 56};
  Ramp3(p, kIntroTitle, 31, titleA, titleB, titleC);
  PAL_Ramp(p, kIntroOutline, 16, 3, 0, 8, 26, 14, 42);
  PAL_Ramp(p, kIntroOrnament, 16, 0, 6, 8, 24, 58, 60);
  static const int roseA[3] = {8, 1, 6}, roseB[3] = {50, 16, 34}, roseC[3] = {63, 50, 56};
  Ramp3(p, kIntroRose, 32, roseA, roseB, roseC);
  PAL_Ramp(p, kIntroMountain, 32, 3, 2, 9, 36, 30, 48);
  PAL_Ramp(p, kIntroHill, 16, 1, 1, 3, 12, 15, 22);
  // The field: a steep ramp from 184 to 192 so that the relief reads.
  PAL_Ramp(p, 176, 9, 4, 4, 8, 14, 15, 22);
  PAL_Ramp(p, 184, 9, 14, 15, 22, 44, 47, 52);
  PAL_Ramp(p, 193, 7, 43, 46, 51, 50, 52, 57);
  PAL_Ramp(p, kIntroMoon, 16, 6, 8, 14, 60, 62, 63);
  PAL_Ramp(p, kIntroStar, 16, 8, 8, 16, 63, 63, 63);
  PAL_Ramp(p, kIntroGlow, 24, 20, 24, 40, 63, 63, 63);
  return p;
}

Palette6 PAL_Intro() {
  Palette6 p = IntroCommon();
  static const int a[3] = {1, 2, 10}, b[3] = {10, 18, 38}, c[3] = {40, 50, 63};
  Ramp3(p, kIntroSky, kIntroSkyCount, a, b, c);
  return p;
}

Palette6 PAL_IntroWarm() {
  Palette6 p = IntroCommon();
  static const int a[3] = {22, 3, 6}, b[3] = {58, 26, 10}, c[3] = {63, 61, 40};
  Ramp3(p, kIntroSky, kIntroSkyCount, a, b, c);
  return p;
}

// A shade ramp of one hue: black to the hue by shade 10, then towards white.
static void HueRamp(Palette6& p, int first, int r, int g, int b) {
  for (int s = 0; s < kObjShades; ++s) {
    int lift = s > 10 ? (s - 10) * 7 : 0;  // 0..35 out of 63
    int scale = s > 10 ? 10 : s;
    p.Set(first + s, r * (scale + 1) / 11 + (63 - r) * lift / 63, g * (scale + 1) / 11 + (63 - g) * lift / 63,
          b * (scale + 1) / 11 + (63 - b) * lift / 63);
  }
}

Palette6 PAL_Objects() {
  Palette6 p;
  static const int letterA[3] = {30, 14, 2}, letterB[3] = {63, 50, 10}, letterC[3] = {63, 63, 58};
  Ramp3(p, kObjLetter, 15, letterA, letterB, letterC);
  PAL_Ramp(p, kObjOutline, 8, 2, 1, 8, 14, 10, 30);
  PAL_Ramp(p, kObjAccent, 8, 24, 2, 14, 63, 30, 48);
  static const int hues[kObjHues][3] = {{12, 24, 63}, {0, 50, 56}, {38, 14, 62}, {32, 38, 46},
                                        {63, 48, 6},  {63, 30, 4}, {58, 8, 8},   {12, 50, 16}};
  for (int h = 0; h < kObjHues; ++h) HueRamp(p, kObjHueBase + h * kObjShades, hues[h][0], hues[h][1], hues[h][2]);
  PAL_Ramp(p, kObjShadow, 16, 2, 2, 6, 14, 14, 22);
  static const int skyA[3] = {3, 1, 12}, skyB[3] = {30, 8, 34}, skyC[3] = {63, 34, 24};
  Ramp3(p, kObjSky, 32, skyA, skyB, skyC);
  PAL_Ramp(p, kObjFloor, 32, 2, 2, 8, 16, 22, 40);
  static const int gridA[3] = {8, 20, 30}, gridB[3] = {30, 56, 63}, gridC[3] = {63, 63, 50};
  Ramp3(p, kObjGrid, 16, gridA, gridB, gridC);
  return p;
}

Palette6 PAL_Totem() {
  Palette6 p;
  p.Set(kTotemKey, 63, 0, 63);
  PAL_Ramp(p, 2, 14, 4, 4, 4, 40, 40, 40);
  PAL_Ramp(p, kTotemWood, 16, 6, 3, 1, 50, 34, 18);
  p.Set(kTotemWindowKey, 0, 63, 0);
  // Fire: black, deep red, orange, yellow, white.
  PAL_Ramp(p, kTotemFire, 16, 0, 0, 0, 40, 4, 0);
  PAL_Ramp(p, kTotemFire + 16, 16, 42, 5, 0, 63, 28, 0);
  PAL_Ramp(p, kTotemFire + 32, 16, 63, 30, 0, 63, 56, 8);
  PAL_Ramp(p, kTotemFire + 48, 16, 63, 57, 12, 63, 63, 60);
  PAL_Ramp(p, kTotemRed, 16, 12, 1, 1, 60, 14, 8);
  PAL_Ramp(p, kTotemTurquoise, 16, 0, 8, 8, 16, 56, 50);
  PAL_Ramp(p, kTotemDark, 16, 1, 1, 2, 16, 14, 18);
  PAL_Ramp(p, kTotemCream, 16, 20, 16, 10, 63, 60, 50);
  static const int skyA[3] = {6, 6, 22}, skyB[3] = {26, 16, 40}, skyC[3] = {60, 32, 24};
  Ramp3(p, kTotemSky, 32, skyA, skyB, skyC);
  PAL_Ramp(p, kTotemGround, 16, 4, 3, 3, 38, 22, 12);
  PAL_Ramp(p, kTotemMoon, 16, 20, 20, 26, 63, 63, 56);
  return p;
}

Palette6 PAL_Twirl() {
  Palette6 p;
  static const int nebA[3] = {1, 1, 6}, nebB[3] = {20, 12, 36}, nebC[3] = {54, 36, 54};
  Ramp3(p, kTwirlNebula, 47, nebA, nebB, nebC);
  PAL_Ramp(p, kTwirlStars, 16, 10, 10, 20, 63, 63, 63);
  static const int goldA[3] = {8, 4, 0}, goldB[3] = {60, 42, 6}, goldC[3] = {63, 63, 52};
  Ramp3(p, kTwirlGold, 64, goldA, goldB, goldC);
  static const int redA[3] = {8, 0, 2}, redB[3] = {56, 6, 20}, redC[3] = {63, 48, 52};
  Ramp3(p, kTwirlRed, 64, redA, redB, redC);
  static const int cyanA[3] = {0, 4, 10}, cyanB[3] = {4, 40, 60}, cyanC[3] = {56, 63, 63};
  Ramp3(p, kTwirlCyan, 64, cyanA, cyanB, cyanC);
  return p;
}

Palette6 PAL_Credits() {
  Palette6 p;
  PAL_Ramp(p, kCredBack, 31, 0, 0, 4, 8, 8, 22);
  PAL_Ramp(p, kCredDeco, 32, 4, 4, 14, 24, 30, 48);
  static const int silA[3] = {10, 10, 16}, silB[3] = {40, 44, 54}, silC[3] = {63, 63, 63};
  Ramp3(p, kCredSilver, 64, silA, silB, silC);
  static const int orA[3] = {14, 4, 0}, orB[3] = {63, 34, 4}, orC[3] = {63, 60, 40};
  Ramp3(p, kCredOrange, 64, orA, orB, orC);
  // The glow: the line colour, then a ramp that falls quickly to a dark
  // blue close to the background (the blur leaves mostly 240..254).
  const int line[3] = {52, 63, 63}, dark[3] = {1, 2, 10};
  for (int i = kCredLine; i <= kCredGlowEnd; ++i) {
    int t = i - kCredLine;                    // 0..32
    int w = (32 - t) * (32 - t) * 64 / 1024;  // 64 .. 0, a quadratic fall
    p.Set(i, dark[0] + (line[0] - dark[0]) * w / 64, dark[1] + (line[1] - dark[1]) * w / 64,
          dark[2] + (line[2] - dark[2]) * w / 64);
  }
  return p;
}

Palette6 PAL_FlipBook() {
  Palette6 p;
  static const int black[3] = {0, 0, 0};
  static const int blue[3] = {6, 16, 63}, blueTop[3] = {44, 56, 63};
  static const int mag[3] = {56, 8, 50}, magTop[3] = {63, 48, 63};
  static const int gold[3] = {63, 40, 4}, goldTop[3] = {63, 63, 44};
  static const int white[3] = {40, 48, 63}, whiteTop[3] = {63, 63, 63};
  Ramp3(p, kBookBlue, 64, black, blue, blueTop);
  Ramp3(p, kBookMagenta, 64, black, mag, magTop);
  Ramp3(p, kBookGold, 64, black, gold, goldTop);
  Ramp3(p, kBookWhite, 64, black, white, whiteTop);
  return p;
}

Palette6 PAL_Sixteen() {
  Palette6 p;
  static const int colours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                     {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p.Set(i, colours[i][0], colours[i][1], colours[i][2]);
  return p;
}
