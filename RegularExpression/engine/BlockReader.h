// BlockReader: a stream's bytes in large sequential blocks, and a
// character source over a stream or a byte range for the step-by-step
// matcher.
//
// BlockReader positions the stream at 0 once and then reads block after
// block with ReadBuffer, so a read error (a short stream, a failing device)
// reaches the caller as the stream raised it.  It holds one block, however
// long the stream.  Afterwards the stream stands just past the last byte
// read: the end of the block in which the search ended.  The block starts
// on a page boundary: the kernel copies a file's cached pages into an
// aligned buffer several times faster than into one that is not (measured
// at 7 GB/s against 1.5–2 GB/s for 1 MiB reads here).
//
// BlockSource serves the step-by-step matcher, which reads at arbitrary
// positions: it keeps the two blocks last used, so attempts that run along
// the text cost one read per block instead of a seek and a read per byte.
// ByteSource serves a byte range in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "RegularExpression/Sources.h"
#include "classlib/Streams.h"

namespace rx::engine {

class BlockReader {
 public:
  /// A reader of the first `length` bytes of `stream`, `block_size` at a time.
  BlockReader(classlib::TStream& stream, std::int64_t length, std::size_t block_size);
  /// Reads the next block; an empty range after the last.
  std::string_view Next();

 private:
  static constexpr std::size_t kAlignment = 4096;
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };

  classlib::TStream& stream_;
  std::int64_t length_;
  std::int64_t offset_ = 0;
  std::size_t size_;
  std::unique_ptr<char[], AlignedDelete> buffer_;
};

/// A source over a byte range (borrowed).
class ByteSource : public TSource {
 public:
  explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}
  unsigned char GetCharacter(std::int64_t index) override {
    return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(index - 1)]);
  }
  std::int64_t GetLength() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
};

/// A source over the first `length` bytes of a stream, read in blocks.
class BlockSource : public TSource {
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

}  // namespace rx::engine
