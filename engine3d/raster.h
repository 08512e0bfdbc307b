// The three triangle fillers and the two solid draw loops.  The tables the
// fillers read (light map, shade table, textures, the mask picture, row
// offsets) belong to the show's memory plan, which binds them at start-up.
#pragma once

#include <cstdint>

struct TexturePage {
  uint8_t pixels[65536];  // 256 x 256 texels
  uint8_t palette[768];
};

struct RasterSources {
  const uint8_t* lightMap;      // 256 x 256 light levels 0..63
  const uint8_t* shadeTable;    // texel x 256 + 4 x level -> palette index
  const TexturePage* textures;  // indexed by textureIndex
  const uint8_t* maskPicture;   // 320 x 240, the mask of R3D_DrawShadowMask
  const int32_t* rowOffset;     // 200 entries, 320 x y
};

extern uint8_t textureIndex;  // texture page of the lit objects; written by the show
extern int32_t maskValue;     // value written by R3D_DrawShadowMask; written by the ball scene

void R3D_BindSources(const RasterSources& sources);

void R3D_FillLitTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t s0, int32_t t0, int32_t x1, int32_t y1,
                         int32_t u1, int32_t v1, int32_t s1, int32_t t1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                         int32_t s2, int32_t t2, const uint8_t* lightMap, const uint8_t* texture, uint8_t* destination);
void R3D_FillMaskTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1, int32_t u1,
                          int32_t v1, int32_t x2, int32_t y2, int32_t u2, int32_t v2, const uint8_t* picture,
                          uint8_t* destination, int32_t pictureWidth, int32_t pictureHeight, int32_t value);
void R3D_FillShadowTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t k,
                            uint8_t* destination);

void R3D_DrawShadowMask(uint8_t* destination);
void R3D_DrawObject(uint8_t* destination);
