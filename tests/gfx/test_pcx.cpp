// PCX reader tests: files from two independent writers read back against
// what each writer was given, hand-built files for the decoding quirks, and
// the rejections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kFixtures = std::string(SOURCE_DIR) + "/tests/gfx/fixtures/";

// A 128-byte header followed by `data` and, when given, a marker and palette.
Bytes MakePcx(int bitsPerPixel, int planes, int width, int height, const Bytes& data, const Bytes& palette = {},
              int bytesPerLine = 0) {
  Bytes file(128, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = static_cast<uint8_t>(bitsPerPixel);
  auto put16 = [&](int at, int v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(4, 2);  // xmin and ymin are not zero, so the sizes are differences
  put16(6, 3);
  put16(8, 2 + width - 1);
  put16(10, 3 + height - 1);
  file[65] = static_cast<uint8_t>(planes);
  put16(66, bytesPerLine ? bytesPerLine : width);
  file.insert(file.end(), data.begin(), data.end());
  if (!palette.empty()) {
    file.push_back(12);
    file.insert(file.end(), palette.begin(), palette.end());
  }
  return file;
}

Bytes RampPalette() {
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i % 256);
  return palette;
}

struct Loaded {
  int result = -1;
  Bytes pixels;
  Bytes palette = Bytes(768, 0xEE);
  int width = -7, height = -7;
};

// Stored names are relative to the working directory, as the show's are.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Bytes after the given capacity that keep their fill unless the reader
// writes past it: room for a whole run of 63 plane bytes (8 pixels each),
// so that a reader that overruns is seen doing so, not left to corrupt the heap.
constexpr size_t kGuard = 63 * 8;

Loaded Load(const std::string& path, size_t capacity, uint8_t fill = 0xEE, bool wantPixels = true,
            bool wantPalette = true) {
  std::filesystem::path full(path);
  InDirectory here(full.parent_path().string());
  const std::string name = full.filename().string();
  Loaded out;
  out.pixels.assign(capacity + kGuard, fill);
  out.result = PCX_Load(name.c_str(), wantPixels ? out.pixels.data() : nullptr,
                        wantPalette ? out.palette.data() : nullptr, &out.width, &out.height, capacity);
  return out;
}

Loaded LoadBytes(const Bytes& file, size_t capacity, uint8_t fill = 0xEE, bool wantPixels = true,
                 bool wantPalette = true) {
  test::ScratchDir dir;
  test::WriteFile(dir.file("p.pcx"), file);
  return Load(dir.file("p.pcx"), capacity, fill, wantPixels, wantPalette);
}

}  // namespace

// Pillow writes the 256-colour kind.  It pads each stored line to an even
// byte count with zeros; the reader ignores the stored line length and
// decodes by pixel count, so in an odd-width file every pad byte becomes a
// pixel and shifts the rest of the picture by one.
TEST(PCX_Load, ReadsPillowPicturesByPixelCount) {
  for (const char* name : {"pil_256_even", "pil_256_odd"}) {
    SCOPED_TRACE(name);
    const Bytes file = test::ReadFile(kFixtures + name + ".pcx");
    const Bytes given = test::ReadFile(kFixtures + name + ".raw");
    const Bytes givenPalette = test::ReadFile(kFixtures + name + ".pal");
    ASSERT_GT(file.size(), 128u);
    ASSERT_EQ(givenPalette.size(), 768u);
    const int width = file[8] - file[4] + 1, height = file[10] - file[6] + 1;
    const int storedLine = file[66] | (file[67] << 8);
    ASSERT_EQ(given.size(), static_cast<size_t>(width * height));

    Bytes stream;
    for (int y = 0; y < height; ++y) {
      stream.insert(stream.end(), given.begin() + y * width, given.begin() + (y + 1) * width);
      stream.resize(stream.size() + (storedLine - width), 0);
    }
    Loaded got = Load(kFixtures + name + ".pcx", given.size());
    ASSERT_EQ(got.result, 1);
    EXPECT_EQ(got.width, width);
    EXPECT_EQ(got.height, height);
    EXPECT_EQ(Bytes(got.pixels.begin(), got.pixels.begin() + width * height),
              Bytes(stream.begin(), stream.begin() + width * height));
    for (int i = 0; i < 768; ++i) ASSERT_EQ(got.palette[i], givenPalette[i] / 4) << "palette byte " << i;
  }
}

