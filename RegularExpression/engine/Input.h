// Input: the text of one search, handed to a strategy window by window.
//
// One model for every kind of text.  A strategy asks for the bytes from a
// position on (From) and gets a window of contiguous bytes; it asks again
// from the first byte it has not judged, which may lie inside the window
// (the unjudged tail), and the next window begins with that tail followed
// by new bytes.  So a scan that stops in front of bytes it cannot judge yet
// loses nothing at a window's end: no state, no skip.
//
//   MemoryInput    a string: windows are views into it; Whole gives all of
//                  it for the strategies that read backwards.
//   StreamInput    a stream, seekable with a known length (the position is
//                  set before every block read, and Read is called until
//                  the block is full; ReadBefore reads any bytes again,
//                  for the strategies that look from the end), or
//                  forward-only (read from where it stands, each Read that
//                  delivers bytes is a window, never positioned or asked
//                  its size).  Constant memory.
//   SourceInput    a source of the application's own: each character read
//                  once, in increasing order, GetLength asked before each.
//
// The last two read into the cache's block buffer: the carried tail (at
// most `carry` bytes) ahead of the block.  The first block read is of at
// most kFirstFill bytes and each next one twice the last, up to the block
// size: a match near the start costs a few hundred bytes of reading (a
// listing searches again from every match), not a whole block.
//
// A stream that ends before the length it announced raises the stream read
// error only when the search needs to know what follows the last byte it
// delivered (End), as reading that byte would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "RegularExpression/Sources.h"
#include "RegularExpression/engine/StepSources.h"
#include "classlib/Streams.h"

namespace rx::engine {

/// Contiguous bytes of the text.
struct Window {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::int64_t first = 1;  ///< 1-based position of data[0]
  bool last = false;       ///< no byte of the text follows the window
  std::size_t held = 0;    ///< bytes before data[0] still in memory (data[-held] …)
};

class Input {
 public:
  virtual ~Input() = default;
  /// The bytes from 1-based `position` on.  `position` never decreases and
  /// lies within the window given last or just past it; the window holds
  /// at least one byte not given before unless it is the last.
  virtual Window From(std::int64_t position) = 0;
  /// The same, keeping the bytes from `keep_from` (≤ position) on in
  /// memory too when they fit in the carried tail (Window::held says how
  /// many are).
  virtual Window From(std::int64_t position, std::int64_t keep_from) {
    (void)keep_from;
    return From(position);
  }
  /// The bytes from `position` on that are still in memory, as a window
  /// that From may continue; an empty window with `first` 0 when they are
  /// gone.  `position` lies at or before the end of the last window.
  virtual Window Held(std::int64_t position) = 0;
  /// The whole text in memory, when it is there; null otherwise.
  virtual const std::uint8_t* Whole() const { return nullptr; }
  /// Whether ReadBefore can read this text (before anything is asked of
  /// it, even its length).
  virtual bool CanReadBefore() const { return false; }
  /// For a text of known length that can be read anywhere again (a
  /// seekable stream): reads the `count` bytes just before 1-based
  /// position `end` (≤ Length() + 1) into `to`, leaving the windows alone.
  /// False when the text cannot be read so, or delivered fewer bytes.
  virtual bool ReadBefore(std::int64_t end, std::uint8_t* to, std::size_t count) {
    (void)end;
    (void)to;
    (void)count;
    return false;
  }
  /// The number of start positions: the length announced, or, for a text
  /// of unknown length, the bytes counted to its end (reading the rest).
  virtual std::int64_t Length() = 0;
  /// Once the last window has been given: the position of its last byte.
  /// The stream read error when the text ended before its announced length.
  virtual std::int64_t End() = 0;
  /// The text as a character source, for the step-by-step road.
  virtual TSource& AsSource() = 0;
};

/// A text in memory, given in windows of at most `piece` bytes.
class MemoryInput final : public Input {
 public:
  MemoryInput(std::string_view text, std::size_t piece);
  Window From(std::int64_t position) override;
  Window Held(std::int64_t position) override { return From(position); }
  const std::uint8_t* Whole() const override { return data_; }
  std::int64_t Length() override { return static_cast<std::int64_t>(size_); }
  std::int64_t End() override { return static_cast<std::int64_t>(size_); }
  TSource& AsSource() override { return source_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  ByteSource source_;
};

/// A text read into a buffer block by block, with the unjudged tail
/// carried into the next block.
class BufferedInput : public Input {
 public:
  Window From(std::int64_t position) override { return From(position, position); }
  Window From(std::int64_t position, std::int64_t keep_from) override;
  Window Held(std::int64_t position) override;

 protected:
  /// `buffer` holds `carry` bytes (a multiple of 4096) and then `block`.
  BufferedInput(std::uint8_t* buffer, std::size_t carry, std::size_t block);
  /// Reads up to `max` further bytes to `to` and returns how many; sets
  /// `at_end` when no byte follows them.
  virtual std::size_t Fill(std::uint8_t* to, std::size_t max, bool& at_end) = 0;
  /// Bytes delivered so far.
  std::int64_t Delivered() const { return delivered_; }
  /// Reads the rest of the text, keeping none of it.
  void Drain();

 private:
  static constexpr std::size_t kFirstFill = 256;
  std::uint8_t* buffer_;
  std::size_t carry_, block_;
  std::size_t fill_;  // bytes the next Fill may read
  Window window_;
  std::int64_t delivered_ = 0;
};

/// A stream: seekable, of `length` bytes after its first `base`; or
/// forward-only (`length` < 0), from where it stands to its end.
class StreamInput final : public BufferedInput {
 public:
  StreamInput(classlib::TStream& stream, std::int64_t length, std::uint8_t* buffer,
              std::size_t carry, std::size_t block, std::int64_t base = 0);
  std::int64_t Length() override;
  std::int64_t End() override;
  TSource& AsSource() override;
  bool CanReadBefore() const override { return length_ >= 0; }
  bool ReadBefore(std::int64_t end, std::uint8_t* to, std::size_t count) override;

 private:
  std::size_t Fill(std::uint8_t* to, std::size_t max, bool& at_end) override;
  classlib::TStream& stream_;
  std::int64_t length_;  // < 0: forward-only, not known
  std::int64_t base_;    // bytes of the stream before the text
  std::size_t block_;
  bool short_ = false;  // the stream ended before `length_`
  std::unique_ptr<TSource> source_;
  std::string held_;  // a forward-only stream read whole for the step road
};

/// A source of the application's own, read in order, its first `base`
/// characters left out.
class SourceInput final : public BufferedInput {
 public:
  SourceInput(TSource& source, std::uint8_t* buffer, std::size_t carry, std::size_t block,
              std::int64_t base = 0)
      : BufferedInput(buffer, carry, block), source_(source), base_(base) {}
  std::int64_t Length() override { return source_.GetLength() - base_; }
  std::int64_t End() override { return Delivered(); }
  TSource& AsSource() override { return source_; }

 private:
  std::size_t Fill(std::uint8_t* to, std::size_t max, bool& at_end) override;
  TSource& source_;
  std::int64_t base_;
};

}  // namespace rx::engine
