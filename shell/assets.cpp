// The asset loader: every picture of the manifest in its fixed order with the
// exit its group takes on a failure, then the totem figures, the animation,
// the switch to the graphics mode and the six meshes with their preparation.
#include "shell/assets.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine3d/mesh.h"
#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "gfx/pixel.h"
#include "platform/endian.h"
#include "platform/files.h"
#include "platform/vga.h"
#include "shell/exit.h"
#include "shell/manifest.h"
#include "shell/memory.h"

// Fills the shared picture, palette, sprite and mesh storage from the manifest tables before the
// show runs. Each picture entry names its pixel and palette targets separately, and two lookups
// turn these into buffers for the reader. When a picture is refused, its header is read again to
// word the error message. Meshes come last, after the mode switch, and are steered through the
// global currentSlot.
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

// Uses the same asset.index as the pixel lookup, so an entry with kTexture for both fills one
// page's pixels and colours. kWork takes no index: each palette sent there replaces the one
// before.
static uint8_t* PaletteOf(const PictureAsset& asset) {
  switch (asset.palette) {
    case PaletteTo::kWork:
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

// Why the reader refused a picture, in a few words, from its header.
static std::string PictureProblem(const PictureAsset& asset) {
  // Runs only after a failed load and decides nothing but the wording. The tests go from the file
  // to its header to its size, and the last return covers a refusal that none of them explains.
  const char* reason = nullptr;
  std::FILE* file = FIL_Open(asset.storedName, &reason);
  if (!file) return reason ? reason : "cannot be opened";
  uint8_t header[128];
  size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (got < sizeof header) return "only " + std::to_string(got) + " bytes, shorter than a PCX header";
  if (header[0] != 10 || header[1] != 5 || header[2] != 1) return "not a PCX file of version 5, run-length encoded";
  const int bits = header[3], planes = header[65];
  // The header stores inclusive edges, hence the + 1: 0 to 319 is 320 pixels.
  const int width = LE_Read16(header + 8) - LE_Read16(header + 4) + 1;
  const int height = LE_Read16(header + 10) - LE_Read16(header + 6) + 1;
  const bool packed = bits == 8 && planes == 1, planar = bits == 1 && planes == 4;
  if (!packed && !planar) {
    return std::to_string(bits) + " bits a pixel in " + std::to_string(planes) +
           " planes: neither 256 colours nor 16 in four planes";
  }
  if (width <= 0 || height <= 0) return "its header gives no pixels";
  // Planar rows come in whole bytes of eight pixels, so a width of 321 needs room for 328. The
  // check above keeps negative sizes out of these unsigned casts.
  const size_t rowBytes = planar ? 8 * ((static_cast<size_t>(width) + 7) / 8) : static_cast<size_t>(width);
  if (rowBytes * static_cast<size_t>(height) > asset.capacity) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels: more than its buffer of " +
           std::to_string(asset.capacity) + " bytes holds";
  }
  return "refused by the picture reader";
}

static void LoadPicture(const PictureAsset& asset) {
  int width = 0, height = 0;
  if (!PCX_Load(asset.storedName, PixelsOf(asset), PaletteOf(asset), &width, &height, asset.capacity)) {
    std::error_code error;
    // The overload taking an error code reports a failure there instead of throwing while an error
    // is already being handled.
    std::string path = std::filesystem::absolute(FIL_Resolve(asset.storedName), error).string();
    std::string problem = PictureProblem(asset);
    DEMO_FileError(asset.exitVariant, asset.index, path.c_str(), problem.c_str());
  }
  // Only zoom pictures have their measured size kept; for the others it is dropped here.
  if (asset.pixels == PixelsTo::kZoom) {
    zoomWidth[asset.index] = width;
    zoomHeight[asset.index] = height;
  }
}

static void LoadMeshes() {
  for (const MeshAsset& mesh : kMeshAssets) {
    // Set before loading, because R3D_LoadAsc is given no slot of its own.
    currentSlot = mesh.slot;
    if (!R3D_LoadAsc(mesh.storedName, mesh.projected)) DEMO_Shutdown();
    if (!DEMO_PrepareMesh(mesh)) {
      std::string message = std::string("Not enough memory for the normals of ") + mesh.storedName;
      DEMO_StartupError(message.c_str());
    }
  }
  currentSlot = 0;
}

void DEMO_LoadAssets() {
  for (const PictureAsset& asset : kPictureAssets) LoadPicture(asset);
  // Needs totemPicture, so it must follow the picture loop.
  PIX_CutSprites(totemPicture, totemSprites);

  const char* problem = "";
  if (!FLC_Load(kAnimationFile, kAnimationCanvasBytes, &problem)) {
    std::string message = std::string(kAnimationFile) + ": " + problem;
    DEMO_StartupError(message.c_str());
  }
  // Item 3 is the window, which the totem scene copies from the animation canvas at this size.
  // Right and bottom are exclusive: edges 10 and 60 give 50.
  spriteWidth[3] = spriteRect[3].right - spriteRect[3].left;
  spriteHeight[3] = spriteRect[3].bottom - spriteRect[3].top;

  // Picture and animation failures are reported before this switch, mesh failures after it.
  VGA_SetMode(kModeGraphics);
  LoadMeshes();
}
