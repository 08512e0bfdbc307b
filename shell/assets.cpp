// The asset manifest: every picture in its fixed order with the exit its
// group takes on a failure, then the totem figures, the animation, the
// switch to the graphics mode and the six meshes with their preparation.
#include "shell/assets.h"

#include <cstdio>
#include <string>

#include "engine3d/mesh.h"
#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "gfx/pixel.h"
#include "platform/vga.h"
#include "shell/exit.h"
#include "shell/memory.h"

// A scratch decode into a work frame may run on into the 200 rows of margin after it.
constexpr size_t kScratchBytes = 2 * kFrameBytes;

struct PictureLoad {
  const char* name;  // as stored: trailing blanks and the byte 0x86 included
  uint8_t* pixels;
  size_t capacity;
  uint8_t* palette;
  int32_t* width;   // null: the sizes are not kept
  int32_t* height;
  int variant;      // the file-error exit of the load's group
};

static void LoadPicture(const PictureLoad& load, int index = 0) {
  int width = 0, height = 0;
  if (!PCX_Load(load.name, load.pixels, load.palette, &width, &height, load.capacity)) {
    DEMO_FileError(load.variant, index);
  }
  if (load.width) *load.width = width;
  if (load.height) *load.height = height;
}

static void LoadPictures() {
  const PictureLoad firstGroups[] = {
      {"data\\twirl\\stjerne.pcx ", twirlStar, kFrameBytes, workPalette, nullptr, nullptr, 1},
      {"data\\twirl\\baggrund.pcx", twirlBackground, kFrameBytes, workPalette, nullptr, nullptr, 1},
      {"data\\twirl\\pal4.pcx    ", workA, kScratchBytes, twirlPalette, nullptr, nullptr, 1},
      {"data\\gul.pcx     ", texturePages[0].pixels, sizeof texturePages[0].pixels, texturePages[0].palette,
       nullptr, nullptr, 2},
      {"data\\bl\x86.pcx     ", texturePages[1].pixels, sizeof texturePages[1].pixels,
       texturePages[1].palette, nullptr, nullptr, 2},
      {"data\\baggrund.pcx", backdrop, kFrameBytes, workPalette, nullptr, nullptr, 2},
      {"data\\s1.pcx      ", zoomPictures[0], kZoomPictureBytes, workPalette, &zoomWidth[0], &zoomHeight[0], 2},
      {"data\\s2.pcx      ", zoomPictures[1], kZoomPictureBytes, workPalette, &zoomWidth[1], &zoomHeight[1], 2},
      {"data\\s5.pcx      ", zoomPictures[2], kZoomPictureBytes, workPalette, &zoomWidth[2], &zoomHeight[2], 2},
      {"data\\s9.pcx      ", zoomPictures[3], kZoomPictureBytes, workPalette, &zoomWidth[3], &zoomHeight[3], 2},
      {"data\\pal5.pcx    ", workB, kScratchBytes, creditsPalette, nullptr, nullptr, 2},
      {"data\\pal2.pcx    ", workB, kScratchBytes, objectPalette, nullptr, nullptr, 2},
      {"data\\totemdel\\backgrnd.pcx", totemBackground, kPictureBytes, workPalette, nullptr, nullptr, 3},
      {"data\\totemdel\\indianer.pcx", totemPicture, kPictureBytes, workPalette, nullptr, nullptr, 3},
      {"data\\credz.pcx             ", creditsPicture, kFrameBytes, creditsPalette, nullptr, nullptr, 3},
      {"data\\totemdel\\pal3.pcx    ", workA, kScratchBytes, totemPalette, nullptr, nullptr, 3},
  };
  for (const PictureLoad& load : firstGroups) LoadPicture(load);

  for (int i = 0; i < 25; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "data\\pic000%02d.pcx", i);
    LoadPicture({name, pictures[i], kPictureBytes, picturePalettes[i], nullptr, nullptr, 4}, i);
  }

  const PictureLoad lastGroup[] = {
      {"data\\start2.pcx", introPicture, kPictureBytes, workPalette, nullptr, nullptr, 1},
      {"data\\pal1.pcx", workA, kScratchBytes, introPalette, nullptr, nullptr, 1},
      {"data\\fade1.pcx", fadePicture, kFrameBytes, fadePalette1, nullptr, nullptr, 1},
      {"data\\fade2.pcx", fadePicture, kFrameBytes, fadePalette2, nullptr, nullptr, 1},
  };
  for (const PictureLoad& load : lastGroup) LoadPicture(load);
}

enum Preparation { kCentreOnMean, kCentreOnBounds, kSphereMap, kComputeNormals, kScale05, kScale3, kEnd };

struct MeshLoad {
  int32_t slot;
  const char* name;
  Preparation steps[5];
};

static void LoadMeshes() {
  // Slot 4 is read before slot 3.
  const MeshLoad meshes[] = {
      {0, "data\\kugle.asc", {kCentreOnMean, kComputeNormals, kEnd}},
      {1, "data\\indiobj1.asc", {kCentreOnMean, kSphereMap, kComputeNormals, kScale05, kEnd}},
      {2, "data\\indiobj2.asc", {kCentreOnMean, kSphereMap, kComputeNormals, kScale3, kEnd}},
      {4, "data\\spray.asc", {kCentreOnBounds, kComputeNormals, kEnd}},
      {3, "data\\loud.asc", {kCentreOnBounds, kComputeNormals, kEnd}},
      {5, "data\\keyb.asc", {kCentreOnBounds, kComputeNormals, kEnd}},
  };
  for (const MeshLoad& mesh : meshes) {
    currentSlot = mesh.slot;
    if (!R3D_LoadAsc(mesh.name, mesh.slot <= 2)) DEMO_Shutdown();
    for (const Preparation* step = mesh.steps; *step != kEnd; ++step) {
      switch (*step) {
        case kCentreOnMean: R3D_CentreOnMean(); break;
        case kCentreOnBounds: R3D_CentreOnBounds(); break;
        case kSphereMap: R3D_SphereMap(); break;
        case kComputeNormals: R3D_ComputeNormals(); break;
        case kScale05: R3D_ScaleObject(0.5f, 0.5f, 0.5f); break;
        case kScale3: R3D_ScaleObject(3.0f, 3.0f, 3.0f); break;
        case kEnd: break;
      }
    }
  }
  currentSlot = 0;
}

void DEMO_LoadAssets() {
  LoadPictures();
  PIX_CutSprites(totemPicture, totemSprites);

  const char* animation = "data\\totemdel\\pic.flc";
  const char* problem = "";
  if (!FLC_Load(animation, kPictureBytes, &problem)) {
    std::string message = std::string(animation) + ": " + problem;
    DEMO_StartupError(message.c_str());
  }
  spriteWidth[3] = spriteRect[3].right - spriteRect[3].left;
  spriteHeight[3] = spriteRect[3].bottom - spriteRect[3].top;

  VGA_SetMode(kModeGraphics);
  LoadMeshes();
}
