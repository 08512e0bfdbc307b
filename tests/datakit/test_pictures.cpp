// Tests of the kit's pictures, animation and tables: everything is read back
// through the show's own readers (PCX_Load, FLC_Load) and checked against
// the palette plan and the places the scenes put each picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "gfx/pixel.h"
#include "shell/manifest.h"
#include "support/test_support.h"
#include "tools/datakit/art.h"
#include "tools/datakit/kit.h"
#include "tools/datakit/pcx_writer.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
};

int Brightness(const std::vector<uint8_t>& palette, int i) {
  return 2 * palette[3 * i] + 3 * palette[3 * i + 1] + palette[3 * i + 2];
}

// Hue angle in degrees of a palette entry, or -1 for a nearly grey colour.
double Hue(const std::vector<uint8_t>& palette, int i) {
  double r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
  double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi - lo < 8) return -1;
  return std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180 / kPi;
}

// The set is made once into a scratch directory, which is the working
// directory while the tests run, so the stored names resolve as in the show.
class KIT_Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new test::ScratchDir();
    ASSERT_TRUE(KIT_WritePictures(dir->path()));
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir->path());
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(oldCwd);
    delete dir;
  }
  static Picture Load(const std::string& name, size_t capacity) {
    Picture picture;
    picture.pixels.assign(capacity, 0);
    picture.palette.assign(768, 0);
    EXPECT_EQ(PCX_Load(name.c_str(), picture.pixels.data(), picture.palette.data(), &picture.width, &picture.height,
                       capacity),
              1)
        << name;
    picture.pixels.resize(static_cast<size_t>(std::max(picture.width, 0)) * std::max(picture.height, 0));
    return picture;
  }
  static test::ScratchDir* dir;
  static std::filesystem::path oldCwd;
};
test::ScratchDir* KIT_Pictures::dir = nullptr;
std::filesystem::path KIT_Pictures::oldCwd;

// Every picture of the manifest is written, loads into the room its buffer
// has, and has the size its use asks for.
TEST_F(KIT_Pictures, EveryPictureLoadsWithinItsBuffer) {
  for (const PictureAsset& asset : kPictureAssets) {
    Picture p = Load(asset.storedName, asset.capacity);
    switch (asset.use) {
      case PictureUse::kExactScreen:
        EXPECT_EQ(p.width, 320) << asset.storedName;
        EXPECT_EQ(p.height, 200) << asset.storedName;
        break;
      case PictureUse::kTexture:
        EXPECT_EQ(p.width, 256) << asset.storedName;
        EXPECT_EQ(p.height, 256) << asset.storedName;
        break;
      case PictureUse::kFrame:
      case PictureUse::kWidth320:
      case PictureUse::kFigures:
        EXPECT_EQ(p.width, 320) << asset.storedName;
        EXPECT_GE(p.height, 200) << asset.storedName;
        break;
      case PictureUse::kPalette:
      case PictureUse::kZoomCentre:
      case PictureUse::kZoomAt170:
      case PictureUse::kZoomAt0:
        EXPECT_GT(p.width, 0) << asset.storedName;  // the zooms' places: the next test
        break;
    }
  }
}

