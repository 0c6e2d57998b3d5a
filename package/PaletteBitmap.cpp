// Drawing the palette picture with the package's pixel font.
#include "package/PaletteBitmap.h"

#include "package/PixelFont.h"

namespace rxpackage {

classlib::TBitmap MakePaletteBitmap() {
  constexpr char kText[] = "^b?k";
  classlib::TBitmap bitmap(kPaletteBitmapSize, kPaletteBitmapSize, 4, classlib::VgaPalette());
  bitmap.Fill(kOlive);
  const int x = (kPaletteBitmapSize - TextWidth(kText)) / 2;
  const int y = (kPaletteBitmapSize - kGlyphHeight) / 2;
  DrawText(bitmap, x, y, kText, kBlack);
  return bitmap;
}

}  // namespace rxpackage
