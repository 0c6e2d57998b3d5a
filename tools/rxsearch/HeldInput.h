// HeldInput: the bytes of an input that cannot be streamed from its file (a
// pipe, a terminal, a FIFO or a device), read once into memory, and a
// read-only stream over them for SearchStream.
//
// The bytes go into chunks of a fixed size that are filled in place and
// never moved: reading costs one copy of the data and holds the data plus
// less than one chunk.  A single growing string would be copied and
// zero-filled each time it doubled, and hold up to twice the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "classlib/Streams.h"

namespace rxsearch {

/// Bytes read from a file descriptor, held in chunks.
class HeldBytes {
 public:
  /// Reads `fd` to its end.  Returns 0, or the errno of a failed read; a
  /// read cut short by Ctrl-C ends quietly (the caller asks
  /// InterruptRequested).
  int ReadAll(int fd);
  /// Number of bytes held.
  std::int64_t Size() const { return size_; }

  /// A read-only stream over held bytes (borrowed; they must outlive it).
  /// Writes and size changes raise EWriteError.
  class Stream : public classlib::TStream {
   public:
    explicit Stream(const HeldBytes& bytes) : bytes_(bytes) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
    std::int64_t GetSize() override { return bytes_.size_; }
    void SetSize(std::int64_t size) override;

   private:
    const HeldBytes& bytes_;
    std::int64_t position_ = 0;
  };

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  // Chunks start on a page boundary, where the kernel copies into fastest.
  static constexpr std::size_t kAlignment = 4096;
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  std::vector<std::unique_ptr<char[], AlignedDelete>> chunks_;  // all full but the last
  std::int64_t size_ = 0;
};

}  // namespace rxsearch
