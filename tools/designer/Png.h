// PNG export of a palette bitmap for rxdesigner.
//
// The image is 8-bit RGB, each pixel of the bitmap enlarged to a square of
// `scale` × `scale`, every row with filter 0 (none), compressed with zlib's
// deflate at its best level: a palette picture has long runs of one colour
// and shrinks to a few hundred bytes.  The chunks' CRC-32 is zlib's.
//
//   std::vector<std::uint8_t> png = rxdesigner::EncodePng(bitmap, 8);
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/Graphics.h"

namespace rxdesigner {

/// A PNG file of `bitmap` scaled up `scale` times (1 … 64; otherwise
/// classlib::EInvalidGraphic).  A compression failure throws
/// classlib::Exception.
std::vector<std::uint8_t> EncodePng(const classlib::TBitmap& bitmap, int scale = 1);

}  // namespace rxdesigner