// netpbm's ppmtopcx writes the four-plane kind from a full-colour picture:
// each decoded pixel indexes a palette entry that holds the given colour.
TEST(PCX_Load, ReadsPpmtopcxPlanesAsColourIndices) {
  for (const char* name : {"ppm_16_w13", "ppm_16_w48"}) {
    SCOPED_TRACE(name);
    const Bytes ppm = test::ReadFile(kFixtures + name + ".ppm");
    int width = 0, height = 0, maxValue = 0, headerLength = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", &width, &height, &maxValue,
                          &headerLength),
              3);
    const uint8_t* rgb = ppm.data() + headerLength + 1;
    const int stride = 8 * ((width + 7) / 8);

    Loaded got = Load(kFixtures + name + ".pcx", static_cast<size_t>(stride * height), 0);
    ASSERT_EQ(got.result, 1);
    ASSERT_EQ(got.width, width);
    ASSERT_EQ(got.height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t index = got.pixels[y * stride + x];
        ASSERT_LT(index, 16) << x << "," << y;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(got.palette[3 * index + c], rgb[3 * (y * width + x) + c] / 4) << x << "," << y;
      }
    }
    for (int i = 48; i < 768; ++i) ASSERT_EQ(got.palette[i], 0);
    EXPECT_EQ(got.pixels[stride * height], 0) << "wrote past the last row";
  }
}

