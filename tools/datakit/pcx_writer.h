// Writing PCX pictures of the two kinds the show reads: 256 colours (one
// byte a pixel, palette after a 0x0C marker at the end) and 16 colours in
// four bit planes (palette in the header).  Owns no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datakit/paint.h"

// The byte before a 256-colour picture's palette, 769 bytes from the end.
constexpr uint8_t kPcxPaletteMarker = 0x0C;

// The encoded file.  Lines are never padded (bytes per line = width) and no
// run crosses a line end, so a reader that decodes by pixel count agrees.
std::vector<uint8_t> PCXW_Encode256(const Image& image, const Palette6& palette);
// `image` holds values 0..15; its width must be a multiple of 8.  The
// header palette takes entries 0..15 of `palette`.
std::vector<uint8_t> PCXW_Encode16(const Image& image, const Palette6& palette);

// Writes bytes to path, creating its directories; false with a message on
// stderr when the file cannot be written.
bool PCXW_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
