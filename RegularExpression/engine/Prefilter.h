// Prefilter: the skip loops that jump over bytes where nothing can happen.
//
// ByteFinder finds the first byte of a fixed set in a range, choosing the
// cheapest method for the set when it is made:
//   one byte            memchr
//   two or three bytes  vector compares, 64 bytes a round (AVX2, else SSE2)
//   all but one to three bytes
//                       the same compares, inverted ("first byte that is
//                       not a, b or c": the run of a self-looping state)
//   one range of bytes  a subtraction and an unsigned minimum per 32 bytes
//                       (AVX2; «[A-Z]»)
//   any other set       two nibble lookups per 32 bytes (pshufb, AVX2), or a
//                       table loop where AVX2 is missing
// Every method reads only inside [p, end).
//
// StartFinder skips start positions that cannot match.  A plan whose items
// begin with classes C0 … Ck−1 (fixed offsets) needs byte p + j in Cj for a
// match at p; the finder picks the j whose set is rarest in typical data
// (an estimate by byte frequency) and searches for it, so the rare byte of
// «Sherlock» or «zqj» is found by memchr at memory speed.  When the items
// begin with a star, the set is every byte that can be the first one
// consumed, at offset 0.  A finder whose set holds every byte is useless
// and says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/Program.h"

namespace rx::engine {

/// Finds the first member of a byte set in a range.
class ByteFinder {
 public:
  /// A finder for the members of `set`.
  explicit ByteFinder(const ByteSet& set = ByteSet());
  /// The first position in [p, end) whose byte is a member, or `end`.
  const std::uint8_t* Find(const std::uint8_t* p, const std::uint8_t* end) const;
  /// Number of members.
  int Count() const { return count_; }

 private:
  enum class Mode : std::uint8_t { kNone, kAll, kOne, kEq, kNotEq, kRange, kTable };
  Mode mode_ = Mode::kNone;
  int count_ = 0;
  int small_count_ = 0;  // bytes compared in kEq and kNotEq
  std::uint8_t small_[3] = {0, 0, 0};
  alignas(16) std::uint8_t low_[16] = {};  // nibble tables of the set (kTable)
  alignas(16) std::uint8_t high_[16] = {};
  ByteSet set_;
};

/// Where the next match can start, judged by one item's byte.
class StartFinder {
 public:
  /// A finder for `prog` (not start-anchored, a chain).
  explicit StartFinder(const Program& prog);
  StartFinder() = default;
  /// False when every byte passes: the finder would skip nothing.
  bool Useful() const { return useful_; }
  /// The lowest position q in [p, end) that can still start a match as far
  /// as the bytes before `end` tell: byte q + offset is a member, or
  /// q + offset is at or past `end` (the bytes there are not known yet).
  const std::uint8_t* Next(const std::uint8_t* p, const std::uint8_t* end) const;
  /// The item offset whose byte is searched.
  std::size_t Offset() const { return offset_; }

 private:
  bool useful_ = false;
  std::size_t offset_ = 0;
  ByteFinder finder_;
};

}  // namespace rx::engine
