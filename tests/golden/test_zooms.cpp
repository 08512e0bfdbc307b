// The kit's logo pictures in the show's zooms: the zooms that draw the object
// lay the logo over it and its shadow, so each logo must keep clear of where
// the object passes.  Checked on the show's own headless frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "support/test_support.h"
#include "tools/datakit/paint.h"
#include "tools/datakit/pcx_writer.h"

namespace {

constexpr int kWidth = 320, kHeight = 200, kFrame = kWidth * kHeight;
constexpr int kZoomTicks = 135;

struct Zoom {
  const char* name;
  int step;             // the zoom's timeline step in the frame log
  const char* picture;  // the logo it zooms
};
const Zoom kZooms[] = {{"zoom 2", 11, "s2.pcx"}, {"zoom 3", 14, "s5.pcx"}, {"zoom 4", 17, "s9.pcx"}};

// A copy of the data set whose logos have their sizes and palettes but no
// pixel that shows (colour 0 is transparent).
void BlankLogos(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  for (const Zoom& zoom : kZooms) {
    const std::string path = to + "/data/" + zoom.picture;
    std::vector<uint8_t> pixels(kFrame * 4);
    Palette6 palette;
    int width = 0, height = 0;
    ASSERT_EQ(PCX_Load(path.c_str(), pixels.data(), palette.rgb, &width, &height, pixels.size()), 1) << path;
    ASSERT_TRUE(PCXW_WriteFile(path, PCXW_Encode256(PNT_NewImage(width, height, 0), palette)));
  }
}

}  // namespace

// Run over each zoom that draws the object, once on the kit's data and once
// with the logos blanked: where the blanked run's frame differs from the
// backdrop the object or its shadow is drawn, and where the kit's frame
// differs from the blanked one a logo pixel is.  No tick has both.  The
// first tick of a zoom's step in the log shows its first frame, and each of
// its 135 passes is on screen for one refresh, so a zoom whose step the log
// first shows at tick s is seen from s to s + 134.
TEST(KIT_Zooms, LogosLeaveTheObjectAndItsShadowUncovered) {
  const std::string& kit = test::KitData();
  test::ScratchDir scratch;
  const std::string blank = scratch.file("blank");
  BlankLogos(kit, blank);
  if (HasFatalFailure()) return;

  test::RunResult logged =
      test::Run({DEMO_BINARY, "--headless", "-C", kit, "--to", "object4", "--frame-log", scratch.file("log.tsv")});
  ASSERT_EQ(logged.exitCode, 0) << logged.err;
  std::vector<test::LogLine> log = test::ReadFrameLog(scratch.file("log.tsv"));
  uint32_t starts[3] = {};
  for (int z = 0; z < 3; ++z) {
    for (const test::LogLine& line : log)
      if (line.step == kZooms[z].step) {
        starts[z] = line.tick;
        break;
      }
    ASSERT_NE(starts[z], 0u) << kZooms[z].name << " is not in the log";
  }

  // Both data sets, the three zooms, at once.
  std::vector<std::future<test::RunResult>> runs;
  for (int z = 0; z < 3; ++z)
    for (const char* set : {"kit", "blank"}) {
      const std::string data = std::strcmp(set, "kit") == 0 ? kit : blank;
      const std::string frames = scratch.file(set + std::to_string(z));
      std::filesystem::create_directory(frames);
      runs.push_back(std::async(std::launch::async, [=] {
        return test::Run({DEMO_BINARY, "--headless", "-C", data, "--from", std::to_string(starts[z]), "--to",
                          std::to_string(starts[z] + kZoomTicks), "--frames", frames});
      }));
    }
  for (std::future<test::RunResult>& run : runs) {
    test::RunResult result = run.get();
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // The backdrop as the zooms show it, the black bands across its top and bottom.
  std::vector<uint8_t> backdrop(kFrame);
  uint8_t palette[768];
  int width = 0, height = 0;
  ASSERT_EQ(PCX_Load((kit + "/data/baggrund.pcx").c_str(), backdrop.data(), palette, &width, &height, kFrame), 1);
  std::fill(backdrop.begin(), backdrop.begin() + 20 * kWidth, 0);
  std::fill(backdrop.end() - 20 * kWidth, backdrop.end(), 0);

  for (int z = 0; z < 3; ++z) {
    std::string covered;
    for (uint32_t tick = starts[z]; tick < starts[z] + kZoomTicks; ++tick) {
      std::vector<uint8_t> withLogo =
          test::ReadFrameIndices(test::FrameFile(scratch.file("kit" + std::to_string(z)), tick));
      std::vector<uint8_t> without =
          test::ReadFrameIndices(test::FrameFile(scratch.file("blank" + std::to_string(z)), tick));
      ASSERT_EQ(withLogo.size(), size_t{kFrame}) << kZooms[z].name << " tick " << tick;
      ASSERT_EQ(without.size(), size_t{kFrame}) << kZooms[z].name << " tick " << tick;
      int object = 0, logo = 0, both = 0;
      for (int i = 0; i < kFrame; ++i) {
        const bool isObject = without[i] != backdrop[i], isLogo = withLogo[i] != without[i];
        object += isObject, logo += isLogo, both += isObject && isLogo;
      }
      // Both are on screen at every tick, so that the check below has something to see.
      ASSERT_GT(object, 0) << kZooms[z].name << " tick " << tick << ": no object";
      ASSERT_GT(logo, 0) << kZooms[z].name << " tick " << tick << ": no logo";
      if (both) covered += " " + std::to_string(tick) + " (" + std::to_string(both) + " pixels)";
    }
    EXPECT_EQ(covered, "") << kZooms[z].name << ": " << kZooms[z].picture << " covers the object at ticks";
  }
}
