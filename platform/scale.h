// Turning a 320x200 picture into a larger one: the 4:3 box in the output, a
// nearest pre-scale by whole factors (so every pixel stays a crisp block)
// and one linear pass to the box.  The window draws through it, and so do
// the screenshot's 4:3 copy and the video frames, which take the box at
// exactly their own size.  Plain arithmetic on buffers the caller owns;
// knows nothing of windows, renderers or files.
#pragma once

#include <cstdint>
#include <vector>

// sharp: whole-factor pre-scale, then linear to the 4:3 box (the default);
// pixel: whole blocks within 5 % of the pixel's shape with black borders,
// else nearest sampling into a 4:3 box; smooth: one linear pass.
enum class ScaleMode { Sharp, Pixel, Smooth };

struct ScaleRect {
  int x, y, w, h;
};

struct ScalePlan {
  ScaleMode mode = ScaleMode::Sharp;
  int outputW = 0, outputH = 0;
  ScaleRect box = {0, 0, 0, 0};  // the picture's place in the output; black around it
  int factorX = 1, factorY = 1;  // the whole-factor pre-scale
  bool nearest = false;          // pixel mode without whole blocks: nearest sampling to the box
  // Per column and row of the box: the two source pixels it lies between and
  // the second one's weight in 256ths.
  std::vector<uint16_t> column0, column1, row0, row1;
  std::vector<uint8_t> columnWeight, rowWeight;
  // SCL_DrawPlane's pass across in blocks of 16 box columns: each block's
  // first source column, and for each of its columns the two source pixels
  // as offsets from there and the weight (kPlaneBlockBytes a block).  Empty
  // where a block would span more than 16 source pixels (a box narrower
  // than the picture), or where the processor lacks byte shuffles.
  std::vector<uint16_t> blockSource;
  std::vector<uint8_t> blockTaps;
  // The same for the pass across words, in blocks of 4 box columns: each
  // block's first source pixel, and the byte shuffles that pick each
  // column's two pixels (the second from the pixel after the first) and
  // its weight for each of its four bytes.  Only the leading blocks whose
  // pixels lie within 4 of their first are laid; the plain pass does the
  // rest of the row.
  std::vector<uint16_t> wordBlockSource;
  std::vector<uint8_t> wordBlockTaps;
  std::vector<uint32_t> scaledRows;  // scratch: the 200 source rows at the box's width
  std::vector<uint8_t> scaledPlane;  // the same for SCL_DrawPlane, rows padded to whole blocks
  std::vector<uint32_t> picture;     // scratch: SCL_Draw's source through its colours
};

constexpr int kScaleMaxSide = 8192;
constexpr int kPlaneBlock = 16, kPlaneBlockBytes = 3 * kPlaneBlock;
constexpr int kWordBlock = 4;

// Lays out an output of outputW x outputH (both at least 1).
void SCL_Plan(ScaleMode mode, int outputW, int outputH, ScalePlan* plan);
// Sharp at exactly outputW x outputH: the box is the whole output, which
// for a 4:3 output is the plan SCL_Plan gives sharp mode; at 1600x1200 the
// linear pass is the identity and each pixel a 5x6 block.  False for a
// side outside 1..kScaleMaxSide.
bool SCL_PlanExact(int outputW, int outputH, ScalePlan* plan);

// The same picture for an output that is the box alone: the box moves to
// 0,0 and the output shrinks to it.
void SCL_CropToBox(ScalePlan* plan);
// Writes the picture into the box of `output` (pitch in pixels, rows of the
// output's full width); `colours` maps each index to 0xAARRGGBB, and the
// box comes out opaque.  Leaves the rest of the output alone.
// One plan per thread: the draws write its scratch.
void SCL_Draw(ScalePlan* plan, const uint8_t* pixels, const uint32_t* colours, uint32_t* output, int pitch);
// The same from 320x200 words 0xAARRGGBB (the box comes out opaque).
void SCL_DrawWords(ScalePlan* plan, const uint32_t* words, uint32_t* output, int pitch);
// The same for one 320x200 plane of bytes (a video's luma or chroma), each
// byte blended as each colour byte of the words is; pitch in bytes.
void SCL_DrawPlane(ScalePlan* plan, const uint8_t* plane, uint8_t* output, int pitch);

// The palette lookup and the whole-factor pre-scale alone, into a
// (320 * factorX) x (200 * factorY) picture; the renderer does the rest.
void SCL_Prescale(const uint8_t* pixels, const uint32_t* colours, int factorX, int factorY, uint32_t* output,
                  int pitch);
