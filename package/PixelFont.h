// A small proportional pixel font, nine pixels high, for palette pictures.
//
// Each glyph is drawn as rows of '#' (ink) and '.' (paper), row 8 being the
// baseline row; glyphs are 3 to 5 pixels wide and one pixel of paper
// separates neighbours.  The font holds the characters the package's
// palette picture uses, ^ b ? k, and the space.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "classlib/Graphics.h"

namespace rxpackage {

/// Height of every glyph in pixels.
inline constexpr int kGlyphHeight = 9;

/// One glyph of the font.
struct TGlyph {
  char Char;                                        ///< the character it draws
  int Width;                                        ///< pixels across
  std::array<std::string_view, kGlyphHeight> Rows;  ///< '#' ink, '.' paper
};

/// The glyph of `c`, or null when the font has none.
const TGlyph* FindGlyph(char c);
/// The width of `text` drawn with DrawText, gaps included.
int TextWidth(std::string_view text);
/// Draws `text` with its top-left corner at (`x`, `y`) in palette index
/// `ink`, leaving the paper pixels alone.  A character without a glyph
/// throws classlib::EInvalidGraphic; pixels outside the bitmap are clipped.
void DrawText(classlib::TBitmap& bitmap, int x, int y, std::string_view text, std::uint8_t ink);

}  // namespace rxpackage