// Hand-built 256-colour streams of 3 x 2 pictures.
TEST(PCX_Load, DecodesLinesByPixelCount) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes pixels;
  };
  const Case cases[] = {
      {"literals", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"run cut at the line end, remainder dropped", {0xC5, 9, 7, 8, 6}, {9, 9, 9, 7, 8, 6}},
      {"run of one for a value of 192 and up", {0xC1, 200, 0xC1, 255, 1, 2, 3, 4}, {200, 255, 1, 2, 3, 4}},
      {"run of 0 consumes its value only", {1, 0xC0, 77, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"runs across two lines need two codes", {0xC3, 4, 0xC3, 5}, {4, 4, 4, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded got = LoadBytes(MakePcx(8, 1, 3, 2, c.data, RampPalette(), 4), 6);
    ASSERT_EQ(got.result, 1);
    EXPECT_EQ(Bytes(got.pixels.begin(), got.pixels.begin() + 6), c.pixels);
    EXPECT_EQ(got.pixels[6], 0xEE);
  }
}

// A run that crosses the end of the last line is cut there, as at any line
// end, so a long run never writes past the picture: the bytes after the
// given capacity keep their guard value.
TEST(PCX_Load, CutsARunAtTheEndOfTheLastLine) {
  struct Case {
    const char* what;
    Bytes file;
    size_t capacity;
    Bytes pixels;
  };
  const Case cases[] = {
      {"256 colours, a run of 63 in the last line",
       MakePcx(8, 1, 3, 2, {1, 2, 3, 0xFF, 9}, RampPalette()),
       6,
       {1, 2, 3, 9, 9, 9}},
      {"16 colours, a run of 9 plane bytes in the only line",
       MakePcx(1, 4, 8, 1, {0xC9, 0xFF, 0, 0, 0x0F}),
       8,
       {1, 1, 1, 1, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded got = LoadBytes(c.file, c.capacity, 0xEE, true, false);
    ASSERT_EQ(got.result, 1);
    EXPECT_EQ(Bytes(got.pixels.begin(), got.pixels.begin() + static_cast<long>(c.capacity)), c.pixels);
    EXPECT_EQ(Bytes(got.pixels.begin() + static_cast<long>(c.capacity), got.pixels.end()), Bytes(kGuard, 0xEE));
  }
}

// Bit p of a 16-colour pixel comes from plane p.  Rows are 8 x ceil(w / 8)
// bytes apart and only the first width bytes of each are cleared: the bytes
// beyond are ORed into as they stand.
TEST(PCX_Load, OrsFourPlanesIntoPaddedRows) {
  const int width = 10, stride = 16;
  // One row; each plane line is two bytes (x advances by 8 per byte), and a
  // byte of 192 or more needs a run code of 1.
  const Bytes data = {0xC1, 0xF0, 0x80,   // plane 0: pixels 0..3 and 8
                      0xC1, 0xCC, 0x40,   // plane 1: pixels 0,1,4,5 and 9
                      0xAA, 0x01,         // plane 2: pixels 0,2,4,6 and 15 (beyond the width)
                      0x00, 0xC1, 0xFF};  // plane 3: pixels 8..15
  Bytes header16(48);
  for (int i = 0; i < 48; ++i) header16[i] = static_cast<uint8_t>(4 * i + 3);
  Bytes file = MakePcx(1, 4, width, 1, data);
  std::memcpy(file.data() + 16, header16.data(), 48);

  Loaded got = LoadBytes(file, stride, 0x20);
  ASSERT_EQ(got.result, 1);
  const int expectBits[16] = {7, 3, 5, 1, 6, 2, 4, 0, 9, 10, 8, 8, 8, 8, 8, 12};
  for (int x = 0; x < stride; ++x) {
    int expect = expectBits[x] | (x >= width ? 0x20 : 0);
    EXPECT_EQ(got.pixels[x], expect) << "byte " << x;
  }
  for (int i = 0; i < 48; ++i) EXPECT_EQ(got.palette[i], header16[i] / 4);
  for (int i = 48; i < 768; ++i) ASSERT_EQ(got.palette[i], 0);
}

// Bytes missing at the end of the file read as 255.
TEST(PCX_Load, ReadsMissingBytesAs255) {
  struct Case {
    const char* what;
    Bytes file;
    size_t size;
    Bytes pixels;
  };
  const Case cases[] = {
      // Code 255 is a run of 63 of value 255, cut at each line end.
      {"256 colours", MakePcx(8, 1, 4, 2, {7}), 8, {7, 255, 255, 255, 255, 255, 255, 255}},
      // Every plane byte 255 sets all four bits.
      {"16 colours", MakePcx(1, 4, 8, 1, {0xC1, 0x0F}), 8, {14, 14, 14, 14, 15, 15, 15, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded got = LoadBytes(c.file, c.size);
    ASSERT_EQ(got.result, 1);
    EXPECT_EQ(Bytes(got.pixels.begin(), got.pixels.begin() + c.size), c.pixels);
  }
  // A 256-colour file too short to hold its palette: all of it is missing.
  Loaded got = LoadBytes(MakePcx(8, 1, 4, 2, {7}), 8);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(got.palette[i], 63);
}

TEST(PCX_Load, NullDestinationsAreNotWritten) {
  const Bytes file = MakePcx(8, 1, 3, 2, {1, 2, 3, 4, 5, 6}, RampPalette());
  Loaded paletteOnly = LoadBytes(file, 6, 0xEE, false, true);
  EXPECT_EQ(paletteOnly.result, 1);
  EXPECT_EQ(paletteOnly.width, 3);
  EXPECT_EQ(paletteOnly.height, 2);
  EXPECT_EQ(paletteOnly.palette[0], 255 / 4);
  EXPECT_EQ(paletteOnly.palette[767], (255 - 767 % 256) / 4);

  Loaded pixelsOnly = LoadBytes(file, 6, 0xEE, true, false);
  EXPECT_EQ(pixelsOnly.result, 1);
  EXPECT_EQ(pixelsOnly.pixels[5], 6);
  EXPECT_EQ(pixelsOnly.palette, Bytes(768, 0xEE));

  test::ScratchDir dir;
  test::WriteFile(dir.file("p.pcx"), file);
  InDirectory here(dir.path());
  EXPECT_EQ(PCX_Load("p.pcx", nullptr, nullptr, nullptr, nullptr, 0), 1);
}

TEST(PCX_Load, RejectsWhatItCannotRead) {
  const Bytes good = MakePcx(8, 1, 3, 2, {1, 2, 3, 4, 5, 6}, RampPalette());
  auto with = [&](int at, uint8_t value) {
    Bytes file = good;
    file[at] = value;
    return file;
  };
  Bytes shortFile(good.begin(), good.begin() + 100);
  Bytes narrow = good;  // xmax one below xmin: width 0
  narrow[8] = 1;
  narrow[9] = 0;
  Bytes flat = good;  // ymax below ymin: height 0
  flat[10] = 2;
  flat[11] = 0;
  struct Case {
    const char* what;
    Bytes file;
    bool sizesWritten;
    size_t capacity;
    bool wantPalette;
  };
  const Case cases[] = {
      {"manufacturer", with(0, 11), false, 6, true},
      {"version", with(1, 3), false, 6, true},
      {"encoding", with(2, 0), false, 6, true},
      {"24-bit picture", with(65, 3), false, 6, true},
      {"shorter than its header", shortFile, false, 6, true},
      {"width 0", narrow, true, 6, true},
      {"height 0", flat, true, 6, true},
      {"more pixels than the capacity", good, true, 5, true},
      {"16 colours, rows padded beyond the capacity", MakePcx(1, 4, 100, 2, {}), true, 200, true},
      {"palette of neither kind", MakePcx(1, 1, 3, 2, {}), true, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded got = LoadBytes(c.file, c.capacity, 0xEE, true, c.wantPalette);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.pixels, Bytes(c.capacity + kGuard, 0xEE));
    EXPECT_EQ(got.palette, Bytes(768, 0xEE));
    EXPECT_EQ(got.width != -7, c.sizesWritten);
    EXPECT_EQ(got.height != -7, c.sizesWritten);
  }
  test::ScratchDir empty;
  EXPECT_EQ(Load(empty.file("none.pcx"), 6).result, 0);
}

// The capacity check counts the padded rows of the 16-colour kind: a
// 100-pixel-wide picture takes 104 bytes a row.
TEST(PCX_Load, AcceptsPicturesThatFitTheCapacity) {
  Loaded got = LoadBytes(MakePcx(1, 4, 100, 2, {}), 208);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.width, 100);
  EXPECT_EQ(got.pixels[104 + 99], 15);
  EXPECT_EQ(got.pixels[104 + 103], 0xEE | 15);  // beyond the width: ORed, not cleared
  EXPECT_EQ(got.pixels[208], 0xEE);
  // Without a palette a depth of neither kind still decodes, a byte a pixel.
  Loaded other = LoadBytes(MakePcx(4, 1, 3, 2, {1, 2, 3, 4, 5, 6}), 6, 0xEE, true, false);
  EXPECT_EQ(other.result, 1);
  EXPECT_EQ(Bytes(other.pixels.begin(), other.pixels.begin() + 7), (Bytes{1, 2, 3, 4, 5, 6, 0xEE}));
}
