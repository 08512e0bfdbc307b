// The data kit's pictures part: writes every PCX picture, the animation and
// the two 64 KB tables of the default data set under dir/data, one for each
// file of the show's manifest.  Owns only the choice of design per file; the
// designs live in art_*.cpp and the palette plan in palettes.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/manifest.h"
#include "tools/datakit/art.h"
#include "tools/datakit/kit.h"
#include "tools/datakit/palettes.h"
#include "tools/datakit/pcx_writer.h"

// A palette carrier's picture: the 256 colours as a 16 x 16 chart.
static Image Swatch() {
  Image image = PNT_NewImage(128, 128, 0);
  PNT_FillRect(image, 0, 0, 128, 128, [](int x, int y) { return (y / 8) * 16 + x / 8; });
  return image;
}

// The 16-colour picture: its sixteen colours as bands.
static Image Bands() {
  Image image = PNT_NewImage(64, 32, 0);
  PNT_FillRect(image, 0, 0, 64, 32, [](int x, int y) { return (x / 4 + y / 16) & 15; });
  return image;
}

namespace {

// A picture of the set: its design and its palette, in one of the two kinds.
struct Art {
  Image image;
  Palette6 palette;
  bool sixteenColours = false;
};

}  // namespace

// The design of each picture of the manifest, chosen by where the show puts it.
static Art ArtFor(const PictureAsset& asset) {
  switch (asset.pixels) {
    case PixelsTo::kTwirlStar:
      return {ART_TwirlStar(), PAL_Twirl()};
    case PixelsTo::kTwirlBackground:
      return {ART_TwirlBackground(), PAL_Twirl()};
    case PixelsTo::kTexture:
      return {ART_Texture(asset.index), PAL_Objects()};
    case PixelsTo::kBackdrop:
      return {ART_Backdrop(), PAL_Objects()};
    case PixelsTo::kZoom:
      return {ART_ZoomPicture(asset.index), PAL_Objects()};
    case PixelsTo::kTotemBackground:
      return {ART_TotemBackground(), PAL_Totem()};
    case PixelsTo::kTotemPicture:
      return {ART_TotemFigures(), PAL_Totem()};
    case PixelsTo::kCredits:
      return {ART_Credits(), PAL_Credits()};
    case PixelsTo::kFlipBook:
      return {ART_FlipBookFrame(asset.index), PAL_FlipBook()};
    case PixelsTo::kIntro:
      return {ART_Title(), PAL_Intro()};
    case PixelsTo::kFade:  // fade1.pcx lends only its palette: its own pixels are the mirror image
      return asset.palette == PaletteTo::kFade1 ? Art{ART_LandscapeMirrored(), PAL_IntroWarm()}
                                                : Art{ART_Landscape(), PAL_Intro()};
    case PixelsTo::kScratchA:
    case PixelsTo::kScratchB:
      break;
  }
  // A palette carrier: only its palette is used.
  switch (asset.palette) {
    case PaletteTo::kTwirl:
      return {Swatch(), PAL_Twirl()};
    case PaletteTo::kCredits:
      return {Bands(), PAL_Sixteen(), true};  // the one 16-colour picture
    case PaletteTo::kObject:
      return {Swatch(), PAL_Objects()};
    case PaletteTo::kTotem:
      return {Swatch(), PAL_Totem()};
    case PaletteTo::kIntro:
      return {Swatch(), PAL_IntroWarm()};
    default:
      return {Swatch(), PAL_Intro()};
  }
}

bool KIT_WritePictures(const std::string& dir) {
  const std::string root = dir + "/";
  bool ok = true;
  for (const PictureAsset& asset : kPictureAssets) {
    const Art art = ArtFor(asset);
    std::vector<uint8_t> bytes =
        art.sixteenColours ? PCXW_Encode16(art.image, art.palette) : PCXW_Encode256(art.image, art.palette);
    ok = PCXW_WriteFile(root + FIL_HostName(asset.storedName), bytes) && ok;
  }
  ok = PCXW_WriteFile(root + FIL_HostName(kAnimationFile), ART_FireAnimation()) && ok;
  ok = PCXW_WriteFile(root + FIL_HostName(kLightMapFile), ART_LightMap()) && ok;
  ok = PCXW_WriteFile(root + FIL_HostName(kShadeTableFile), ART_ShadeTable()) && ok;
  return ok;
}