// The four logo pictures stay inside columns 1..319 and rows 21..179 (the
// frame less its black bands) at every factor of the zoom's swing, laid as
// the zoom lays them, and at their natural size where the object scene puts
// them; and they keep to their side of the frame, clear of the middle where
// the object sways.
TEST_F(KIT_Pictures, ZoomPicturesStayInsideTheFrameAtEveryFactor) {
  struct Case {
    const char* name;
    bool centredOn75;  // else left at 170
    int objectX;       // the object scene's column, -1 for centred on 75
  };
  const Case cases[] = {{"data\\s1.pcx      ", true, -1},
                        {"data\\s2.pcx      ", false, 170},
                        {"data\\s5.pcx      ", false, 170},
                        {"data\\s9.pcx      ", true, 0}};
  std::vector<float> factors = {1.25f, 0.75f, 1.0f};
  for (int k = 0; k < 135; ++k) factors.push_back(static_cast<float>(1.0 + 0.25 * std::cos(2.0 * k * kShowPi / 180.0)));
  for (const Case& c : cases) {
    Picture p = Load(c.name, 256000);
    ASSERT_GT(p.width, 0) << c.name;
    size_t clear = std::count(p.pixels.begin(), p.pixels.end(), 0);
    EXPECT_GT(clear, p.pixels.size() / 5) << c.name << ": too little transparent";
    EXPECT_LT(clear, p.pixels.size() * 4 / 5) << c.name << ": too little picture";
    // Every picture pixel of a w x h copy laid with its top-left at (left, top).
    auto check = [&](const std::vector<uint8_t>& pixels, int w, int h, int left, int top, const std::string& what) {
      int minX = 320, maxX = -1, minY = 200, maxY = -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (pixels[static_cast<size_t>(y) * w + x]) {
            minX = std::min(minX, left + x), maxX = std::max(maxX, left + x);
            minY = std::min(minY, top + y), maxY = std::max(maxY, top + y);
          }
      EXPECT_GE(minX, 1) << what;
      EXPECT_LE(maxX, 319) << what;
      EXPECT_GE(minY, 21) << what;
      EXPECT_LE(maxY, 179) << what;
      if (c.centredOn75) {
        EXPECT_LT(maxX, 160) << what << ": reaches into the middle";
      } else {
        EXPECT_GE(minX, 170) << what << ": reaches into the middle";
      }
    };
    for (float m : factors) {
      int w = static_cast<int>(p.width * m), h = static_cast<int>(p.height * m);
      std::vector<uint8_t> scaled(static_cast<size_t>(w) * h);
      PIX_Scale(w, h, p.width, p.height, p.pixels.data(), scaled.data());
      check(scaled, w, h, c.centredOn75 ? 75 - (w >> 1) : 170, 100 - (h >> 1),
            std::string(c.name) + " zoomed by " + std::to_string(m));
    }
    check(p.pixels, p.width, p.height, c.objectX < 0 ? 75 - (p.width >> 1) : c.objectX, 100 - (p.height >> 1),
          std::string(c.name) + " in the object scene");
  }
}

// Round shapes are drawn for the screen's pixel, 5/6 as wide as tall: shown
// at 4:3, the moon, the planet and the twirl's ball are as wide as they are
// tall (measured from the centre to the first pixel that is not theirs).
TEST_F(KIT_Pictures, RoundShapesAreRoundAtFourToThree) {
  struct Case {
    const char* what;
    const char* name;
    int cx, cy;
    int first, last;  // the shape's colours
  };
  const Case cases[] = {
      {"the moon", "data\\totemdel\\backgrnd.pcx", 62, 44, 240, 255},
      {"the planet", "data\\s2.pcx      ", 60, 31, 1, 255},
      {"the twirl's ball", "data\\twirl\\stjerne.pcx ", 160, 100, 128, 191},
  };
  for (const Case& c : cases) {
    Picture p = Load(c.name, 256000);
    auto inside = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
      int v = p.pixels[static_cast<size_t>(y) * p.width + x];
      return v >= c.first && v <= c.last;
    };
    ASSERT_TRUE(inside(c.cx, c.cy)) << c.what;
    auto reach = [&](int dx, int dy) {
      int n = 0;
      while (inside(c.cx + (n + 1) * dx, c.cy + (n + 1) * dy)) ++n;
      return n;
    };
    double width = reach(-1, 0) + reach(1, 0) + 1, height = reach(0, -1) + reach(0, 1) + 1;
    EXPECT_GT(height, 20) << c.what;
    EXPECT_NEAR(width / (height * 1.2), 1.0, 0.06) << c.what << ": " << width << " x " << height << " pixels";
  }
}

// fade1.pcx gives the ball scene its first palette only; its pixels differ
// from fade2.pcx's, so that the show's fade shows which picture stayed.
TEST_F(KIT_Pictures, FadePicturesDifferInTheirPixels) {
  Picture fade1 = Load("data\\fade1.pcx", 64000), fade2 = Load("data\\fade2.pcx", 64000);
  ASSERT_EQ(fade1.pixels.size(), fade2.pixels.size());
  size_t differ = 0;
  for (size_t i = 0; i < fade1.pixels.size(); ++i) differ += fade1.pixels[i] != fade2.pixels[i];
  EXPECT_GT(differ, fade1.pixels.size() / 4);
}

