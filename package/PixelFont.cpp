// The glyphs of the pixel font and the text drawing loop.
#include "package/PixelFont.h"

#include <string>

namespace rxpackage {

namespace {

// Row 8 is the baseline row: letters stand on it, ^ hangs from the top.
const TGlyph kGlyphs[] = {
    {'^', 5, {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'b', 5, {"#....", "#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'?', 5, {".....", ".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#.."}},
    {'k', 4, {"#...", "#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#", "#..#"}},
    {' ', 3, {"...", "...", "...", "...", "...", "...", "...", "...", "..."}},
};

}  // namespace

// Searches the table from the front, which is enough for five glyphs. The pointer leads into the
// static table, so callers may keep it but must test it for null first.
const TGlyph* FindGlyph(char c) {
  for (const TGlyph& g : kGlyphs)
    if (g.Char == c) return &g;
  return nullptr;
}

// For ^b?k the glyphs take 5+5+5+4 pixels and the three gaps 3 more, 22 in all, which leaves one
// pixel on either side of a 24-pixel picture. Empty text has width 0.
int TextWidth(std::string_view text) {
  int width = 0;
  for (const char c : text) {
    const TGlyph* g = FindGlyph(c);
    if (g == nullptr)
      throw classlib::EInvalidGraphic("The pixel font has no glyph for '%s'", {std::string(1, c)});
    // The gap is counted before each glyph except the first. Testing the width works as a test for
    // the first glyph because no glyph is 0 pixels wide.
    width += g->Width + (width > 0 ? 1 : 0);
  }
  return width;
}

// Glyphs are looked up one at a time while drawing, so a character without one throws after those
// before it are already in the bitmap. Calling TextWidth first, as MakePaletteBitmap does, raises
// the same error before anything is drawn.
void DrawText(classlib::TBitmap& bitmap, int x, int y, std::string_view text, std::uint8_t ink) {
  for (const char c : text) {
    const TGlyph* g = FindGlyph(c);
    if (g == nullptr)
      throw classlib::EInvalidGraphic("The pixel font has no glyph for '%s'", {std::string(1, c)});
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int col = 0; col < g->Width; ++col) {
        const int px = x + col;
        const int py = y + row;
        // Clipping is decided for each pixel, so a glyph that straddles an edge still shows the
        // part inside.
        if (g->Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#' &&
            px >= 0 && px < bitmap.Width() && py >= 0 && py < bitmap.Height())
          bitmap.SetPixel(px, py, ink);
      }
    x += g->Width + 1;
  }
}

}  // namespace rxpackage
