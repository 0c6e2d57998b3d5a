// The candidate check of the literal finders.  See the header.
#include "RegularExpression/engine/LiteralMatcher.h"

#include <array>

#include <bit>
#include <cstring>
#include <utility>

namespace rx::engine {

LiteralMatcher::LiteralMatcher(std::vector<TSetOfChar> literal) : sets_(std::move(literal)) {
  masked_ = true;
  or_bits_.reserve(sets_.size());
  values_.reserve(sets_.size());
  for (const TSetOfChar& set : sets_) {
    // The first two members, and whether there are more (no allocation: a
    // long literal has a set a byte).
    std::array<std::uint8_t, 2> members{};
    std::size_t count = 0;
    for (int w = 0; w < 4 && count <= 2; ++w)
      for (std::uint64_t bits = set.Word(w); bits != 0 && count <= 2; bits &= bits - 1) {
        if (count < 2) members[count] = static_cast<std::uint8_t>(64 * w + std::countr_zero(bits));
        ++count;
      }
    if (count == 1) {
      or_bits_.push_back(0);
      values_.push_back(members[0]);
    } else if (count == 2 && std::has_single_bit(static_cast<unsigned>(members[0] ^ members[1]))) {
      or_bits_.push_back(static_cast<std::uint8_t>(members[0] ^ members[1]));
      values_.push_back(members[1]);  // the member with the free bit set
    } else {
      masked_ = false;
      break;
    }
  }
  if (!masked_) {
    or_bits_.clear();
    values_.clear();
  }
}

bool LiteralMatcher::MatchesLong(const std::uint8_t* q) const {
  const std::size_t m = sets_.size();
  if (!masked_) {
    for (std::size_t i = 0; i < m; ++i)
      if (!sets_[i].Contains(q[i])) return false;
    return true;
  }
  std::size_t i = 0;
  for (; m - i >= 8; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t o = 0;
    std::uint64_t v = 0;
    std::memcpy(&x, q + i, 8);
    std::memcpy(&o, or_bits_.data() + i, 8);
    std::memcpy(&v, values_.data() + i, 8);
    if ((x | o) != v) return false;
  }
  for (; i < m; ++i)
    if ((q[i] | or_bits_[i]) != values_[i]) return false;
  return true;
}

}  // namespace rx::engine
