// A PNG reader for the tests: decodes the 8-bit RGB files that rxdesigner
// writes, checking the signature, every chunk's CRC-32 and the zlib stream
// (inflated by zlib, which checks its Adler-32) on the way.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Graphics.h"

namespace rx::testing {

/// A decoded PNG: its size, the pixels row by row, and the size of the
/// compressed image data (all IDAT chunks).
struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<classlib::TRGBColor> pixels;
  std::size_t compressed_size = 0;
};

inline std::uint32_t PngBE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) |
         (std::uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

/// Decodes `file`; a defect fails the calling test (check with
/// ASSERT_NO_FATAL_FAILURE).
inline DecodedPng DecodePng(const std::vector<std::uint8_t>& file) {
  DecodedPng png;
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(file.size() >= 8 && std::equal(signature.begin(), signature.end(), file.begin()));
  std::vector<std::uint8_t> idat;
  bool ended = false;
  for (std::size_t at = 8; at < file.size();) {
    const std::uint32_t length = PngBE32(file, at);
    if (at + 12 + length > file.size()) {
      ADD_FAILURE() << "a chunk runs past the end of the file";
      return png;
    }
    const std::string type(file.begin() + static_cast<long>(at) + 4,
                           file.begin() + static_cast<long>(at) + 8);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), file.data() + at + 4, length + 4);
    EXPECT_EQ(crc, PngBE32(file, at + 8 + length)) << type;
    const std::vector<std::uint8_t> data(file.begin() + static_cast<long>(at) + 8,
                                         file.begin() + static_cast<long>(at + 8 + length));
    if (type == "IHDR") {
      png.width = PngBE32(data, 0);
      png.height = PngBE32(data, 4);
      EXPECT_EQ(data.at(8), 8);  // bit depth
      EXPECT_EQ(data.at(9), 2);  // RGB
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  png.compressed_size = idat.size();

  const std::size_t stride = 1 + 3 * std::size_t{png.width};
  std::vector<std::uint8_t> raw(stride * png.height);
  uLongf size = static_cast<uLongf>(raw.size());
  const int rc = uncompress(raw.data(), &size, idat.data(), static_cast<uLong>(idat.size()));
  EXPECT_EQ(rc, Z_OK) << "the image data does not inflate to " << raw.size() << " bytes";
  EXPECT_EQ(size, raw.size());
  if (rc != Z_OK) return png;
  for (std::uint32_t y = 0; y < png.height; ++y) {
    EXPECT_EQ(raw.at(y * stride), 0);  // no filter
    for (std::uint32_t x = 0; x < png.width; ++x) {
      const std::size_t p = y * stride + 1 + 3 * x;
      png.pixels.push_back({raw.at(p), raw.at(p + 1), raw.at(p + 2)});
    }
  }
  return png;
}

}  // namespace rx::testing
