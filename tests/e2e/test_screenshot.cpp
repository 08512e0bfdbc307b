// Screenshots from a real window under a virtual X server: F12 writes the
// picture on screen as demo-NNNN.png and its sharp 4:3 copy, in the
// directory the program was started from, never over an existing file.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The defaults double as the result for a file that cannot be read: a width of 0 fails the
// caller's size check.
struct Png {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint32_t> words;  // 0xAARRGGBB
  png_uint_32 perUnitX = 0, perUnitY = 0;
};

// Opens the file twice: the low-level calls give the stored colour type and pixel density, which
// libpng's simplified API does not hand out, and the simplified API then expands indexed and
// true-colour files alike to 32-bit pixels.
Png ReadPng(const std::string& path) {
  Png picture;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return picture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_read_info(png, info);
  picture.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  int unit = 0;
  // Without a pHYs chunk both densities stay 0.
  png_get_pHYs(png, info, &picture.perUnitX, &picture.perUnitY, &unit);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format has to be set between begin and finish, as it decides the layout finish writes.
  // Bytes in the order B, G, R, A read as 0xAARRGGBB words on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.words.resize(image.width * image.height);
  if (!png_image_finish_read(&image, nullptr, picture.words.data(), 0, nullptr)) return {};
  return picture;
}

}  // namespace

TEST(Screenshot, F12WritesThePictureAndItsFourToThreeCopy) {
  if (!test::Have("Xvfb") || !test::Have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  test::ScratchDir out;
  // A name already taken is never written over: the first shot is number 2.
  test::WriteFile(out.file("demo-0001.png"), std::string("not ours"));
  std::string script =
      // No pictures directory (xdg-user-dir answers the home directory): the
      // shots go where the program was started.
      "cd '" + out.path() + "' && XDG_CONFIG_HOME='" + out.path() +
      "' XDG_PICTURES_DIR= " + "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy '" + DEMO_BINARY + "' -C '" +
      test::KitData() +
      "' --no-setup >/dev/null 2>stderr & pid=$!\n"
      "for i in $(seq 600); do wid=$(xdotool search --onlyvisible --name '^demo ' 2>/dev/null | head -1);"
      " [ -n \"$wid\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "sleep 2\n"
      "xdotool windowfocus --sync $wid key F12\n"
      "for i in $(seq 600); do [ -f '" +
      out.file("demo-0002-4x3.png") +
      "' ] && break; sleep 0.1; done\n"
      "sleep 0.5; xdotool windowfocus --sync $wid key Print\n"
      "for i in $(seq 600); do [ -f '" +
      out.file("demo-0003-4x3.png") +
      "' ] && break; sleep 0.1; done\n"
      "sleep 0.5; kill $pid; wait $pid; echo $? >'" +
      out.file("rc") + "'\n";
  test::RunResult run = test::Run(test::OnVirtualDisplay("1024x768", script));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string err = test::ReadText(out.file("stderr"));
  EXPECT_TRUE(test::ReadText(out.file("demo-0001.png")) == "not ours") << "demo-0001.png was written over";
  for (const char* number : {"0002", "0003"}) {
    const std::string plainName = out.file(std::string("demo-") + number + ".png");
    const std::string wideName = out.file(std::string("demo-") + number + "-4x3.png");
    EXPECT_NE(err.find("demo: screenshot " + plainName + " and " + wideName), std::string::npos) << err;
    const Png plain = ReadPng(plainName), wide = ReadPng(wideName);
    ASSERT_EQ(plain.width, 320) << number;
    ASSERT_EQ(plain.height, 200);
    EXPECT_TRUE(plain.indexed);
    EXPECT_EQ(plain.perUnitX, 6u);  // pixels 5 wide for 6 tall
    EXPECT_EQ(plain.perUnitY, 5u);
    ASSERT_EQ(wide.width, 1600);
    ASSERT_EQ(wide.height, 1200);
    EXPECT_FALSE(wide.indexed);
    // The copy is the same picture, each pixel a 5x6 block of its colour.
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x)
        ASSERT_EQ(wide.words[y * 1600 + x], plain.words[(y / 6) * 320 + x / 5]) << number << " at " << x << "," << y;
    std::vector<uint32_t> colours = plain.words;
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 8) << "a picture of the show";
  }
  EXPECT_FALSE(fs::exists(out.file("demo-0004.png")));
}
