// TBitmap's encodings and the checksums that PNG needs.
//
// The PNG writer needs no compression library: its zlib stream holds stored
// (uncompressed) deflate blocks of at most 65535 bytes, framed by the zlib
// header and the Adler-32 of the raw data, and every chunk ends with the
// CRC-32 of its type and data.  A 24 × 24 bitmap scaled eight times is
// about 110 KB that way, which is fine for a palette picture.
#include "classlib/Graphics.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace classlib {

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kFileHeaderSize = 14;

const TRGBColor kVga[16] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

void PutLE(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutBE(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetLE(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

std::size_t RowBytes(int width, int bits) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
}

void PngChunk(std::vector<std::uint8_t>& out, std::string_view type,
              std::span<const std::uint8_t> data) {
  PutBE(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBE(out, Crc32(std::span(out).subspan(start)));
}

}  // namespace

std::span<const TRGBColor> VgaPalette() { return kVga; }

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kMod = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : bytes) {
    a = (a + byte) % kMod;
    b = (b + a) % kMod;
  }
  return (b << 16) | a;
}

TBitmap::TBitmap(int width, int height, int bits_per_pixel, std::span<const TRGBColor> palette)
    : width_(width),
      height_(height),
      bits_(bits_per_pixel),
      palette_(palette.begin(), palette.end()) {
  if (width < 1 || width > 4096 || height < 1 || height > 4096)
    throw EInvalidGraphic("Bitmap size %dx%d is not supported", {width, height});
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8)
    throw EInvalidGraphic("Bitmaps of %d bits per pixel are not supported", {bits_per_pixel});
  if (palette.empty() || palette.size() > (std::size_t{1} << bits_per_pixel))
    throw EInvalidGraphic("A %d-bit bitmap needs 1 to %d palette colours",
                          {bits_per_pixel, 1 << bits_per_pixel});
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

TBitmap TBitmap::FromDib(std::span<const std::uint8_t> dib) {
  if (dib.size() < kInfoHeaderSize) throw EInvalidGraphic("Bitmap header is truncated");
  const std::uint32_t header = GetLE(dib, 0, 4);
  const auto width = static_cast<std::int32_t>(GetLE(dib, 4, 4));
  const auto raw_height = static_cast<std::int32_t>(GetLE(dib, 8, 4));
  const std::uint32_t planes = GetLE(dib, 12, 2);
  const auto bits = static_cast<int>(GetLE(dib, 14, 2));
  const std::uint32_t compression = GetLE(dib, 16, 4);
  std::uint32_t colours = GetLE(dib, 32, 4);
  if (header < kInfoHeaderSize || header > dib.size())
    throw EInvalidGraphic("Not a device-independent bitmap (header size %d)",
                          {static_cast<long long>(header)});
  if (planes != 1 || compression != 0)
    throw EInvalidGraphic("Only uncompressed single-plane bitmaps are supported");
  if (bits != 1 && bits != 4 && bits != 8)
    throw EInvalidGraphic("Bitmaps of %d bits per pixel are not supported", {bits});
  if (colours == 0) colours = 1U << bits;
  if (colours > (1U << bits)) throw EInvalidGraphic("Bitmap palette is too large");
  if (raw_height == INT32_MIN) throw EInvalidGraphic("Bitmap height is out of range");
  const bool top_down = raw_height < 0;
  const int height = top_down ? -raw_height : raw_height;
  const std::size_t palette_at = header;
  const std::size_t pixels_at = palette_at + colours * 4;
  if (pixels_at > dib.size()) throw EInvalidGraphic("Bitmap palette is truncated");

  std::vector<TRGBColor> palette;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = palette_at + i * 4;
    palette.push_back({dib[at + 2], dib[at + 1], dib[at]});
  }
  TBitmap bmp(width, height, bits, palette);
  const std::size_t row = RowBytes(width, bits);
  if (row * static_cast<std::size_t>(height) > dib.size() - pixels_at)
    throw EInvalidGraphic("Bitmap pixels are truncated");
  const int per_byte = 8 / bits;
  const std::uint8_t mask = static_cast<std::uint8_t>((1 << bits) - 1);
  for (int y = 0; y < height; ++y) {
    const std::size_t row_at =
        pixels_at + row * static_cast<std::size_t>(top_down ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t byte = dib[row_at + static_cast<std::size_t>(x / per_byte)];
      const int shift = 8 - bits * (x % per_byte + 1);
      const auto index = static_cast<std::uint8_t>((byte >> shift) & mask);
      if (index >= colours) throw EInvalidGraphic("Bitmap pixel outside its palette");
      bmp.pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = index;
    }
  }
  return bmp;
}

