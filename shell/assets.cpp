// The asset loader: every picture of the manifest in its fixed order with the
// exit its group takes on a failure, then the totem figures, the animation,
// the switch to the graphics mode and the six meshes with their preparation.
#include "shell/assets.h"

#include <cstdio>
#include <string>

#include "engine3d/mesh.h"
#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "gfx/pixel.h"
#include "platform/vga.h"
#include "shell/exit.h"
#include "shell/manifest.h"
#include "shell/memory.h"

// Turns the manifest's tables into filled global buffers: each picture's destination tags are
// resolved to a pixel and a palette pointer, and one decode fills both. Work that depends on a
// loaded picture follows the picture loop, and the meshes come last. Every failure ends the
// process, so DEMO_LoadAssets returns only when everything has loaded.
static uint8_t* PixelsOf(const PictureAsset& asset) {
  switch (asset.pixels) {
    case PixelsTo::kTwirlStar:
      return twirlStar;
    case PixelsTo::kTwirlBackground:
      return twirlBackground;
    case PixelsTo::kScratchA:
      return workA;
    case PixelsTo::kScratchB:
      return workB;
    case PixelsTo::kTexture:
      return texturePages[asset.index].pixels;
    case PixelsTo::kBackdrop:
      return backdrop;
    case PixelsTo::kZoom:
      return zoomPictures[asset.index];
    case PixelsTo::kTotemBackground:
      return totemBackground;
    case PixelsTo::kTotemPicture:
      return totemPicture;
    case PixelsTo::kCredits:
      return creditsPicture;
    case PixelsTo::kFlipBook:
      return pictures[asset.index];
    case PixelsTo::kIntro:
      return introPicture;
    case PixelsTo::kFade:
      return fadePicture;
  }
  return nullptr;
}

static uint8_t* PaletteOf(const PictureAsset& asset) {
  switch (asset.palette) {
    case PaletteTo::kWork:
      // A shared discard target: each picture sent here overwrites the palette before it.
      return workPalette;
    case PaletteTo::kTwirl:
      return twirlPalette;
    case PaletteTo::kTexture:
      return texturePages[asset.index].palette;
    case PaletteTo::kCredits:
      return creditsPalette;
    case PaletteTo::kObject:
      return objectPalette;
    case PaletteTo::kTotem:
      return totemPalette;
    case PaletteTo::kFlipBook:
      return picturePalettes[asset.index];
    case PaletteTo::kIntro:
      return introPalette;
    case PaletteTo::kFade1:
      return fadePalette1;
    case PaletteTo::kFade2:
      return fadePalette2;
  }
  return nullptr;
}

static void LoadPicture(const PictureAsset& asset) {
  int width = 0, height = 0;
  if (!PCX_Load(asset.storedName, PixelsOf(asset), PaletteOf(asset), &width, &height, asset.capacity)) {
    // Does not return, so the sizes below are stored only after a successful load.
    DEMO_FileError(asset.exitVariant, asset.index);
  }
  if (asset.pixels == PixelsTo::kZoom) {
    zoomWidth[asset.index] = width;
    zoomHeight[asset.index] = height;
  }
}

static void LoadMeshes() {
  for (const MeshAsset& mesh : kMeshAssets) {
    // Set before the read, because loading and preparation work on the current slot instead of
    // taking one as an argument.
    currentSlot = mesh.slot;
    if (!R3D_LoadAsc(mesh.storedName, mesh.projected)) DEMO_Shutdown();
    if (!DEMO_PrepareMesh(mesh)) {
      std::string message = std::string("Not enough memory for the normals of ") + mesh.storedName;
      DEMO_StartupError(message.c_str());
    }
  }
  // The loop ends on slot 5, the last in the table.
  currentSlot = 0;
}

void DEMO_LoadAssets() {
  for (const PictureAsset& asset : kPictureAssets) LoadPicture(asset);
  // Has to wait for the loop above, which fills totemPicture.
  PIX_CutSprites(totemPicture, totemSprites);

  const char* problem = "";
  if (!FLC_Load(kAnimationFile, kAnimationCanvasBytes, &problem)) {
    std::string message = std::string(kAnimationFile) + ": " + problem;
    DEMO_StartupError(message.c_str());
  }
  // Entry 3 is the totem scene's window, drawn unscaled and centred by this size. The right and
  // bottom edges are exclusive: 10 to 50 gives 40.
  spriteWidth[3] = spriteRect[3].right - spriteRect[3].left;
  spriteHeight[3] = spriteRect[3].bottom - spriteRect[3].top;

  // Picture and animation errors occur before this switch; a failure in the normals comes after
  // it, and DEMO_StartupError returns to text mode to print.
  VGA_SetMode(kModeGraphics);
  LoadMeshes();
}
