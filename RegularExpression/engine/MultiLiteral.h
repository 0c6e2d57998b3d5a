// MultiLiteral: several short literals of byte sets searched at once.
//
// A nibble-mask filter.  Each literal gets one of eight buckets (literal i
// bucket i mod 8).  For each of the first k positions (k = the shortest
// literal's length, at most 3) two 16-entry tables give, for a byte's low
// and high nibble, the buckets whose literal's set at that position holds
// some byte with that nibble.  A round loads 32 text bytes at q, q + 1 …
// q + k − 1 (AVX2), looks both nibbles of each up (pshufb), ands the k·2
// results and keeps the starts where some bucket survives; a survivor is
// checked against the literals of its buckets, the lower index first.
// The nibble tables let through a little more than the sets (a byte whose
// two nibbles come from different members), so the check is exact and the
// filter only has to be selective: it passes about what the literals'
// first k bytes would (for four names of people in prose, the starts of
// words beginning like them).
// Without AVX2 the same filter runs one start at a time on exact 256-entry
// bucket tables (a look-up and an and per position).
// Cost: one pass at three loads and about twenty vector operations per 32
// bytes (with AVX2 a little over half the speed of memchr from memory),
// plus, per survivor, the LiteralMatcher check of the literals of
// its buckets.
// More than eight literals share buckets and make survivors dearer; a
// single literal is better served by PairFinder.
//
// Every read stays inside [p, end): a literal is reported only where it
// fits whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/LiteralMatcher.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// Finds the leftmost place where one of several literals matches.
class MultiLiteral {
 public:
  /// Where a literal matched.
  struct Hit {
    const std::uint8_t* at = nullptr;  ///< the start, or the range's end when none
    std::size_t literal = 0;           ///< the lowest index matching there
  };

  /// A finder for `literals` (at least one, each at least one set, no set
  /// empty); throws std::invalid_argument otherwise.  `isa` caps the vector
  /// level.
  explicit MultiLiteral(std::vector<std::vector<TSetOfChar>> literals,
                        VectorIsa isa = VectorIsa::kBest);

  /// The first q in [p, end) where some literal matches inside [p, end),
  /// with the lowest such literal; at = end when there is none.
  Hit Find(const std::uint8_t* p, const std::uint8_t* end) const;

  /// Number of literals.
  std::size_t Count() const { return matchers_.size(); }
  /// The vector level in use.
  VectorIsa Isa() const { return isa_; }

 private:
  static constexpr std::size_t kMaxProbe = 3;
  // The lowest literal of `buckets` matching at q (fitting before end), or
  // Count().
  std::size_t Check(const std::uint8_t* q, const std::uint8_t* end, unsigned buckets) const;
  Hit Scalar(const std::uint8_t* q, const std::uint8_t* end) const;
  Hit Avx2(const std::uint8_t* p, const std::uint8_t* end) const;

  std::vector<LiteralMatcher> matchers_;
  std::size_t probe_ = 1;     // positions filtered
  std::size_t shortest_ = 1;  // bytes of the shortest literal
  VectorIsa isa_ = VectorIsa::kScalar;
  alignas(16) std::uint8_t low_[kMaxProbe][16] = {};
  alignas(16) std::uint8_t high_[kMaxProbe][16] = {};
  std::array<std::array<std::uint8_t, 256>, kMaxProbe> exact_{};
};

}  // namespace rx::engine
