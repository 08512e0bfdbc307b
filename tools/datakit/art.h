// The pictures, animation and tables of the default data set, one maker
// for each, in the palettes of palettes.h.  Each returns the same bytes on
// every run.  Owns no state; writes no files (pictures.cpp does).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/datakit/paint.h"

// Intro and ball (art_intro.cpp).
Image ART_Title();  // start2.pcx, 320 x 240, 0 transparent
// The solid medallion at the title's left, beside its first word, onto which the ball's
// mapping lays its shadow (meshes.cpp): centre column and row, radius in
// rows (round on the screen).
constexpr double kTitleMedallionX = 23.5, kTitleMedallionY = 57.5, kTitleMedallionRadius = 19;
Image ART_Landscape();               // fade2.pcx, 320 x 200
Image ART_LandscapeMirrored();       // fade1.pcx: the same, left for right
Image ART_FlipBookFrame(int frame);  // pic000xx.pcx, frame 0..24, 320 x 200

// Zooms and objects (art_objects.cpp).
Image ART_Texture(int which);           // 0 gul.pcx, 1 blå.pcx, 256 x 256
Image ART_Backdrop();                   // baggrund.pcx, 320 x 200
Image ART_ZoomPicture(int n);           // n = 0..3: s1, s2, s5, s9.pcx
std::vector<uint8_t> ART_LightMap();    // light.raw, 65536 levels 0..63
std::vector<uint8_t> ART_ShadeTable();  // use.fix, 65536 indices into pal2

// Totem (art_totem.cpp).
Image ART_TotemBackground();  // totemdel/backgrnd.pcx, 320 x 200
Image ART_TotemFigures();     // totemdel/indianer.pcx, 320 x 200
constexpr int kFireFrames = 101;
Image ART_FireFrame(int frame);            // the animation's picture of frame 0..100
std::vector<uint8_t> ART_FireAnimation();  // totemdel/pic.flc

// Twirl and credits (art_finale.cpp).
Image ART_TwirlStar();        // twirl/stjerne.pcx, 320 x 200, 0 around
Image ART_TwirlBackground();  // twirl/baggrund.pcx, 320 x 200
Image ART_Credits();          // credz.pcx, 320 x 200, colours below 223
