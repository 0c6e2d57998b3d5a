// rxdesigner's PNG export: the file decodes (zlib inflate, every CRC) to the
// bitmap's colours at each scale, and its image data is really compressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Png.h"
#include "classlib/Graphics.h"
#include "png_decode.h"

namespace {

using rx::testing::DecodedPng;
using rx::testing::DecodePng;

TEST(Png, HoldsTheBitmapsColoursScaledUp) {
  classlib::TBitmap bmp(3, 2, 4, classlib::VgaPalette());
  bmp.Fill(3);
  bmp.SetPixel(2, 0, 15);
  bmp.SetPixel(0, 1, 0);
  for (const int scale : {1, 5, 64}) {
    SCOPED_TRACE(scale);
    DecodedPng png;
    ASSERT_NO_FATAL_FAILURE(png = DecodePng(rxdesigner::EncodePng(bmp, scale)));
    ASSERT_EQ(png.width, 3u * scale);
    ASSERT_EQ(png.height, 2u * scale);
    ASSERT_EQ(png.pixels.size(), std::size_t{png.width} * png.height);
    for (std::uint32_t y = 0; y < png.height; ++y)
      for (std::uint32_t x = 0; x < png.width; ++x)
        ASSERT_EQ(png.pixels[y * png.width + x],
                  bmp.Color(static_cast<int>(x) / scale, static_cast<int>(y) / scale))
            << x << "," << y;
  }
}

TEST(Png, ScaleOutsideOneToSixtyFourIsRefused) {
  const classlib::TBitmap bmp(1, 1, 1, classlib::VgaPalette().first(2));
  EXPECT_THROW(rxdesigner::EncodePng(bmp, 0), classlib::EInvalidGraphic);
  EXPECT_THROW(rxdesigner::EncodePng(bmp, 65), classlib::EInvalidGraphic);
}

// A palette-sized picture of a few colours, scaled eight times: 192 × 192
// RGB is 110 KB raw; deflate brings it to a small fraction of that (stored
// blocks would not).
TEST(Png, ImageDataIsCompressed) {
  classlib::TBitmap bmp(24, 24, 4, classlib::VgaPalette());
  bmp.Fill(7);
  for (int i = 0; i < 24; ++i) {
    bmp.SetPixel(i, i, 0);
    bmp.SetPixel(23 - i, i, 12);
  }
  DecodedPng png;
  ASSERT_NO_FATAL_FAILURE(png = DecodePng(rxdesigner::EncodePng(bmp, 8)));
  const std::size_t raw = 192 * (1 + 3 * 192);
  EXPECT_LT(png.compressed_size, raw / 20) << png.compressed_size << " of " << raw << " bytes";
}

}  // namespace
