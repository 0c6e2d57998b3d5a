// StepSources: the character sources that the step-by-step road reads when
// the plan holds a token list that is not a chain (StepByStep.h).
//
// ByteSource serves a byte range in memory.  BlockSource serves a seekable
// stream, which the matcher reads at arbitrary positions: it keeps the two
// blocks last used, so attempts that run along the text cost one read per
// block instead of a seek and a read per byte.  It sets the stream's
// position before every block it reads and reads until the block is full
// or the stream ends, so a short read is no error; only a character that
// the stream cannot deliver raises the stream read error, as reading it
// byte by byte would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "RegularExpression/Sources.h"
#include "classlib/Streams.h"

namespace rx::engine {

/// A source over a byte range (borrowed).
class ByteSource final : public TSource {
 public:
  explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}
  unsigned char GetCharacter(std::int64_t index) override {
    return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(index - 1)]);
  }
  std::int64_t GetLength() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
};

/// A source over the first `length` bytes of a seekable stream, read in
/// blocks.
class BlockSource final : public TSource {
 public:
  BlockSource(classlib::TStream& stream, std::int64_t length, std::size_t block_size);
  unsigned char GetCharacter(std::int64_t index) override;
  std::int64_t GetLength() override { return length_; }

 private:
  struct Block {
    std::int64_t first = -1;  // 0-based offset of the block, -1 when empty
    std::vector<unsigned char> bytes;
  };
  classlib::TStream& stream_;
  std::int64_t length_;
  std::size_t block_size_;
  Block blocks_[2];
  int last_used_ = 0;
};

/// Reads into [buffer, buffer + count) from the stream's current position
/// until that is full or Read returns 0; returns the bytes read.
std::int64_t ReadFully(classlib::TStream& stream, void* buffer, std::int64_t count);

}  // namespace rx::engine
