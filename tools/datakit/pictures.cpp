// The data kit's pictures part: writes every PCX picture, the animation and
// the two 64 KB tables of the default data set under dir/data.  Owns only
// the file list; the designs live in art_*.cpp and the palette plan in
// palettes.cpp.
#include <cstdio>
#include <string>
#include <vector>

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

bool KIT_WritePictures(const std::string& dir) {
  const std::string data = dir + "/data/";
  const Palette6 intro = PAL_Intro(), warm = PAL_IntroWarm(), objects = PAL_Objects();
  const Palette6 totem = PAL_Totem(), twirl = PAL_Twirl(), credits = PAL_Credits(), book = PAL_FlipBook();
  const Image landscape = ART_Landscape(), swatch = Swatch();
  struct Entry {
    std::string name;
    Image image;
    const Palette6* palette;
  };
  std::vector<Entry> entries = {
      {"twirl/stjerne.pcx", ART_TwirlStar(), &twirl},
      {"twirl/baggrund.pcx", ART_TwirlBackground(), &twirl},
      {"twirl/pal4.pcx", swatch, &twirl},
      {"gul.pcx", ART_Texture(0), &objects},
      {"bl\xC3\xA5.pcx", ART_Texture(1), &objects},
      {"baggrund.pcx", ART_Backdrop(), &objects},
      {"s1.pcx", ART_ZoomPicture(0), &objects},
      {"s2.pcx", ART_ZoomPicture(1), &objects},
      {"s5.pcx", ART_ZoomPicture(2), &objects},
      {"s9.pcx", ART_ZoomPicture(3), &objects},
      {"pal2.pcx", swatch, &objects},
      {"totemdel/backgrnd.pcx", ART_TotemBackground(), &totem},
      {"totemdel/indianer.pcx", ART_TotemFigures(), &totem},
      {"credz.pcx", ART_Credits(), &credits},
      {"totemdel/pal3.pcx", swatch, &totem},
      {"start2.pcx", ART_Title(), &intro},
      {"pal1.pcx", swatch, &warm},
      {"fade1.pcx", ART_LandscapeMirrored(), &warm},
      {"fade2.pcx", landscape, &intro},
  };
  for (int k = 0; k < 25; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "pic000%02d.pcx", k);
    entries.push_back({name, ART_FlipBookFrame(k), &book});
  }
  bool ok = true;
  for (const Entry& entry : entries) ok = PCXW_WriteFile(data + entry.name, PCXW_Encode256(entry.image, *entry.palette)) && ok;
  ok = PCXW_WriteFile(data + "pal5.pcx", PCXW_Encode16(Bands(), PAL_Sixteen())) && ok;
  ok = PCXW_WriteFile(data + "totemdel/pic.flc", ART_FireAnimation()) && ok;
  ok = PCXW_WriteFile(data + "light.raw", ART_LightMap()) && ok;
  ok = PCXW_WriteFile(data + "use.fix", ART_ShadeTable()) && ok;
  return ok;
}
