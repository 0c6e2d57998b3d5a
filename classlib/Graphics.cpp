// TBitmap's encodings: the DIB of a bitmap resource and the BMP file.
#include "classlib/Graphics.h"

#include <algorithm>

namespace classlib {

namespace {

// Holds small palette images in memory as one byte per pixel, top row first, and converts them to
// and from the packed, padded, usually bottom-up rows of a DIB. The constructor, FromDib, SetPixel
// and Fill all keep one rule: each stored pixel is an index inside the palette. ToDib depends on
// it when it packs several pixels into a byte. FromDib checks its input step by step, each check
// making the next read or calculation valid, so their order matters. ToBmpFile puts a file header
// before the output of ToDib.
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kFileHeaderSize = 14;

const TRGBColor kVga[16] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// Writes the low byte first, whatever the machine's byte order: 0x1234 in 2 bytes becomes 34 12.
void PutLE(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Does no bounds check: the caller must make sure that at + bytes lies within b. Starting from the
// highest byte lets each shift make room for the next lower one.
std::uint32_t GetLE(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Rows are padded to a multiple of 4 bytes. Ten pixels of 4 bits are 40 bits; (40 + 31) / 32 is 2
// words, so the row takes 8 bytes.
std::size_t RowBytes(int width, int bits) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
}

}  // namespace

// The view covers a static array and stays valid for the life of the program. Its 16 colours fit
// 4-bit and 8-bit bitmaps; the constructor refuses them for 1 bit.
std::span<const TRGBColor> VgaPalette() { return kVga; }

TBitmap::TBitmap(int width, int height, int bits_per_pixel, std::span<const TRGBColor> palette)
    : width_(width),
      height_(height),
      bits_(bits_per_pixel),
      palette_(palette.begin(), palette.end()) {
  if (width < 1 || width > 4096 || height < 1 || height > 4096)
    throw EInvalidGraphic("Bitmap size %dx%d is not supported", {width, height});
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8)
    throw EInvalidGraphic("Bitmaps of %d bits per pixel are not supported", {bits_per_pixel});
  // The depth was checked first, so the shift is in range. An empty palette is refused because the
  // pixels start at index 0, which must name a colour.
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
  // The header may be longer than 40 bytes; the palette is then read from where it ends. The limit
  // against dib.size() keeps that start inside the data.
  if (header < kInfoHeaderSize || header > dib.size())
    throw EInvalidGraphic("Not a device-independent bitmap (header size %d)",
                          {static_cast<long long>(header)});
  if (planes != 1 || compression != 0)
    throw EInvalidGraphic("Only uncompressed single-plane bitmaps are supported");
  if (bits != 1 && bits != 4 && bits != 8)
    throw EInvalidGraphic("Bitmaps of %d bits per pixel are not supported", {bits});
  // A count of 0 means the full palette for the depth, for example 16 colours at 4 bits.
  if (colours == 0) colours = 1U << bits;
  if (colours > (1U << bits)) throw EInvalidGraphic("Bitmap palette is too large");
  // This value has no positive counterpart in 32 bits, so negating it below would overflow.
  if (raw_height == INT32_MIN) throw EInvalidGraphic("Bitmap height is out of range");
  const bool top_down = raw_height < 0;
  const int height = top_down ? -raw_height : raw_height;
  const std::size_t palette_at = header;
  const std::size_t pixels_at = palette_at + std::size_t{colours} * 4;
  // Must come before the palette loop, and it also keeps dib.size() - pixels_at from wrapping
  // around further down.
  if (pixels_at > dib.size()) throw EInvalidGraphic("Bitmap palette is truncated");

  std::vector<TRGBColor> palette;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = palette_at + std::size_t{i} * 4;
    // Entries are stored as blue, green, red and an unused byte, hence the reversed offsets.
    palette.push_back({dib[at + 2], dib[at + 1], dib[at]});
  }
  // The constructor refuses a width or height outside 1 to 4096, so it has to run before RowBytes
  // converts the width to an unsigned type.
  TBitmap bmp(width, height, bits, palette);
  const std::size_t row = RowBytes(width, bits);
  if (row * static_cast<std::size_t>(height) > dib.size() - pixels_at)
    throw EInvalidGraphic("Bitmap pixels are truncated");
  const int per_byte = 8 / bits;
  const std::uint8_t mask = static_cast<std::uint8_t>((1 << bits) - 1);
  for (int y = 0; y < height; ++y) {
    // In a bottom-up image of height 3, y = 0 is read from stored row 2.
    const std::size_t row_at =
        pixels_at + row * static_cast<std::size_t>(top_down ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t byte = dib[row_at + static_cast<std::size_t>(x / per_byte)];
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 gives shift 4 and x = 1
      // gives 0; at 1 bit, x = 10 is in byte 1 with shift 5.
      const int shift = 8 - bits * (x % per_byte + 1);
      const auto index = static_cast<std::uint8_t>((byte >> shift) & mask);
      // A palette may have fewer colours than the depth allows, so an index can fit its bits and
      // still name no colour.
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

// Rows are written bottom-up whatever the source was, so a top-down DIB read by FromDib comes back
// with its rows in the other order but the same picture.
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
    // Starts at zero because pixels are merged with |=, and so that the padding bytes are zero
    // too.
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
  // ToDib puts the palette right after its 40-byte header, so with 16 colours the pixels start at
  // 14 + 40 + 64 = 118. A change to that layout must be matched here.
  PutLE(out, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + palette_.size() * 4),
        4);  // where the pixels start
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace classlib
