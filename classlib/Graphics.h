// TBitmap: a small palette bitmap with device-independent-bitmap and
// BMP-file encodings.
//
// Pixels are palette indices, addressed top-down from (0, 0) at the upper
// left whatever the row order of the encoding.  A DIB is what a bitmap
// resource holds: a BITMAPINFOHEADER (40 bytes), the palette as
// blue-green-red-zero quads, then the rows bottom-up, each padded to four
// bytes, pixels packed from the high bits of each byte.  A BMP file is the
// same after a 14-byte file header.  (PNG export lives in the tools, which
// may use a compression library.)
//
//   TBitmap bmp(24, 24, 4, VgaPalette());
//   bmp.Fill(3);                         // olive
//   bmp.SetPixel(5, 5, 0);               // black
//   std::vector<std::uint8_t> file = bmp.ToBmpFile();
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Export.h"

namespace classlib {

/// A bitmap could not be made or decoded.
class RX_EXPORT EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

/// A colour of a palette.
struct RX_EXPORT TRGBColor {
  std::uint8_t R = 0;  ///< red
  std::uint8_t G = 0;  ///< green
  std::uint8_t B = 0;  ///< blue
  friend bool operator==(const TRGBColor&, const TRGBColor&) = default;
};

/// The standard 16-colour VGA palette: black, maroon, green, olive, navy,
/// purple, teal, silver, grey, red, lime, yellow, blue, fuchsia, aqua, white.
RX_EXPORT std::span<const TRGBColor> VgaPalette();

class RX_EXPORT TBitmap {
 public:
  /// A bitmap of `width` × `height` pixels (1 … 4096 each) at 1, 4 or 8 bits
  /// per pixel with `palette` (at most 2^bits colours), every pixel index 0.
  TBitmap(int width, int height, int bits_per_pixel, std::span<const TRGBColor> palette);
  /// Decodes a DIB (BITMAPINFOHEADER or larger header, uncompressed, 1, 4 or
  /// 8 bits per pixel, bottom-up or top-down); EInvalidGraphic otherwise.
  static TBitmap FromDib(std::span<const std::uint8_t> dib);

  int Width() const { return width_; }                                ///< pixels across
  int Height() const { return height_; }                              ///< pixels down
  int BitsPerPixel() const { return bits_; }                          ///< 1, 4 or 8
  const std::vector<TRGBColor>& Palette() const { return palette_; }  ///< the colours

  /// The palette index at column `x`, row `y` (top-down); EInvalidGraphic outside.
  std::uint8_t Pixel(int x, int y) const;
  /// Sets the palette index at (`x`, `y`); EInvalidGraphic outside the bitmap
  /// or the palette.
  void SetPixel(int x, int y, std::uint8_t index);
  /// Sets every pixel to `index`.
  void Fill(std::uint8_t index);
  /// The colour at (`x`, `y`).
  TRGBColor Color(int x, int y) const { return palette_[Pixel(x, y)]; }

  /// The DIB: header, palette, bottom-up rows.
  std::vector<std::uint8_t> ToDib() const;
  /// A BMP file: the 14-byte file header, then the DIB.
  std::vector<std::uint8_t> ToBmpFile() const;

 private:
  int width_;
  int height_;
  int bits_;
  std::vector<TRGBColor> palette_;
  std::vector<std::uint8_t> pixels_;  // one index per pixel, rows top-down
};

}  // namespace classlib