TEST_F(KIT_Pictures, IntroPalettesDifferOnlyInTheFadingColours) {
  Picture fade1 = Load("data\\fade1.pcx", 64000), fade2 = Load("data\\fade2.pcx", 64000);
  Picture pal1 = Load("data\\pal1.pcx", 76800);
  for (int i = 0; i < 256; ++i) {
    bool fading = i >= 144 && i <= 175;
    bool same12 = std::equal(&fade1.palette[3 * i], &fade1.palette[3 * i + 3], &fade2.palette[3 * i]);
    bool samePal1 = std::equal(&pal1.palette[3 * i], &pal1.palette[3 * i + 3], &fade2.palette[3 * i]);
    EXPECT_EQ(same12, !fading) << "entry " << i;
    if (!fading) {
      EXPECT_TRUE(samePal1) << "entry " << i;
    }
  }
  // The field and the relief it takes: 192 down to 184 darkens step by step,
  // and 193, 194 are close to 192.
  const std::vector<uint8_t>& pal = fade2.palette;
  for (int i = 184; i < 192; ++i) EXPECT_LT(Brightness(pal, i), Brightness(pal, i + 1)) << i;
  // The ball's relief (up to 8 steps under 192) reads: 184 is under 40% of 192.
  EXPECT_LT(Brightness(pal, 184) * 5, Brightness(pal, 192) * 2);
  for (int i : {193, 194}) EXPECT_LE(std::abs(Brightness(pal, i) - Brightness(pal, 192)), 24) << i;
}

TEST_F(KIT_Pictures, BallBackdropColoursTopNineShadeRamps) {
  Picture fade2 = Load("data\\fade2.pcx", 64000);
  std::vector<bool> used(256, false);
  for (uint8_t c : fade2.pixels) used[c] = true;
  int fadingUsed = 0;
  for (int c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    if (c >= 144 && c <= 175) ++fadingUsed;
    ASSERT_GE(c, 6);
    ASSERT_LE(c, 253);
    for (int k = c - 6; k < c + 2; ++k) EXPECT_LE(Brightness(fade2.palette, k), Brightness(fade2.palette, k + 1)) << c;
    EXPECT_LT(Brightness(fade2.palette, c - 6), Brightness(fade2.palette, c + 2)) << c;
  }
  EXPECT_GE(fadingUsed, 16);
}

TEST_F(KIT_Pictures, TitleCoversAGoodPartOfTheFrame) {
  Picture title = Load("data\\start2.pcx", 76800);
  size_t shown = std::count_if(title.pixels.begin(), title.pixels.begin() + 64000, [](uint8_t v) { return v != 0; });
  EXPECT_GT(shown, 64000u / 5);
  EXPECT_LT(shown, 64000u * 3 / 5);
  // Its last line keeps a margin from the bottom edge (the corner ornaments
  // aside): rows 195..199 are clear between columns 40 and 280.
  for (int y = 195; y < 200; ++y)
    for (int x = 40; x < 280; ++x) ASSERT_EQ(title.pixels[y * 320 + x], 0) << x << "," << y;
}

