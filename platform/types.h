// Sizes, plain types and numbers shared by every room of the show: the
// 320x200 frame of palette indices, the 256-entry palette of 6-bit
// components, the refresh rate and the value of pi.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;  // 64000
constexpr int kPaletteBytes = 768;                         // 256 x (red, green, blue), 0..63

// The 320x200 mode refreshes about 70 times a second, and the tick runs at
// exactly that rate where no refresh can be measured: every count of
// refreshes in the scenes assumes it.
constexpr int kRefreshesPerSecond = 70;

// Degrees become radians with pi taken as this stored value; the objects'
// rotation alone uses the single-precision one.
constexpr double kShowPi = 3.141592654;
constexpr double kShowPiSingle = 3.1415927f;
