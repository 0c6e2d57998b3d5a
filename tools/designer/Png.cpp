// EncodePng: the raw rows, one deflate stream through zlib's compress2, and
// the three chunks IHDR, IDAT and IEND, each closed by its CRC-32.
#include "Png.h"

#include <zlib.h>

#include <string_view>

namespace rxdesigner {

namespace {

void PutBE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Length, type, data, then the CRC-32 of type and data.
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
  PutBE(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const auto crc =
      crc32(crc32(0L, Z_NULL, 0), out.data() + start, static_cast<uInt>(out.size() - start));
  PutBE(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(size);
  const int rc =
      compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  if (rc != Z_OK) throw classlib::Exception("cannot compress the PNG image (zlib error %d)", {rc});
  z.resize(size);
  return z;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const classlib::TBitmap& bitmap, int scale) {
  if (scale < 1 || scale > 64)
    throw classlib::EInvalidGraphic("PNG scale %d is outside 1 … 64", {scale});
  const auto w = static_cast<std::uint32_t>(bitmap.Width() * scale);
  const auto h = static_cast<std::uint32_t>(bitmap.Height() * scale);

  // The raw image: each row a filter byte (0: none) and RGB triples.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * static_cast<std::size_t>(w)));
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) {
      const classlib::TRGBColor c =
          bitmap.Color(static_cast<int>(x) / scale, static_cast<int>(y) / scale);
      raw.insert(raw.end(), {c.R, c.G, c.B});
    }
  }

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBE(ihdr, w);
  PutBE(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", Deflate(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace rxdesigner
