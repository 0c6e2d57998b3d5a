// The component's palette picture: ^b?k in black on olive, 24 × 24 pixels,
// 4 bits per pixel with the VGA palette.
#pragma once

#include <cstdint>

#include "classlib/Graphics.h"

namespace rxpackage {

/// Side of the palette picture in pixels.
inline constexpr int kPaletteBitmapSize = 24;
/// VGA palette entries of the picture.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kOlive = 3;

/// Draws the palette picture: olive paper, the text ^b?k in black, centred.
classlib::TBitmap MakePaletteBitmap();

}  // namespace rxpackage
