// The data kit's lettering: a 5 x 7 bitmap font defined in code, drawn as
// masks at any whole scale for the screen's pixel (5/6 as wide as tall), so
// letters keep their shape at 4:3.  Owns the glyph table; draws only into
// the mask it is given.
#pragma once

#include <string>

#include "tools/datakit/paint.h"

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Width in pixels of `text` at `scale`, with `gap` font pixels between
// letters: a glyph is 6 x scale pixels wide and 7 x scale rows tall.
int FNT_TextWidth(const std::string& text, int scale, int gap);
// Sets the mask to 1 under the letters, top-left at (x, y).  Letters are
// upper case A-Z, digits and " .,:;!?-/&'()+"; others draw as blanks.
// Each font pixel becomes a block `scale` rows tall and 6/5 as wide (whole
// pixels, the odd ones shared out evenly across the glyph's columns), its
// outer corners cut where no neighbour continues the stroke and diagonal
// steps filled, so large letters look chiselled.
void FNT_DrawText(Image& mask, const std::string& text, int x, int y, int scale, int gap);

// How FNT_Paint colours lettering: an optional drop shadow (the outlined
// shape moved right and down by shadowOffset), an optional outline of
// outlineRadius pixels, then the letters' body.  Empty brushes are skipped.
struct LetterStyle {
  Brush body;
  Brush outline;
  int outlineRadius = 0;
  Brush shadow;
  int shadowOffset = 0;
};

// Paints `text` into the image, top-left of the letters at (x, y).
void FNT_Paint(Image& image, const std::string& text, int x, int y, int scale, int gap, const LetterStyle& style);
// The x at which `text` is centred on column `centre`.
int FNT_CentredX(const std::string& text, int centre, int scale, int gap);
