// The memory plan and the precomputed tables.  Every buffer is reserved once
// at start-up, in a fixed order, and lives until the process ends; the tables
// are computed once and never written afterwards.
#include "shell/memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "platform/files.h"
#include "shell/exit.h"
#include "shell/manifest.h"

uint8_t* workA = nullptr;
uint8_t* workB = nullptr;
uint8_t* zoomPictures[4] = {};
uint8_t* lightMap = nullptr;
uint8_t* backdrop = nullptr;
TexturePage* texturePages = nullptr;
uint8_t* creditsPicture = nullptr;
uint8_t* fadePalette2 = nullptr;
uint8_t* fadePalette1 = nullptr;
uint8_t* fadePicture = nullptr;
uint8_t* introPicture = nullptr;
uint8_t* creditsPalette = nullptr;
uint8_t* pictures[kPictureCount] = {};
uint8_t* picturePalettes[kPictureCount] = {};
uint8_t* animationFrame = nullptr;
uint8_t* radialTable = nullptr;
uint8_t* twirlStar = nullptr;
uint8_t* twirlBackground = nullptr;
uint8_t* totemSprites[3] = {};
uint8_t* totemPicture = nullptr;
uint8_t* totemBackground = nullptr;

uint8_t workPalette[kPaletteBytes];
uint8_t introPalette[kPaletteBytes];
uint8_t objectPalette[kPaletteBytes];
uint8_t totemPalette[kPaletteBytes];
uint8_t twirlPalette[kPaletteBytes];
uint8_t shadeTable[kTableBytes];
int32_t rowOffset[200];
int32_t sineTable[256];
int32_t sineByX[256][320];
int32_t sineByY[256][200];
int32_t zoomWidth[4];
int32_t zoomHeight[4];

constexpr int kWorkBlockBytes = 3 * kFrameBytes;  // 200 rows of margin before and after the frame

// Zero-filled so that a run never depends on what the heap held before.
static uint8_t* Reserve(size_t bytes, const char* what) {
  void* block = std::calloc(1, bytes);
  if (!block) {
    std::string message = std::string("Not enough memory for ") + what;
    DEMO_StartupError(message.c_str());
  }
  return static_cast<uint8_t*>(block);
}

void DEMO_AllocateBuffers() {
  workA = Reserve(kWorkBlockBytes, "the work frames") + kFrameBytes;
  workB = Reserve(kWorkBlockBytes, "the work frames") + kFrameBytes;
  for (uint8_t*& picture : zoomPictures) picture = Reserve(kZoomPictureBytes, "the zoom pictures");
  lightMap = Reserve(kTableBytes, "the light map");
  backdrop = Reserve(kFrameBytes, "the backdrop");
  texturePages = reinterpret_cast<TexturePage*>(Reserve(5 * sizeof(TexturePage), "the textures"));
  creditsPicture = Reserve(kFrameBytes, "the credits picture");
  fadePalette2 = Reserve(kPaletteBytes, "the palettes");
  fadePalette1 = Reserve(kPaletteBytes, "the palettes");
  fadePicture = Reserve(kFrameBytes, "the fade picture");
  introPicture = Reserve(kPictureBytes, "the intro picture");
  creditsPalette = Reserve(kPaletteBytes, "the palettes");
  for (uint8_t*& picture : pictures) picture = Reserve(kPictureBytes, "the flip-book pictures");
  for (uint8_t*& palette : picturePalettes) palette = Reserve(kPaletteBytes, "the palettes");
  animationFrame = Reserve(kPictureBytes, "the animation canvas");
  radialTable = Reserve(kFrameBytes, "the radial table");
  twirlStar = Reserve(kFrameBytes, "the twirl pictures");
  twirlBackground = Reserve(kFrameBytes, "the twirl pictures");
  for (uint8_t*& sprite : totemSprites) sprite = Reserve(kSpriteBytes, "the totem figures");
  totemPicture = Reserve(kPictureBytes, "the totem pictures");
  totemBackground = Reserve(kPictureBytes, "the totem pictures");

  R3D_BindSources(RasterSources{lightMap, shadeTable, texturePages, introPicture, rowOffset});
}

void DEMO_InitScene3D() {
  currentSlot = 0;
  textureIndex = 0;
  meshSlots[currentSlot].angle[0] = meshSlots[currentSlot].angle[1] = meshSlots[currentSlot].angle[2] = 0;
  objectOffset[0] = objectOffset[1] = objectOffset[2] = 0;
  lightPosition[0] = 500.0f;
  lightPosition[1] = 0.0f;
  lightPosition[2] = -3000.0f;
  lightAngle[0] = lightAngle[1] = lightAngle[2] = 0;
}

void DEMO_FillRowOffset() {
  for (int y = 0; y < 200; ++y) rowOffset[y] = 320 * y;
}

void DEMO_ComputeTables() {
  for (int i = 0; i < 256; ++i) {
    sineTable[i] = static_cast<int32_t>(std::sin(i * kShowPi * 0.0078125) * 256.0);
  }
  for (int i = 0; i < 256; ++i) {
    for (int x = 0; x < 320; ++x) sineByX[i][x] = (x - 160) * sineTable[i];
    for (int y = 0; y < 200; ++y) sineByY[i][y] = (y - 100) * sineTable[i];
  }
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x) {
      radialTable[(y + 100) * 320 + (x + 160)] = static_cast<uint8_t>(std::sqrt(double(x * x + y * y)));
    }
  }
}

// Reads a whole 64 KB table; a file that cannot be opened or is short ends
// the start-up with the reason.
static void ReadTable(const char* name, uint8_t* table) {
  const char* problem = nullptr;
  std::FILE* file = FIL_Open(name, &problem);
  if (file) {
    size_t got = std::fread(table, 1, kTableBytes, file);
    problem = std::ferror(file)                         ? "cannot be read"
              : got != static_cast<size_t>(kTableBytes) ? "shorter than 65536 bytes"
                                                        : nullptr;
    std::fclose(file);
  }
  if (problem) {
    std::string message = std::string(name) + ": " + problem;
    DEMO_StartupError(message.c_str());
  }
}

void DEMO_BuildTables() {
  DEMO_ComputeTables();
  // Levels are kept as read: one above 63 makes the lit filler read a later
  // colour's row of the shade table, which it indexes within its 64 KB.
  ReadTable(kLightMapFile, lightMap);
  ReadTable(kShadeTableFile, shadeTable);
}
