// The step road's sources over streams.  See StepSources.h.
#include "RegularExpression/engine/StepSources.h"

#include <algorithm>

#include "classlib/Exceptions.h"

namespace rx::engine {

// Serves single characters by 1-based position out of blocks: GetCharacter looks in both cached
// blocks and on a miss refills one through ReadFully, which repeats Read because one call may
// deliver less than asked.
std::int64_t ReadFully(classlib::TStream& stream, void* buffer, std::int64_t count) {
  auto* at = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t n = stream.Read(at + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// The block size is at least 1, since GetCharacter divides by it.
BlockSource::BlockSource(classlib::TStream& stream, std::int64_t length, std::size_t block_size)
    : stream_(stream), length_(length), block_size_(std::max<std::size_t>(block_size, 1)) {}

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
  // Rounds down to a block boundary: size 4096 and offset 5000 give first 4096.
  const std::int64_t first = offset / size * size;
  const std::int64_t count = std::min(size, length_ - first);
  // Marked empty until the read succeeds, so an exception leaves no block that a later lookup
  // would match.
  b.first = -1;
  b.bytes.resize(static_cast<std::size_t>(count));
  stream_.SetPosition(first);
  const std::int64_t got = ReadFully(stream_, b.bytes.data(), count);
  if (offset - first >= got) throw classlib::EReadError("Stream read error");
  // Bytes past a short read then miss the lookup and are read again.
  b.bytes.resize(static_cast<std::size_t>(got));
  b.first = first;
  last_used_ = victim;
  return b.bytes[static_cast<std::size_t>(offset - first)];
}

}  // namespace rx::engine