// The objects' shadows reach up to the top band, so the floor (floor and
// grid colours 208..255) fills every row between the bands: no shadow ever
// falls on a sky.
TEST_F(KIT_Pictures, BackdropIsFloorBetweenTheBands) {
  Picture backdrop = Load("data\\baggrund.pcx", 64000);
  for (int y = 20; y < 180; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_GE(backdrop.pixels[y * 320 + x], 208) << x << "," << y;
}

TEST_F(KIT_Pictures, CreditsGlowFallsFromTheLineColourToTheBackground) {
  Picture credits = Load("data\\credz.pcx             ", 64000);
  for (int i = 223; i < 255; ++i) EXPECT_GE(Brightness(credits.palette, i), Brightness(credits.palette, i + 1)) << i;
  EXPECT_GT(Brightness(credits.palette, 223), Brightness(credits.palette, 240) + 60);
  EXPECT_LT(*std::max_element(credits.pixels.begin(), credits.pixels.end()), 223);
}

TEST_F(KIT_Pictures, FiguresStandInTheirRectanglesOnColourOne) {
  Picture totem = Load("data\\totemdel\\indianer.pcx", 76800);
  struct Rect {
    int left, top, right, bottom;
  };
  const Rect rects[] = {{31, 19, 95, 108}, {130, 19, 202, 108}, {237, 21, 287, 110}};
  std::vector<int> inside(3, 0);
  for (int y = 0; y < totem.height; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t v = totem.pixels[y * 320 + x];
      int in = -1;
      for (int k = 0; k < 3; ++k)
        if (x >= rects[k].left && x < rects[k].right && y >= rects[k].top && y < rects[k].bottom) in = k;
      if (in < 0) {
        ASSERT_EQ(v, 1) << "outside the figures at " << x << "," << y;
      } else {
        bool edge = x == rects[in].left || y == rects[in].top || x == rects[in].right - 1 || y == rects[in].bottom - 1;
        if (edge) {
          ASSERT_EQ(v, 1) << "figure " << in << " touches its rectangle at " << x << "," << y;
        }
        inside[in] += v != 1;
      }
    }
  for (int k = 0; k < 3; ++k) {
    int area = (rects[k].right - rects[k].left) * (rects[k].bottom - rects[k].top);
    EXPECT_GT(inside[k], area / 3) << "figure " << k;
  }
}

TEST_F(KIT_Pictures, LightMapIsASoftHighlightAtTheCentre) {
  std::vector<uint8_t> light = test::ReadFile("data/light.raw");
  ASSERT_EQ(light.size(), 65536u);
  EXPECT_LE(*std::max_element(light.begin(), light.end()), 63);
  EXPECT_EQ(light[128 * 256 + 128], 63);
  EXPECT_EQ(std::count(light.begin(), light.end(), 63), 1);
  // Falling off along each ray from the centre.
  const int rays[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}};
  for (const auto& ray : rays) {
    int previous = 64;
    for (int d = 0; d < 128; ++d) {
      int x = 128 + ray[0] * d, y = 128 + ray[1] * d;
      if (x < 0 || y < 0 || x > 255 || y > 255) break;
      EXPECT_LE(light[y * 256 + x], previous) << ray[0] << "," << ray[1] << " at " << d;
      previous = light[y * 256 + x];
    }
    EXPECT_LT(previous, 20);
  }
}

TEST_F(KIT_Pictures, ShadeTableKeepsEachTexelsHueAndBrightensWithLight) {
  std::vector<uint8_t> shade = test::ReadFile("data/use.fix");
  ASSERT_EQ(shade.size(), 65536u);
  Picture pal2 = Load("data\\pal2.pcx    ", 76800);
  std::vector<bool> used(256, false);
  for (const char* name : {"data\\gul.pcx     ", "data\\bl\x86.pcx     "})
    for (uint8_t t : Load(name, 65536).pixels) used[t] = true;
  for (int t = 0; t < 256; ++t) {
    for (int j = 0; j < 256; ++j) ASSERT_EQ(shade[t * 256 + j], shade[t * 256 + (j & ~3)]) << t << "," << j;
    if (!used[t]) continue;
    double hue = Hue(pal2.palette, t);
    int previous = -1;
    for (int level = 0; level < 64; ++level) {
      int s = shade[t * 256 + 4 * level];
      EXPECT_GE(Brightness(pal2.palette, s), previous) << "texel " << t << " level " << level;
      previous = Brightness(pal2.palette, s);
      double shadeHue = Hue(pal2.palette, s);
      if (hue >= 0 && shadeHue >= 0) {
        double diff = std::fabs(hue - shadeHue);
        EXPECT_LT(std::min(diff, 360 - diff), 25) << "texel " << t << " level " << level;
      }
    }
    EXPECT_GT(Brightness(pal2.palette, shade[t * 256 + 252]), Brightness(pal2.palette, shade[t * 256]));
  }
}

TEST_F(KIT_Pictures, FlipBookSharesOnePalette) {
  Picture first = Load("data\\pic00001.pcx", 76800);
  for (int k = 0; k < 25; ++k) {
    std::string name = std::string("data\\pic000") + (k < 10 ? "0" : "") + std::to_string(k) + ".pcx";
    Picture p = Load(name, 76800);
    EXPECT_EQ(p.palette, first.palette) << name;
  }
}

TEST_F(KIT_Pictures, StarStandsOnColourZero) {
  Picture star = Load("data\\twirl\\stjerne.pcx ", 64000);
  for (int corner : {0, 319, 63680, 63999}) EXPECT_EQ(star.pixels[corner], 0);
  EXPECT_NE(star.pixels[100 * 320 + 160], 0);
}

