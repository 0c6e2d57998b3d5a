// LiteralMatcher: does a literal of byte sets match at a place?
//
// The check the literal finders run on every candidate.  A set of one
// byte, or of two bytes that differ in one bit (a letter in both cases),
// is a test (x | bit) == value; when every set of the literal is such a
// set — an exact literal, or one ignoring ASCII case — the literal is
// checked eight bytes at a time with one or and one compare of 64-bit
// words.  Other literals are checked one set membership (a bit test) per
// byte.  Either way the check stops at the first byte that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/Program.h"

namespace rx::engine {

/// Checks a literal of byte sets at a given place.
class LiteralMatcher {
 public:
  /// A matcher for `literal` (any sets; an empty set never matches).
  explicit LiteralMatcher(std::vector<TSetOfChar> literal = {});
  /// True when byte q[i] is a member of set i for every i < Size().
  bool Matches(const std::uint8_t* q) const {
    // Inline for the short exact or case-folded literals of most patterns:
    // a false candidate of the pair search then costs no call.
    if (masked_ && sets_.size() < 8) {
      for (std::size_t i = 0; i < sets_.size(); ++i)
        if ((q[i] | or_bits_[i]) != values_[i]) return false;
      return true;
    }
    return MatchesLong(q);
  }
  /// Bytes in the literal.
  std::size_t Size() const { return sets_.size(); }
  /// The sets.
  const std::vector<TSetOfChar>& Sets() const { return sets_; }
  /// True when every set is one byte or one byte with one bit free.
  bool Masked() const { return masked_; }

 private:
  bool MatchesLong(const std::uint8_t* q) const;

  std::vector<TSetOfChar> sets_;
  bool masked_ = false;
  std::vector<std::uint8_t> or_bits_;  // when masked_: (q[i] | or_bits_[i]) == values_[i]
  std::vector<std::uint8_t> values_;
};

}  // namespace rx::engine
