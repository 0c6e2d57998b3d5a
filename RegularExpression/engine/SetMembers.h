// SetMembers: the members of a byte set, listed in increasing order on the
// stack.
//
// The finders and matchers look at the members of their sets once, when
// they are made (is it one byte, a pair differing in one bit, a range?).
// TSetOfChar::Members answers with a vector, an allocation per set: a
// plan of a few items made dozens of them.  This list lives where it is
// declared; only the entries up to the count are written (the set's words
// are read bit by bit), so making it costs a store a member.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "RegularExpression/Tokens.h"

namespace rx::engine {

class SetMembers {
 public:
  /// The members of `set`.
  explicit SetMembers(const TSetOfChar& set) {
    for (int w = 0; w < 4; ++w)
      for (std::uint64_t bits = set.Word(w); bits != 0; bits &= bits - 1)
        bytes_[size_++] = static_cast<std::uint8_t>(64 * w + std::countr_zero(bits));
  }
  SetMembers(const SetMembers&) = delete;
  SetMembers& operator=(const SetMembers&) = delete;
  /// How many members.
  std::size_t size() const { return size_; }
  /// True when there are none.
  bool empty() const { return size_ == 0; }
  /// The `i`-th lowest member (i < size()).
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  /// The lowest and the highest member (not empty()).
  std::uint8_t front() const { return bytes_[0]; }
  std::uint8_t back() const { return bytes_[size_ - 1]; }
  /// The members, lowest first.
  const std::uint8_t* begin() const { return bytes_; }
  const std::uint8_t* end() const { return bytes_ + size_; }

 private:
  std::uint8_t bytes_[256];  // the first size_ are the members (no zeroing: unread past them)
  std::size_t size_ = 0;
};

}  // namespace rx::engine
