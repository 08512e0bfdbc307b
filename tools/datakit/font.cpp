// The data kit's 5 x 7 bitmap font: the glyph table and the drawing of
// scaled, corner-cut letters into masks.  Owns the glyph table only.
#include "tools/datakit/font.h"

namespace {

struct Glyph {
  char letter;
  const char* rows[kGlyphHeight];
};

}  // namespace

static const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
};

static const Glyph* FindGlyph(char letter) {
  for (const Glyph& glyph : kGlyphs)
    if (glyph.letter == letter) return &glyph;
  return nullptr;
}

static bool Lit(const Glyph* glyph, int col, int row) {
  if (!glyph || col < 0 || row < 0 || col >= kGlyphWidth || row >= kGlyphHeight) return false;
  return glyph->rows[row][col] == '#';
}

// A font pixel is `scale` rows tall and 6/5 of that wide, as the screen
// shows a square: a glyph's five columns share 6 x scale pixels.  What is
// left of scale / 5 goes to columns placed symmetrically (the middle one,
// the two outer ones, ...), so that the stems on both sides of a letter are
// equally wide.
static int ColumnWidth(int col, int scale) {
  static const char* const kWider[5] = {".....", "..#..", "#...#", "#.#.#", "##.##"};
  return scale + scale / 5 + (kWider[scale % 5][col] == '#' ? 1 : 0);
}

// The space between letters: `gap` font pixels, rounded to whole pixels.
static int GapWidth(int scale, int gap) { return (6 * scale * gap + 2) / 5; }

int FNT_TextWidth(const std::string& text, int scale, int gap) {
  if (text.empty()) return 0;
  int n = static_cast<int>(text.size());
  return n * kGlyphWidth * scale * 6 / 5 + (n - 1) * GapWidth(scale, gap);
}

// One font cell, `width` pixels by `scale` rows.  A lit cell is a block
// whose outer corners are cut (a triangle whose legs are scale/2 rows and as
// long across, so 45 degrees on the screen) where neither neighbour along
// that corner nor the diagonal one is lit; an unlit cell between two lit
// neighbours that meet at one of its corners gets that corner filled, so
// diagonal strokes read as one smooth band.
static void DrawCell(Image& mask, const Glyph* glyph, int col, int row, int left, int top, int width, int scale) {
  int cut = scale >= 4 ? scale / 2 : 0;
  bool lit = Lit(glyph, col, row);
  bool up = Lit(glyph, col, row - 1), down = Lit(glyph, col, row + 1);
  bool leftN = Lit(glyph, col - 1, row), rightN = Lit(glyph, col + 1, row);
  bool upLeft = Lit(glyph, col - 1, row - 1), upRight = Lit(glyph, col + 1, row - 1);
  bool downLeft = Lit(glyph, col - 1, row + 1), downRight = Lit(glyph, col + 1, row + 1);
  if (!lit && !cut) return;
  for (int y = 0; y < scale; ++y)
    for (int x = 0; x < width; ++x) {
      // Distances of the pixel's centre from the cell's edges, in rows.  A
      // corner holds the centres less than cut + 1/2 from it: for a square
      // cell the same pixels as any bound between cut and cut + 1, and for a
      // wide one the bound at which a lit cell's cut and the filled corner
      // beside it continue each other's slope.
      double fromLeft = (x + 0.5) * scale / width, fromRight = (width - x - 0.5) * scale / width;
      double fromTop = y + 0.5, fromBottom = scale - y - 0.5, bound = cut + 0.5;
      bool inTopLeft = fromLeft + fromTop < bound, inTopRight = fromRight + fromTop < bound;
      bool inBottomLeft = fromLeft + fromBottom < bound, inBottomRight = fromRight + fromBottom < bound;
      bool set;
      if (lit) {
        set = !((inTopLeft && !up && !leftN && !upLeft) || (inTopRight && !up && !rightN && !upRight) ||
                (inBottomLeft && !down && !leftN && !downLeft) || (inBottomRight && !down && !rightN && !downRight));
      } else {
        set = (inTopLeft && up && leftN) || (inTopRight && up && rightN) || (inBottomLeft && down && leftN) ||
              (inBottomRight && down && rightN);
      }
      if (set && mask.Inside(left + x, top + y)) mask.At(left + x, top + y) = 1;
    }
}

void FNT_DrawText(Image& mask, const std::string& text, int x, int y, int scale, int gap) {
  int pen = x;
  for (char letter : text) {
    const Glyph* glyph = FindGlyph(letter);
    int left = pen;
    for (int col = 0; col < kGlyphWidth; ++col) {
      int width = ColumnWidth(col, scale);
      for (int row = 0; row < kGlyphHeight; ++row) DrawCell(mask, glyph, col, row, left, y + row * scale, width, scale);
      left += width;
    }
    pen = left + GapWidth(scale, gap);
  }
}

void FNT_Paint(Image& image, const std::string& text, int x, int y, int scale, int gap, const LetterStyle& style) {
  Image mask = PNT_NewImage(image.width, image.height, 0);
  FNT_DrawText(mask, text, x, y, scale, gap);
  Image outlined = style.outlineRadius > 0 ? PNT_Dilate(mask, style.outlineRadius) : mask;
  if (style.shadow) PNT_PaintMask(image, outlined, style.shadowOffset, style.shadowOffset, style.shadow);
  if (style.outline) PNT_PaintMask(image, outlined, 0, 0, style.outline);
  if (style.body) PNT_PaintMask(image, mask, 0, 0, style.body);
}

int FNT_CentredX(const std::string& text, int centre, int scale, int gap) {
  return centre - FNT_TextWidth(text, scale, gap) / 2;
}
