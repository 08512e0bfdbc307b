// The asset manifest: every data file of the show in load order, with the
// buffer it fills, the room that buffer has, what the scenes do with it, the
// exit its group takes on a failure and, for the meshes, the preparation.
// The loader, the data kit's writer and check, and the tests all read these
// tables; nothing else lists the files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine3d/mesh.h"
#include "shell/memory.h"

// A scratch decode into a work frame may run on into the 200 rows of margin after it.
constexpr size_t kScratchBytes = 2 * static_cast<size_t>(kFrameBytes);

// Where a picture's pixels go (the buffers of the memory plan).
enum class PixelsTo : uint8_t {
  kTwirlStar,
  kTwirlBackground,
  kScratchA,  // workA: decoded for the palette only
  kScratchB,  // workB: the same
  kTexture,   // texturePages[index]
  kBackdrop,
  kZoom,  // zoomPictures[index], its sizes kept in zoomWidth and zoomHeight
  kTotemBackground,
  kTotemPicture,
  kCredits,
  kFlipBook,  // pictures[index]
  kIntro,
  kFade,
};

// Where a picture's palette goes.
enum class PaletteTo : uint8_t {
  kWork,  // nobody keeps it
  kTwirl,
  kTexture,  // the palette of texturePages[index]
  kCredits,
  kObject,
  kTotem,
  kFlipBook,  // picturePalettes[index]
  kIntro,
  kFade1,
  kFade2,
};

// What the scenes do with a picture beyond keeping it in its buffer.
enum class PictureUse : uint8_t {
  kPalette,      // decoded into a scratch frame for its palette only
  kFrame,        // shown or copied as a 320-wide frame
  kExactScreen,  // must be exactly 320 x 200
  kWidth320,     // read as a 320-wide picture
  kFigures,      // the totem figures are cut from it
  kTexture,      // a 256 x 256 texture page
  kZoomCentre,   // zoom picture laid at x = 75 - width / 2
  kZoomAt170,    // zoom picture laid at x = 170
  kZoomAt0,      // zoom picture laid at x = 0
};

struct PictureAsset {
  const char* storedName;  // as the program holds it: trailing blanks and the byte 0x86 included
  PixelsTo pixels;
  PaletteTo palette;
  int index;        // the entry of the destination's table, where it has one
  size_t capacity;  // bytes the pixel destination holds
  PictureUse use;
  int exitVariant;  // the file-error exit of the load's group (1 to 4; 4 prints the index)
};

// The numbered pictures of the flip-book, whose index the group's exit prints.
constexpr PictureAsset FlipBookPicture(int index, const char* storedName) {
  return {storedName, PixelsTo::kFlipBook, PaletteTo::kFlipBook, index, kPictureBytes, PictureUse::kFrame, 4};
}

// Within a group the loads run in order and the first failure takes the
// group's exit.  creditsPalette and fadePicture are filled twice: the later
// load wins, but the earlier file must still be there.
inline constexpr PictureAsset kPictureAssets[] = {
    {"data\\twirl\\stjerne.pcx ", PixelsTo::kTwirlStar, PaletteTo::kWork, 0, kFrameBytes, PictureUse::kExactScreen, 1},
    {"data\\twirl\\baggrund.pcx", PixelsTo::kTwirlBackground, PaletteTo::kWork, 0, kFrameBytes,
     PictureUse::kExactScreen, 1},
    {"data\\twirl\\pal4.pcx    ", PixelsTo::kScratchA, PaletteTo::kTwirl, 0, kScratchBytes, PictureUse::kPalette, 1},
    {"data\\gul.pcx     ", PixelsTo::kTexture, PaletteTo::kTexture, 0, kTableBytes, PictureUse::kTexture, 2},
    {"data\\bl\x86.pcx     ", PixelsTo::kTexture, PaletteTo::kTexture, 1, kTableBytes, PictureUse::kTexture, 2},
    {"data\\baggrund.pcx", PixelsTo::kBackdrop, PaletteTo::kWork, 0, kFrameBytes, PictureUse::kFrame, 2},
    {"data\\s1.pcx      ", PixelsTo::kZoom, PaletteTo::kWork, 0, kZoomPictureBytes, PictureUse::kZoomCentre, 2},
    {"data\\s2.pcx      ", PixelsTo::kZoom, PaletteTo::kWork, 1, kZoomPictureBytes, PictureUse::kZoomAt170, 2},
    {"data\\s5.pcx      ", PixelsTo::kZoom, PaletteTo::kWork, 2, kZoomPictureBytes, PictureUse::kZoomAt170, 2},
    {"data\\s9.pcx      ", PixelsTo::kZoom, PaletteTo::kWork, 3, kZoomPictureBytes, PictureUse::kZoomAt0, 2},
    {"data\\pal5.pcx    ", PixelsTo::kScratchB, PaletteTo::kCredits, 0, kScratchBytes, PictureUse::kPalette, 2},
    {"data\\pal2.pcx    ", PixelsTo::kScratchB, PaletteTo::kObject, 0, kScratchBytes, PictureUse::kPalette, 2},
    {"data\\totemdel\\backgrnd.pcx", PixelsTo::kTotemBackground, PaletteTo::kWork, 0, kPictureBytes,
     PictureUse::kWidth320, 3},
    {"data\\totemdel\\indianer.pcx", PixelsTo::kTotemPicture, PaletteTo::kWork, 0, kPictureBytes, PictureUse::kFigures,
     3},
    {"data\\credz.pcx             ", PixelsTo::kCredits, PaletteTo::kCredits, 0, kFrameBytes, PictureUse::kExactScreen,
     3},
    {"data\\totemdel\\pal3.pcx    ", PixelsTo::kScratchA, PaletteTo::kTotem, 0, kScratchBytes, PictureUse::kPalette, 3},
    FlipBookPicture(0, "data\\pic00000.pcx"),
    FlipBookPicture(1, "data\\pic00001.pcx"),
    FlipBookPicture(2, "data\\pic00002.pcx"),
    FlipBookPicture(3, "data\\pic00003.pcx"),
    FlipBookPicture(4, "data\\pic00004.pcx"),
    FlipBookPicture(5, "data\\pic00005.pcx"),
    FlipBookPicture(6, "data\\pic00006.pcx"),
    FlipBookPicture(7, "data\\pic00007.pcx"),
    FlipBookPicture(8, "data\\pic00008.pcx"),
    FlipBookPicture(9, "data\\pic00009.pcx"),
    FlipBookPicture(10, "data\\pic00010.pcx"),
    FlipBookPicture(11, "data\\pic00011.pcx"),
    FlipBookPicture(12, "data\\pic00012.pcx"),
    FlipBookPicture(13, "data\\pic00013.pcx"),
    FlipBookPicture(14, "data\\pic00014.pcx"),
    FlipBookPicture(15, "data\\pic00015.pcx"),
    FlipBookPicture(16, "data\\pic00016.pcx"),
    FlipBookPicture(17, "data\\pic00017.pcx"),
    FlipBookPicture(18, "data\\pic00018.pcx"),
    FlipBookPicture(19, "data\\pic00019.pcx"),
    FlipBookPicture(20, "data\\pic00020.pcx"),
    FlipBookPicture(21, "data\\pic00021.pcx"),
    FlipBookPicture(22, "data\\pic00022.pcx"),
    FlipBookPicture(23, "data\\pic00023.pcx"),
    FlipBookPicture(24, "data\\pic00024.pcx"),
    {"data\\start2.pcx", PixelsTo::kIntro, PaletteTo::kWork, 0, kPictureBytes, PictureUse::kFrame, 1},
    {"data\\pal1.pcx", PixelsTo::kScratchA, PaletteTo::kIntro, 0, kScratchBytes, PictureUse::kPalette, 1},
    {"data\\fade1.pcx", PixelsTo::kFade, PaletteTo::kFade1, 0, kFrameBytes, PictureUse::kFrame, 1},
    {"data\\fade2.pcx", PixelsTo::kFade, PaletteTo::kFade2, 0, kFrameBytes, PictureUse::kFrame, 1},
};
inline constexpr int kPictureAssetCount = static_cast<int>(sizeof kPictureAssets / sizeof kPictureAssets[0]);