TEST_F(KIT_Pictures, AnimationDecodesToItsFramesWithEveryChunkKind) {
  const char* problem = nullptr;
  ASSERT_TRUE(FLC_Load("data\\totemdel\\pic.flc", 76800, &problem)) << problem;
  ASSERT_GE(FLC_FrameCount(), 101);
  ASSERT_EQ(FLC_Width(), 320);
  ASSERT_EQ(FLC_Height(), 200);
  ASSERT_GE(flcFrames[0].chunkCount, 2);
  std::vector<int> kinds;
  for (int c = 0; c < flcFrames[0].chunkCount; ++c) kinds.push_back(flcFrames[0].chunks[c].type);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 4), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 15), kinds.end());
  for (int f = 1; f < FLC_FrameCount(); ++f)
    for (int c = 0; c < flcFrames[f].chunkCount; ++c) kinds.push_back(flcFrames[f].chunks[c].type);
  for (int kind : {4, 7, 11, 12, 13, 15, 16})
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;

  // Decoded in order, every frame is the picture it was made from; a frame
  // decoded twice stays the same; the flames stay inside the window.
  std::vector<uint8_t> canvas(76800, 0xAA), palette(768, 0);
  for (int f = 0; f < FLC_FrameCount(); ++f) {
    FLC_DecodeFrame(f, canvas.data(), palette.data());
    FLC_DecodeFrame(f, canvas.data(), palette.data());
    Image expected = ART_FireFrame(f);
    ASSERT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), canvas.begin())) << "frame " << f;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (canvas[y * 320 + x] != 36) {
          ASSERT_TRUE(x >= 128 && x <= 193 && y >= 11 && y <= 190) << x << "," << y;
        }
  }
  Picture pal3 = Load("data\\totemdel\\pal3.pcx    ", 76800);
  EXPECT_EQ(palette, pal3.palette);
  FLC_FreeFrames();
}

TEST_F(KIT_Pictures, PcxWriterRoundTripsThroughTheReader) {
  struct Case {
    const char* what;
    int width, height;
    bool sixteen;
  };
  const Case cases[] = {
      {"runs longer than 63 and high values", 200, 3, false},
      {"odd width", 33, 5, false},
      {"one pixel", 1, 1, false},
      {"sixteen colours", 64, 4, true},
  };
  Palette6 palette;
  for (int i = 0; i < 256; ++i) palette.Set(i, i & 63, (i * 7) & 63, 63 - (i & 63));
  for (const Case& c : cases) {
    Image image = PNT_NewImage(c.width, c.height, 0);
    Rng rng = PNT_Seed(c.width * 31 + c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Long runs of one value cut by random stretches, over the full range.
        int v = (x / 70 == 1) ? 200 : PNT_Range(rng, 0, 255);
        image.At(x, y) = static_cast<uint8_t>(c.sixteen ? v & 15 : v);
      }
    std::string path = dir->file(std::string("roundtrip") + std::to_string(c.width) + ".pcx");
    ASSERT_TRUE(PCXW_WriteFile(path, c.sixteen ? PCXW_Encode16(image, palette) : PCXW_Encode256(image, palette)));
    std::string stored = std::filesystem::path(path).filename().string();
    Picture read = Load(stored, 76800);
    EXPECT_EQ(read.width, c.width) << c.what;
    EXPECT_EQ(read.height, c.height) << c.what;
    EXPECT_EQ(read.pixels, image.pixels) << c.what;
    int entries = c.sixteen ? 16 : 256;
    EXPECT_TRUE(std::equal(palette.rgb, palette.rgb + 3 * entries, read.palette.begin())) << c.what;
  }
}

TEST_F(KIT_Pictures, TwoRunsWriteTheSameBytes) {
  test::ScratchDir again;
  ASSERT_TRUE(KIT_WritePictures(again.path()));
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(again.path())) {
    if (!entry.is_regular_file()) continue;
    std::filesystem::path relative = std::filesystem::relative(entry.path(), again.path());
    EXPECT_EQ(test::ReadFile(entry.path().string()),
              test::ReadFile((std::filesystem::path(dir->path()) / relative).string()))
        << relative;
    ++files;
  }
  EXPECT_EQ(files, 48);
}

}  // namespace
