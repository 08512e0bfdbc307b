// Pixel operations on 320x200 frames and packed pictures: keyed copy, the
// two 8-neighbour blurs, the shifted overlay, the two scalers and the cut of
// the totem figures.  The blurs read one byte before and after their source
// frame and the overlay writes above it when its offset is negative: their
// frames must be the work frames with margins.  Source and destination of
// every operation here are distinct buffers that do not overlap.
#pragma once

#include <cstdint>

struct SpriteRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

extern int32_t overlayOffset;  // row of source row 0 in PIX_OverlayShifted; written by the scenes
extern int32_t scaledWidth;    // size of the last PIX_Zoom result; written by PIX_Zoom
extern int32_t scaledHeight;
extern const SpriteRect spriteRect[4];  // figures 0..2 in the totem picture, 3 the animation window
extern int32_t spriteWidth[4];          // written by PIX_CutSprites (0..2) and start-up (3)
extern int32_t spriteHeight[4];

void PIX_CopyKeyed(const uint8_t* source, uint8_t* destination, int key);
// The keyed copy over `count` bytes of non-overlapping buffers.
void PIX_CopyKeyedSpan(const uint8_t* source, uint8_t* destination, int count, int key);
// A width x height block of `source` (row stride `stride`, the block from
// column sourceX, row sourceY on) into the 320x200 `frame` with its top-left
// pixel at (left, top), the key colour and every pixel outside the frame
// skipped; only the source pixels of visible ones are read.
void PIX_CopyKeyedBlock(const uint8_t* source, int32_t stride, int32_t sourceX, int32_t sourceY, int32_t width,
                        int32_t height, int32_t left, int32_t top, uint8_t* frame, int key);
void PIX_Blur(const uint8_t* source, uint8_t* destination);
void PIX_SubtractBlur(const uint8_t* source, uint8_t* destination);
void PIX_OverlayShifted(const uint8_t* source, uint8_t* destination);
void PIX_Scale(int newWidth, int newHeight, int sourceWidth, int sourceHeight, const uint8_t* source,
               uint8_t* destination);
void PIX_Zoom(int sourceWidth, int sourceHeight, int32_t zoom, const uint8_t* source, uint8_t* destination);
// Cuts spriteRect 0..2 out of the 320-wide picture into the three sprite
// buffers and sets spriteWidth / spriteHeight 0..2.
void PIX_CutSprites(const uint8_t* picture, uint8_t* const sprites[3]);
