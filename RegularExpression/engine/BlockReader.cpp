// Block reading of streams.  See BlockReader.h.
#include "RegularExpression/engine/BlockReader.h"

#include <algorithm>

namespace rx::engine {

// The buffer takes the smaller of `length` and `block_size`, but at least one byte: length 100
// with blocks of 4096 allocates 100, length 0 allocates 1. `size_` must stay declared before
// `buffer_`, whose allocation uses it.
BlockReader::BlockReader(classlib::TStream& stream, std::int64_t length, std::size_t block_size)
    : stream_(stream),
      length_(length),
      size_(static_cast<std::size_t>(std::clamp<std::int64_t>(
          length, 1, static_cast<std::int64_t>(std::max<std::size_t>(block_size, 1))))),
      buffer_(static_cast<char*>(::operator new[](size_, std::align_val_t{kAlignment}))) {
  stream_.SetPosition(0);
}

// The view points into the one buffer, so the next call overwrites its bytes.
std::string_view BlockReader::Next() {
  if (offset_ >= length_) return {};
  const std::int64_t count =
      std::min<std::int64_t>(static_cast<std::int64_t>(size_), length_ - offset_);
  stream_.ReadBuffer(buffer_.get(), count);
  offset_ += count;
  return {buffer_.get(), static_cast<std::size_t>(count)};
}

BlockSource::BlockSource(classlib::TStream& stream, std::int64_t length, std::size_t block_size)
    : stream_(stream), length_(length), block_size_(std::max<std::size_t>(block_size, 1)) {}

// `index` is 1-based and unchecked: the caller keeps it within 1 … `length_`.
unsigned char BlockSource::GetCharacter(std::int64_t index) {
  const std::int64_t offset = index - 1;
  for (int i = 0; i < 2; ++i) {
    const Block& b = blocks_[i];
    if (b.first >= 0 && offset >= b.first &&
        offset < b.first + static_cast<std::int64_t>(b.bytes.size())) {
      last_used_ = i;
      return b.bytes[static_cast<std::size_t>(offset - b.first)];
    }
  }
  // Replace the block used less recently.
  const int victim = 1 - last_used_;
  Block& b = blocks_[victim];
  const auto size = static_cast<std::int64_t>(block_size_);
  // Blocks start at multiples of the size: with size 4 and length 11, offset 9 gives first 8 and
  // count 3.
  const std::int64_t first = offset / size * size;
  const std::int64_t count = std::min(size, length_ - first);
  // Marked empty until the read succeeds; if it throws, later lookups skip the half-filled block.
  b.first = -1;
  b.bytes.resize(static_cast<std::size_t>(count));
  stream_.SetPosition(first);
  stream_.ReadBuffer(b.bytes.data(), count);
  b.first = first;
  last_used_ = victim;
  return b.bytes[static_cast<std::size_t>(offset - first)];
}

}  // namespace rx::engine
