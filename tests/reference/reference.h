// The kernels as they were first written: plain, one pixel at a time, with
// every bounds test where it happens.  The show's kernels are rewritten for
// speed; the kernel tests run both over tables of cases and compare every
// byte, and the benchmarks time both in one run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine3d/mesh.h"

namespace ref {

// The twirl frame in workA from the sine-product tables, as the show's
// memory plan computes them.
void ComposeTwirlFrame(int variant, int32_t spin);
// The twirl formula evaluated per pixel from sineTable alone, with no
// per-radius step: the naive floor of the benchmarks.
void ComposeTwirlFrameNaive(int variant, int32_t spin);

void CopyKeyed(const uint8_t* source, uint8_t* destination, int key);
// A keyed block copy into a 320x200 frame, clipped pixel by pixel (the
// totem's first version).
void CopyKeyedBlock(const uint8_t* source, int32_t stride, int32_t sourceX, int32_t sourceY, int32_t width,
                    int32_t height, int32_t left, int32_t top, uint8_t* frame, uint8_t key);
void OverlayShifted(const uint8_t* source, uint8_t* destination, int32_t offset);
// Lays a packed picture over a 320x200 frame at (left, top), colour 0
// transparent, writing only rows and columns from minEdge on.
void LayPicture(const uint8_t* picture, int32_t width, int32_t height, int32_t left, int32_t top, uint8_t* frame,
                int32_t minEdge);

// The credits frame in workA (and its glow with the lines in workB) with
// the lines drawn twice, once into the line frame and once over the glow.
void ComposeCreditsFrame(uint32_t frames);

// The current slot's faces into `order`, deepest first, by a four-pass radix
// sort over linked records.
void SortFaces(int32_t* order);

void FillLitTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t s0, int32_t t0, int32_t x1, int32_t y1,
                     int32_t u1, int32_t v1, int32_t s1, int32_t t1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                     int32_t s2, int32_t t2, const uint8_t* lightMap, const uint8_t* texture, const uint8_t* shadeTable,
                     uint8_t* destination);
void FillMaskTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1, int32_t u1, int32_t v1,
                      int32_t x2, int32_t y2, int32_t u2, int32_t v2, const uint8_t* picture, uint8_t* destination,
                      const int32_t* rowOffset, int32_t pictureWidth, int32_t pictureHeight, int32_t value);
void FillShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t k,
                        uint8_t* destination);

// Bresenham's line with a bounds test on every pixel.
void DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t* destination);

// The PCX reader through a stdio stream, one getc per byte.
int PcxLoad(const char* path, uint8_t* pixels, uint8_t* palette, int* width, int* height, size_t capacity);

// A decimal number rounded to single precision by strtof.
float ParseFloat(const char* begin, const char* end);

}  // namespace ref
