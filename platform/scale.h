// Turning the 320x200 indices into the window's picture: the 4:3 box in the
// output, the palette lookup, a nearest pre-scale by whole factors and one
// linear pass to the box.  Plain arithmetic on buffers the caller owns;
// knows nothing of windows or renderers.
#pragma once

#include <cstdint>
#include <vector>

// sharp: whole-factor pre-scale, then linear to the 4:3 box (the default);
// pixel: whole factors only, black borders; smooth: one linear pass.
enum class ScaleMode { Sharp, Pixel, Smooth };

struct ScaleRect {
  int x, y, w, h;
};

struct ScalePlan {
  ScaleMode mode = ScaleMode::Sharp;
  int outputW = 0, outputH = 0;
  ScaleRect box = {0, 0, 0, 0};  // the picture's place in the output; black around it
  int factorX = 1, factorY = 1;  // the whole-factor pre-scale
  // Per column and row of the box: the two source pixels it lies between and
  // the second one's weight in 256ths.
  std::vector<uint16_t> column0, column1, row0, row1;
  std::vector<uint8_t> columnWeight, rowWeight;
  std::vector<uint32_t> scaledRows;  // scratch: the 200 source rows at the box's width
};

// Lays out an output of outputW x outputH (both at least 1).
void SCL_Plan(ScaleMode mode, int outputW, int outputH, ScalePlan* plan);

// Writes the picture into the box of `output` (pitch in pixels, rows of the
// output's full width); `colours` maps each index to 0xAARRGGBB.  Leaves
// the rest of the output alone.
void SCL_Draw(ScalePlan* plan, const uint8_t* pixels, const uint32_t* colours, uint32_t* output, int pitch);

// The palette lookup and the whole-factor pre-scale alone, into a
// (320 * factorX) x (200 * factorY) picture; the renderer does the rest.
void SCL_Prescale(const uint8_t* pixels, const uint32_t* colours, int factorX, int factorY, uint32_t* output,
                  int pitch);
