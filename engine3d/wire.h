// Wireframe drawing of the current slot's flagged edges with an integer line drawer.
#pragma once

#include <cstdint>

constexpr uint8_t kWireColour = 223;

void R3D_DrawWire(uint8_t* destination);
// Bresenham's line, both ends included; pixels outside the frame are skipped.
void R3D_DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t* destination);
