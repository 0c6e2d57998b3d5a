// The streams the tool hands to SearchStream.
//
// FileStream reads an open regular file with pread(2): the file is opened
// once per input (by the worker that searches it) and read straight into
// the component's block, with no second open and no stream buffer between.
//
// ForwardStream reads any other descriptor (a pipe, a FIFO, a terminal, a
// device, a file whose size cannot be trusted) with read(2), forward only:
// CanSeek answers false, so the component reads it from where it stands,
// block by block, until Read returns 0, in constant memory.  Each Read is
// one read(2), so bytes are searched as they arrive and the answer is known
// as soon as they decide it.  While it waits for data it looks at the
// Ctrl-C flag ten times a second, so a search on a worker thread (which
// does not take the signal) still stops.
//
// Spool keeps what a forward-only input delivered in an unlinked temporary
// file, for the features that must read bytes again (the line of a match
// with -n); SpoolingStream is the forward-only stream that fills it as the
// component reads.  Memory stays bounded: the bytes go to the file system.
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
#include <functional>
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

/// A read-only stream over an open regular file that serves reads from a
/// window of the file held in memory (refilled with pread(2) when a read
/// falls outside it), for searches that start again and again a little
/// further on (--all): each start reads a small block, which costs a copy,
/// not a system call.  Reads of a window or more go to the file directly.
class WindowedFileStream : public classlib::TStream {
 public:
  /// A stream over `fd` (borrowed), `size` bytes long.
  WindowedFileStream(int fd, std::int64_t size);
  ~WindowedFileStream() override;
  WindowedFileStream(const WindowedFileStream&) = delete;
  WindowedFileStream& operator=(const WindowedFileStream&) = delete;

  /// Reads up to `count` bytes (fewer only at the end); throws EReadError.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  std::int64_t GetSize() override { return size_; }
  void SetSize(std::int64_t size) override;

 private:
  static constexpr std::int64_t kWindow = std::int64_t{1} << 20;
  int fd_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  char* window_;                  // kWindow bytes, page-aligned
  std::int64_t window_from_ = 0;  // the file offset of window_[0]
  std::int64_t window_size_ = 0;  // bytes held
};

/// A forward-only stream over a borrowed descriptor, read with read(2).
class ForwardStream : public classlib::TStream {
 public:
  /// A stream over `fd` (borrowed: it must stay open while the stream lives).
  explicit ForwardStream(int fd) : fd_(fd) {}
  /// One read(2) of up to `count` bytes (0 at the end).  Throws EReadError
  /// with the C library's words on a read error, and Interrupted once
  /// Ctrl-C has set the interrupt flag.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  /// Never called by readers (CanSeek is false); throws EStreamError.
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  /// Never called by readers; throws EStreamError.
  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;
  bool CanSeek() const override { return false; }
  /// Calls `idle` whenever a Read is about to wait for data.
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }

 private:
  int fd_;
  std::function<void()> idle_;
};

/// An unlinked temporary file that bytes are appended to and read back from.
class Spool {
 public:
  /// Creates the file in $TMPDIR (or /tmp) and unlinks it at once, so that
  /// it goes away with the process whatever happens.  Throws Error
  /// "cannot create a temporary file in DIR: reason".
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  /// Appends `count` bytes; throws EWriteError with the C library's words
  /// (a full disk, say).
  void Append(const void* bytes, std::int64_t count);
  /// The bytes appended so far.
  std::int64_t Size() const { return size_; }
  /// Reads up to `count` bytes from `offset` (below Size()); returns how
  /// many.  The last MiB or more are served from memory, which is where a
  /// search that starts again just behind the bytes read finds them.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count);
  /// The file's descriptor, for a FileStream over the first Size() bytes.
  int Fd() const { return fd_; }
  /// Says that the bytes before `offset` will not be read again: the file
  /// system may free them (a hole is punched where it can), so that a long
  /// listing does not hold the whole input on disk.  Reading them gives
  /// zeros afterwards.
  void Release(std::int64_t offset);

 private:
  static constexpr std::size_t kTailHalf = std::size_t{1} << 20;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t released_ = 0;
  bool can_release_ = true;
  // The last bytes appended, between one and two halves once there are
  // that many: when full, the older half goes.
  std::vector<char> tail_;
  std::int64_t tail_from_ = 0;  // the offset of tail_[0]
};

/// A forward-only view of a spooled input from a given offset: the bytes
/// the spool holds are read from it, those after from the live input,
/// which are appended to the spool as they pass.  Several views over one
/// spool read one live input, each from where the last left the spool.
class ReplayStream : public classlib::TStream {
 public:
  /// A view from 0-based `offset` of the input that `live` (borrowed,
  /// forward-only, standing at spool.Size()) continues; `consumed`, when
  /// not null, receives the spool's size after every read (the bar).
  ReplayStream(Spool& spool, classlib::TStream& live, std::int64_t offset,
               std::atomic<std::int64_t>* consumed)
      : spool_(spool), live_(live), position_(offset), consumed_(consumed) {}
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;
  bool CanSeek() const override { return false; }

 private:
  Spool& spool_;
  classlib::TStream& live_;
  std::int64_t position_;
  std::atomic<std::int64_t>* consumed_;
};

/// A forward-only stream that reads another and appends every byte it
/// passes on to a spool.
class SpoolingStream : public classlib::TStream {
 public:
  /// Reads `inner` (borrowed, forward-only) into `spool` (borrowed).
  SpoolingStream(classlib::TStream& inner, Spool& spool) : inner_(inner), spool_(spool) {}
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;
  bool CanSeek() const override { return false; }

 private:
  classlib::TStream& inner_;
  Spool& spool_;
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
  bool CanSeek() const override { return inner_.CanSeek(); }

  /// The line and column of 1-based `position`, which must lie within the
  /// bytes read so far (with count_lines).  Reads `again` (seekable, the
  /// same bytes as the inner stream from offset 0: the inner stream itself
  /// when it can seek, a spool of it otherwise) from the nearest
  /// checkpoint before it.
  LineColumn LineAndColumn(std::int64_t position, classlib::TStream& again);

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