std::uint8_t TBitmap::Pixel(int x, int y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_)
    throw EInvalidGraphic("Pixel (%d, %d) lies outside the bitmap", {x, y});
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void TBitmap::SetPixel(int x, int y, std::uint8_t index) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_)
    throw EInvalidGraphic("Pixel (%d, %d) lies outside the bitmap", {x, y});
  if (index >= palette_.size())
    throw EInvalidGraphic("Palette index %d is outside the palette", {static_cast<int>(index)});
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
          static_cast<std::size_t>(x)] = index;
}

void TBitmap::Fill(std::uint8_t index) {
  if (index >= palette_.size())
    throw EInvalidGraphic("Palette index %d is outside the palette", {static_cast<int>(index)});
  std::fill(pixels_.begin(), pixels_.end(), index);
}

std::vector<std::uint8_t> TBitmap::ToDib() const {
  const std::size_t row = RowBytes(width_, bits_);
  std::vector<std::uint8_t> out;
  PutLE(out, kInfoHeaderSize, 4);
  PutLE(out, static_cast<std::uint32_t>(width_), 4);
  PutLE(out, static_cast<std::uint32_t>(height_), 4);  // positive: rows bottom-up
  PutLE(out, 1, 2);                                    // planes
  PutLE(out, static_cast<std::uint32_t>(bits_), 2);
  PutLE(out, 0, 4);  // uncompressed
  PutLE(out, static_cast<std::uint32_t>(row * static_cast<std::size_t>(height_)), 4);
  PutLE(out, 0, 4);  // horizontal resolution: unspecified
  PutLE(out, 0, 4);  // vertical resolution: unspecified
  PutLE(out, static_cast<std::uint32_t>(palette_.size()), 4);
  PutLE(out, 0, 4);  // all colours important
  for (const TRGBColor& c : palette_) {
    out.push_back(c.B);
    out.push_back(c.G);
    out.push_back(c.R);
    out.push_back(0);
  }
  const int per_byte = 8 / bits_;
  for (int y = height_ - 1; y >= 0; --y) {
    std::vector<std::uint8_t> bytes(row, 0);
    for (int x = 0; x < width_; ++x) {
      const int shift = 8 - bits_ * (x % per_byte + 1);
      bytes[static_cast<std::size_t>(x / per_byte)] |=
          static_cast<std::uint8_t>(Pixel(x, y) << shift);
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<std::uint8_t> TBitmap::ToBmpFile() const {
  const std::vector<std::uint8_t> dib = ToDib();
  std::vector<std::uint8_t> out{'B', 'M'};
  PutLE(out, static_cast<std::uint32_t>(kFileHeaderSize + dib.size()), 4);
  PutLE(out, 0, 4);  // reserved
  PutLE(out, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + palette_.size() * 4),
        4);  // where the pixels start
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

std::vector<std::uint8_t> TBitmap::ToPng(int scale) const {
  if (scale < 1 || scale > 64) throw EInvalidGraphic("PNG scale %d is outside 1 … 64", {scale});
  const auto w = static_cast<std::uint32_t>(width_ * scale);
  const auto h = static_cast<std::uint32_t>(height_ * scale);

  // The raw image: each row a filter byte (0: none) and RGB triples.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * static_cast<std::size_t>(w)));
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) {
      const TRGBColor c = Color(static_cast<int>(x) / scale, static_cast<int>(y) / scale);
      raw.insert(raw.end(), {c.R, c.G, c.B});
    }
  }

  // The zlib stream: header (deflate, 32K window, no dictionary), stored blocks, Adler-32.
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 0xFFFF);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    PutLE(z, static_cast<std::uint32_t>(n), 2);
    PutLE(z, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  PutBE(z, Adler32(raw));

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBE(ihdr, w);
  PutBE(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  PngChunk(png, "IHDR", ihdr);
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", {});
  return png;
}

}  // namespace classlib