// The one-time preparation of a mesh after it is read, in order.
enum class Preparation : uint8_t { kEnd, kCentreOnMean, kCentreOnBounds, kSphereMap, kComputeNormals, kScale };

struct MeshAsset {
  int32_t slot;
  const char* storedName;
  bool projected;  // goes through the shadow projection and the face sort
  Preparation steps[5];
  float scale;  // the factor of Preparation::kScale, on all three axes
};

// In load order: slot 4 is read before slot 3.  Scaling follows the normals,
// so the normals keep unit length.
inline constexpr MeshAsset kMeshAssets[] = {
    {0, "data\\kugle.asc", true, {Preparation::kCentreOnMean, Preparation::kComputeNormals}, 1.0f},
    {1,
     "data\\indiobj1.asc",
     true,
     {Preparation::kCentreOnMean, Preparation::kSphereMap, Preparation::kComputeNormals, Preparation::kScale},
     0.5f},
    {2,
     "data\\indiobj2.asc",
     true,
     {Preparation::kCentreOnMean, Preparation::kSphereMap, Preparation::kComputeNormals, Preparation::kScale},
     3.0f},
    {4, "data\\spray.asc", false, {Preparation::kCentreOnBounds, Preparation::kComputeNormals}, 1.0f},
    {3, "data\\loud.asc", false, {Preparation::kCentreOnBounds, Preparation::kComputeNormals}, 1.0f},
    {5, "data\\keyb.asc", false, {Preparation::kCentreOnBounds, Preparation::kComputeNormals}, 1.0f},
};
inline constexpr int kMeshAssetCount = static_cast<int>(sizeof kMeshAssets / sizeof kMeshAssets[0]);

// Runs a mesh's preparation on the current slot; false when its normals
// could not be computed for want of memory.
inline bool DEMO_PrepareMesh(const MeshAsset& mesh) {
  for (Preparation step : mesh.steps) {
    switch (step) {
      case Preparation::kEnd:
        return true;
      case Preparation::kCentreOnMean:
        R3D_CentreOnMean();
        break;
      case Preparation::kCentreOnBounds:
        R3D_CentreOnBounds();
        break;
      case Preparation::kSphereMap:
        R3D_SphereMap();
        break;
      case Preparation::kComputeNormals:
        if (!R3D_ComputeNormals()) return false;
        break;
      case Preparation::kScale:
        R3D_ScaleObject(mesh.scale, mesh.scale, mesh.scale);
        break;
    }
  }
  return true;
}

// The other files: the music (read by the sound kit, from the working
// directory), the two 64 KB tables and the animation, whose canvas is animationFrame.
inline constexpr char kMusicFile[] = "SAD.XM";
inline constexpr char kLightMapFile[] = "data\\light.raw";
inline constexpr char kShadeTableFile[] = "data\\use.fix";
inline constexpr char kAnimationFile[] = "data\\totemdel\\pic.flc";
inline constexpr size_t kAnimationCanvasBytes = kPictureBytes;
