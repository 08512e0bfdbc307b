// The data kit's palettes: one builder for each palette of the show, and
// the index ranges the pictures are drawn in.  The plan of every palette is
// written down in palettes.cpp.  Owns no state.
#pragma once

#include "tools/datakit/paint.h"

// Intro and ball palette (fade2.pcx; fade1.pcx and pal1.pcx differ only in
// the fading entries).
constexpr int kIntroTitle = 1;      // 1..31   title lettering, dark to bright
constexpr int kIntroOutline = 32;   // 32..47  lettering outline
constexpr int kIntroOrnament = 48;  // 48..63  ornaments
constexpr int kIntroRose = 64;      // 64..95  ornament accents
constexpr int kIntroMountain = 96;  // 96..127 far mountains
constexpr int kIntroHill = 128;     // 128..143 near hills
constexpr int kIntroSky = 144;      // 144..175 sky and lake: the fading entries
constexpr int kIntroSkyCount = 32;
constexpr int kIntroField = 192;  // the flat field; 176..199 its ramp
constexpr int kIntroMoon = 200;   // 200..215 silver glints
constexpr int kIntroStar = 216;   // 216..231 stars
constexpr int kIntroGlow = 232;   // 232..255 pale highlight

// Object palette (pal2.pcx).
constexpr int kObjLetter = 1;    // 1..15 lettering gradient
constexpr int kObjOutline = 16;  // 16..23 outline
constexpr int kObjAccent = 24;   // 24..31 accent
constexpr int kObjHueBase = 32;  // 32..159: 8 hues x 16 shades
constexpr int kObjHues = 8;
constexpr int kObjShades = 16;
constexpr int kObjShadow = 160;  // 160..175 shadow ramp; 160 the flat shadow
constexpr int kObjSky = 176;     // 176..207 backdrop sky
constexpr int kObjFloor = 208;   // 208..239 backdrop floor
constexpr int kObjGrid = 240;    // 240..255 backdrop grid lines and sun
enum ObjHue { kHueBlue, kHueCyan, kHueViolet, kHueSteel, kHueGold, kHueOrange, kHueRed, kHueGreen };

// Totem palette (pal3.pcx).
constexpr int kTotemKey = 1;          // around the figures
constexpr int kTotemWindowKey = 36;   // transparent in the animation window
constexpr int kTotemWood = 16;        // 16..31
constexpr int kTotemFire = 64;        // 64..127 fire, black to white
constexpr int kTotemRed = 128;        // 128..143 paint
constexpr int kTotemTurquoise = 144;  // 144..159 paint
constexpr int kTotemDark = 160;       // 160..175 paint
constexpr int kTotemCream = 176;      // 176..191 paint
constexpr int kTotemSky = 192;        // 192..223 night sky
constexpr int kTotemGround = 224;     // 224..239 ground
constexpr int kTotemMoon = 240;       // 240..255 moon and stars

// Twirl palette (pal4.pcx).
constexpr int kTwirlNebula = 1;  // 1..47
constexpr int kTwirlStars = 48;  // 48..63
constexpr int kTwirlGold = 64;   // 64..127
constexpr int kTwirlRed = 128;   // 128..191
constexpr int kTwirlCyan = 192;  // 192..255

// Credits palette (credz.pcx).
constexpr int kCredBack = 1;       // 1..31 background
constexpr int kCredDeco = 32;      // 32..63 decoration
constexpr int kCredSilver = 64;    // 64..127 lettering
constexpr int kCredOrange = 128;   // 128..191 names
constexpr int kCredLine = 223;     // the wireframe colour; 223..255 the glow
constexpr int kCredGlowEnd = 255;  // line buffer background, never shown

// Flip-book palette (pic00000.pcx .. pic00024.pcx share it).
constexpr int kBookBlue = 0;      // 0..63
constexpr int kBookMagenta = 64;  // 64..127
constexpr int kBookGold = 128;    // 128..191
constexpr int kBookWhite = 192;   // 192..255

Palette6 PAL_Intro();      // fade2.pcx
Palette6 PAL_IntroWarm();  // fade1.pcx and pal1.pcx
Palette6 PAL_Objects();
Palette6 PAL_Totem();
Palette6 PAL_Twirl();
Palette6 PAL_Credits();
Palette6 PAL_FlipBook();
Palette6 PAL_Sixteen();  // pal5.pcx

// Linear ramp over entries first .. first + count - 1 between two colours.
void PAL_Ramp(Palette6& palette, int first, int count, int r0, int g0, int b0, int r1, int g1, int b1);
