// Sizes and plain types shared by every room of the show: the 320x200 frame
// of palette indices and the 256-entry palette of 6-bit components.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;  // 64000
constexpr int kPaletteBytes = 768;                          // 256 x (red, green, blue), 0..63
