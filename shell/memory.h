// The memory plan: every buffer, palette and table the show reads or draws
// into, reserved once at start-up and kept until the process ends, and the
// precomputed tables.  Buffers are written by the loader and the scenes as
// each comment says; tables only by DEMO_BuildTables.
#pragma once

#include <cstdint>

#include "engine3d/raster.h"
#include "platform/types.h"

constexpr int kPictureBytes = 76800;  // 320 x 240
constexpr int kZoomPictureBytes = 256000;
constexpr int kSpriteBytes = 32000;
constexpr int kTableBytes = 65536;
constexpr int kPictureCount = 26;

// Heap buffers (DEMO_AllocateBuffers).
extern uint8_t* workA;  // work frame; 200 rows of margin before and after
extern uint8_t* workB;
extern uint8_t* zoomPictures[4];
extern uint8_t* lightMap;
extern uint8_t* backdrop;
extern TexturePage* texturePages;  // five pages, 0 and 1 loaded
extern uint8_t* creditsPicture;
extern uint8_t* fadePalette2;
extern uint8_t* fadePalette1;
extern uint8_t* fadePicture;
extern uint8_t* introPicture;  // 320 x 240
extern uint8_t* creditsPalette;
extern uint8_t* pictures[kPictureCount];  // 320 x 240 each, 0..24 loaded
extern uint8_t* picturePalettes[kPictureCount];
extern uint8_t* animationFrame;  // 76800, the animation canvas
extern uint8_t* radialTable;
extern uint8_t* twirlStar;
extern uint8_t* twirlBackground;
extern uint8_t* totemSprites[3];
extern uint8_t* totemPicture;
extern uint8_t* totemBackground;

// Program-lifetime storage.
extern uint8_t workPalette[kPaletteBytes];  // palettes nobody keeps; fades and the animation's colours
extern uint8_t introPalette[kPaletteBytes];
extern uint8_t objectPalette[kPaletteBytes];
extern uint8_t totemPalette[kPaletteBytes];
extern uint8_t twirlPalette[kPaletteBytes];
extern uint8_t shadeTable[kTableBytes];
extern int32_t rowOffset[200];
extern int32_t sineTable[256];
extern int32_t sineByX[256][320];
extern int32_t sineByY[256][200];
extern int32_t zoomWidth[4];  // written by the loader
extern int32_t zoomHeight[4];

// Start-up steps; each ends the program in an orderly way on failure.
void DEMO_AllocateBuffers();
void DEMO_InitScene3D();
void DEMO_FillRowOffset();
void DEMO_BuildTables();
void DEMO_ComputeTables();  // the computed tables alone: sines, products, radial distances
