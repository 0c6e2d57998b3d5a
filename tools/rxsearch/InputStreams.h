// The streams the tool hands to SearchStream.
//
// FileStream reads an open regular file with pread(2): the file is opened
// once per input (by the worker that searches it) and read straight into
// the component's block, with no second open and no stream buffer between.
//
// WatchedStream wraps another stream and watches the blocks the component
// reads through it; it exists only while something needs watching, so a
// plain search pays nothing:
// - for the progress bar it stores the bytes consumed so far (one relaxed
//   atomic store per block) and, once Ctrl-C has set the interrupt flag,
//   throws Interrupted from its next Read, so a search stops within one
//   block;
// - for -n it counts the newlines of each block as it passes (a word at a
//   time) and keeps a few checkpoints (offset, newlines before it, start of
//   its line): the last block's, and up to kCheckpoints spread over the
//   input, thinned by half whenever they fill.  LineAndColumn then reads
//   only from the nearest checkpoint to the match again: at most one block
//   when the match lies in the last block read, which is where it usually
//   is.  Memory stays constant whatever the input's length.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "classlib/Streams.h"

namespace rxsearch {

/// Thrown by WatchedStream::Read once Ctrl-C has been pressed.
struct Interrupted {};

/// A read-only stream over an open regular file, read with pread(2).
class FileStream : public classlib::TStream {
 public:
  /// A stream over `fd` (borrowed: it must stay open while the stream
  /// lives), `size` bytes long.
  FileStream(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  /// Reads up to `count` bytes; throws EReadError "NAME-less" on a read error.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  std::int64_t GetSize() override { return size_; }
  void SetSize(std::int64_t size) override;

 private:
  int fd_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

/// A line and a column, both 1-based; the column counts bytes.
struct LineColumn {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

/// The line and column of the byte at 0-based `offset` of `text`.
LineColumn LineColumnInText(std::string_view text, std::int64_t offset);

/// A stream that passes reads through to another and watches them.
class WatchedStream : public classlib::TStream {
 public:
  /// Watches reads from `inner` (borrowed).  `consumed`, when not null,
  /// receives the end of the last block read; `count_lines` keeps what
  /// LineAndColumn needs.
  WatchedStream(classlib::TStream& inner, std::atomic<std::int64_t>* consumed, bool count_lines)
      : inner_(inner), consumed_(consumed), count_lines_(count_lines) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  std::int64_t GetSize() override { return inner_.GetSize(); }
  void SetSize(std::int64_t size) override;

  /// The line and column of 1-based `position`, which must lie within the
  /// bytes read so far (with count_lines).  Reads the inner stream again
  /// from the nearest checkpoint before it.
  LineColumn LineAndColumn(std::int64_t position);

 private:
  struct Checkpoint {
    std::int64_t offset = 0;      // a block's first byte
    std::int64_t newlines = 0;    // newlines before it
    std::int64_t line_start = 0;  // the offset just after the last of them, or 0
  };
  static constexpr std::size_t kCheckpoints = 64;

  void Watch(const char* bytes, std::int64_t count);

  classlib::TStream& inner_;
  std::atomic<std::int64_t>* consumed_;
  bool count_lines_;
  std::int64_t position_ = 0;
  // Lines: the state after the bytes read so far, in order from offset 0.
  std::int64_t watched_ = 0;  // bytes counted (reads are in order; a re-read is not counted)
  std::int64_t newlines_ = 0;
  std::int64_t line_start_ = 0;
  Checkpoint last_;
  std::vector<Checkpoint> spread_;
  std::int64_t blocks_ = 0;
  std::int64_t stride_ = 1;  // every stride-th block leaves a checkpoint in spread_
};

/// Number of '\n' bytes in [bytes, bytes + count).
std::int64_t CountNewlines(const char* bytes, std::size_t count);

}  // namespace rxsearch
