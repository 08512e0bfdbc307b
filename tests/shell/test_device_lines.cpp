// The set-up's device lines on the console: each field from the device's
// record, the card type's name by its number counted from 1.
#include <gtest/gtest.h>

#include <string>

#include "shell/startup.h"

namespace {

TEST(DEMO_DeviceLines, TakeEachFieldFromTheDeviceRecord) {
  static const char* const kCards[] = {"Mono", "Stereo", "Surround"};
  struct Case {
    SndDeviceInfo device;
    const char* lines;
  } cases[] = {
      {{"Card A", 1, kCards, 0x220, 7, 1}, "Using Card A\nMono, using port 220, IRQ 7 and DMA 1\n"},
      {{"Card B", 3, kCards, 0xabc, 10, 5}, "Using Card B\nSurround, using port ABC, IRQ 10 and DMA 5\n"},
      {{"No Sound", 2, kCards, 0, 0, 0}, "Using No Sound\nStereo, using port 0, IRQ 0 and DMA 0\n"},
      {{"Card C", 2, kCards, 0x1F, -1, 12}, "Using Card C\nStereo, using port 1F, IRQ -1 and DMA 12\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DEMO_DeviceLines(c.device), c.lines);
  }
  // A device name of any length comes through whole.
  const std::string longName(600, 'n');
  const SndDeviceInfo named{longName.c_str(), 1, kCards, 0, 0, 0};
  EXPECT_EQ(DEMO_DeviceLines(named), "Using " + longName + "\nMono, using port 0, IRQ 0 and DMA 0\n");
}

}  // namespace
