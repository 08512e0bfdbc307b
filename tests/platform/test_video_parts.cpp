// How a video is split for its encoders: parts of four seconds, and the
// lanes a format takes, so that the encoders' pictures together stay
// within four 1080p ones.
#include <gtest/gtest.h>

#include "platform/video.h"

namespace {

TEST(VID_Lanes, AsAskedFromOneToFourFewerForLargePictures) {
  struct Case {
    int width, height, lanes, expected;
  } cases[] = {
      {1440, 1080, 2, 2}, {1440, 1080, 4, 4}, {1440, 1080, 9, 4}, {1440, 1080, 0, 1}, {320, 240, -3, 1},
      {1920, 1080, 4, 4}, {1920, 1088, 4, 3}, {3840, 2160, 4, 1}, {2560, 1440, 4, 2}, {7680, 4320, 4, 1},
  };
  for (const Case& c : cases) {
    VideoFormat format;
    format.width = c.width;
    format.height = c.height;
    format.lanes = c.lanes;
    EXPECT_EQ(VID_Lanes(format), c.expected) << c.width << "x" << c.height << " asking " << c.lanes;
  }
}

TEST(VID_PartFrames, FourSecondsAtTheVideosRate) {
  VideoFormat format;
  EXPECT_EQ(VID_PartFrames(format), 280);
  format.fps = 60;
  EXPECT_EQ(VID_PartFrames(format), 240);
}

}  // namespace
