// The inputs of a search.  See Input.h.
#include "RegularExpression/engine/Input.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "classlib/Exceptions.h"

namespace rx::engine {

// Hands out a text as windows that begin at the position asked for. MemoryInput just slices its
// string, so its positions may come in any order. The buffered inputs move the unjudged tail up
// against the block area and let Fill append new bytes behind it. delivered_ counts what Fill has
// returned, and seekable streams and sources work out their next read place from it, so the
// windows and Drain share one forward course. Held can step back, but only to bytes still in the
// buffer.
MemoryInput::MemoryInput(std::string_view text, std::size_t piece)
    : data_(reinterpret_cast<const std::uint8_t*>(text.data())),
      size_(text.size()),
      piece_(std::max<std::size_t>(piece, 1)),
      source_(text) {}

Window MemoryInput::From(std::int64_t position) {
  assert(position >= 1 && static_cast<std::size_t>(position - 1) <= size_);
  const auto offset = static_cast<std::size_t>(position - 1);
  // With 10 bytes and pieces of 4, position 9 gives offset 8 and a last window of 2 bytes.
  // Position 11, one past the end, gives an empty last window.
  const std::size_t n = std::min(piece_, size_ - offset);
  return {data_ + offset, n, position, offset + n == size_, offset};
}

BufferedInput::BufferedInput(std::uint8_t* buffer, std::size_t carry, std::size_t block)
    : buffer_(buffer),
      carry_(carry),
      block_(std::max<std::size_t>(block, 1)),
      fill_(std::min(block_, kFirstFill)) {
  // The first window is empty at position 1, so From(1) has nothing to carry and goes straight to
  // Fill.
  window_.data = buffer_ + carry_;
}

Window BufferedInput::From(std::int64_t position, std::int64_t keep_from) {
  const std::int64_t end = window_.first + static_cast<std::int64_t>(window_.size);
  assert(position >= window_.first && position <= end);
  const auto keep = static_cast<std::size_t>(end - position);
  const std::uint8_t* const rest = window_.data + (position - window_.first);
  // For a window of 50 bytes at 101 with 10 held, position 141 leaves 10 bytes to keep and 50
  // before them.
  const std::size_t before = window_.held + static_cast<std::size_t>(position - window_.first);
  if (window_.last || keep > carry_) {
    // Nothing follows, or too much is left to carry: the rest of the
    // window, which still holds more than the scan may leave unjudged.
    window_ = {rest, keep, position, window_.last, before};
    return window_;
  }
  // The bytes kept ahead of the position, when they fit.
  std::size_t ahead = 0;
  if (keep_from < position) {
    ahead = std::min(before, static_cast<std::size_t>(position - keep_from));
    // Bytes ahead are kept whole or dropped whole; the unjudged tail has priority for the carry
    // space.
    if (ahead + keep > carry_) ahead = 0;
  }
  // The tail must end exactly where the block begins, so that old and new bytes are contiguous:
  // with a carry of 4096 and 10 kept bytes it starts at 4086.
  std::uint8_t* const to = buffer_ + carry_ - keep;
  if (ahead + keep != 0) std::memmove(to - ahead, rest - ahead, ahead + keep);
  bool at_end = false;
  // Fill runs before delivered_ grows, because its overrides take Delivered() as the count of
  // bytes before this block.
  const std::size_t n = Fill(buffer_ + carry_, fill_, at_end);
  fill_ = std::min(block_, 2 * fill_);
  delivered_ += static_cast<std::int64_t>(n);
  window_ = {to, keep + n, position, at_end || n == 0, ahead};
  return window_;
}

Window BufferedInput::Held(std::int64_t position) {
  const std::int64_t end = window_.first + static_cast<std::int64_t>(window_.size);
  const std::int64_t held_first = window_.first - static_cast<std::int64_t>(window_.held);
  if (position < held_first || position > end) return {nullptr, 0, 0, false, 0};
  const auto back = static_cast<std::size_t>(position - held_first);
  // Stepping back only widens the window; its end stays put, so a later From still continues at
  // the right byte.
  window_ = {window_.data - window_.held + back, static_cast<std::size_t>(end - position), position,
             window_.last, back};
  return window_;
}

void BufferedInput::Drain() {
  bool at_end = window_.last;
  while (!at_end) {
    const std::size_t n = Fill(buffer_ + carry_, block_, at_end);
    delivered_ += static_cast<std::int64_t>(n);
    if (n == 0) at_end = true;
  }
  // Every Fill above wrote over the same block, so no earlier byte can be offered as held.
  window_ = {buffer_ + carry_, 0, delivered_ + 1, true, 0};
}

StreamInput::StreamInput(classlib::TStream& stream, std::int64_t length, std::uint8_t* buffer,
                         std::size_t carry, std::size_t block, std::int64_t base)
    : BufferedInput(buffer, carry, block),
      stream_(stream),
      length_(length),
      base_(base),
      block_(block) {}

std::size_t StreamInput::Fill(std::uint8_t* to, std::size_t max, bool& at_end) {
  if (length_ < 0) {  // forward-only: whatever one Read delivers
    const std::int64_t n = stream_.Read(to, static_cast<std::int64_t>(max));
    if (n <= 0) at_end = true;
    return n <= 0 ? 0 : static_cast<std::size_t>(n);
  }
  const std::int64_t remaining = length_ - Delivered();
  const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(max), remaining);
  if (count <= 0) {
    at_end = true;
    return 0;
  }
  // The position is set anew for every block: a progress handler may have
  // moved the stream since the last one.
  stream_.SetPosition(base_ + Delivered());
  const std::int64_t got = ReadFully(stream_, to, count);
  if (got < count) short_ = true;
  at_end = short_ || got == remaining;
  return static_cast<std::size_t>(got);
}

bool StreamInput::ReadBefore(std::int64_t end, std::uint8_t* to, std::size_t count) {
  const auto n = static_cast<std::int64_t>(count);
  // The bytes wanted are end - n to end - 1, so n may not exceed end - 1.
  if (length_ < 0 || end < 1 || end > length_ + 1 || n > end - 1) return false;
  if (n == 0) return true;
  // Fill sets the position anew before each block, so the windows do not
  // mind where this leaves it.
  stream_.SetPosition(base_ + end - 1 - n);
  return ReadFully(stream_, to, n) == n;
}

std::int64_t StreamInput::Length() {
  if (length_ >= 0) return length_;
  Drain();
  return Delivered();
}

std::int64_t StreamInput::End() {
  // A short stream shows up here, not in Fill, so a match found earlier is still returned.
  if (short_) throw classlib::EReadError("Stream read error");
  return Delivered();
}

TSource& StreamInput::AsSource() {
  if (!source_) {
    if (length_ >= 0) {
      source_ = std::make_unique<BlockSource>(stream_, length_, block_);
    } else {
      std::string bytes;
      std::string chunk(block_, '\0');
      for (std::int64_t n; (n = stream_.Read(chunk.data(), static_cast<std::int64_t>(block_))) > 0;)
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
      held_ = std::move(bytes);
      source_ = std::make_unique<ByteSource>(held_);
    }
  }
  return *source_;
}

std::size_t SourceInput::Fill(std::uint8_t* to, std::size_t max, bool& at_end) {
  std::size_t n = 0;
  for (std::int64_t index = base_ + Delivered() + 1; n < max; ++index) {
    if (index > source_.GetLength()) {
      at_end = true;
      break;
    }
    to[n++] = source_.GetCharacter(index);
  }
  // When max is reached first, at_end stays unset; the next Fill then returns 0 and sets it.
  return n;
}

}  // namespace rx::engine
