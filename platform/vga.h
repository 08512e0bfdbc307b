// The five display operations over the 320x200x256 mode and the text mode.
// Bodies live in the platform backends (window or headless); the show reaches
// the display only through these calls.
#pragma once

#include "platform/types.h"

constexpr int kModeText = 3;
constexpr int kModeGraphics = 0x13;

// Emulated display memory, 64000 bytes; written only by VGA_Present and VGA_Fill.
extern uint8_t* const screenBase;

void VGA_SetMode(int mode);
void VGA_SetPalette(const uint8_t* palette);
void VGA_Present(const uint8_t* frame);
void VGA_Fill(uint8_t colour);
void VGA_WaitRetrace();

// The emulated colour DAC as it stands now (768 bytes, 6-bit components).
const uint8_t* VGA_Dac();
// True from VGA_SetMode(0x13) until VGA_SetMode(3).
bool VGA_InGraphicsMode();

// A 6-bit DAC component (the top two bits ignored) as the 8-bit value shown:
// (c << 2) | (c >> 4), so 0 stays black and 63 is full 255.
uint8_t VGA_ExpandComponent(uint8_t component);
// The 256 DAC entries as 0xAARRGGBB words (alpha 255), for showing or saving a picture.
void VGA_DacToRgba(const uint8_t* dac, uint32_t* rgba);
