// TwoWay: linear-time search for a long literal, exact or with folded case.
//
// The two-way string search: the literal x (m bytes) is split at a
// critical position ℓ, found from the maximal suffixes of x under two
// opposite byte orders (O(m), no table).  At a window start q the right
// part x[ℓ..m) is compared left to right; a mismatch at i moves the window
// by i − ℓ + 1.  When the right part matches, the left part x[0..ℓ) is
// compared right to left; a mismatch moves the window by the period of x
// when x is periodic (x[0..ℓ) recurs one period later), keeping in mind
// that the first m − period bytes of the new window are known to match, or
// by max(ℓ, m − ℓ) + 1 otherwise.  Every text byte is compared a bounded
// number of times: O(m + n) time, O(1) memory besides the literal.  The
// periodic worst case — x = «x»ⁿ⁻¹«y» in the text «x»ᴺ«y» — is one pass.
//
// Skips.  Whenever nothing is known about the window (no memory), the
// window jumps to the next place where two sets of the literal fit: x[ℓ],
// the first byte the right-part scan compares (a window failing there
// moves on by one byte only), and the rarest other set within 64 bytes of
// it, preferring one unlike x[ℓ]; a PairFinder over that short stretch
// finds them.  A jump passes only starts that cannot match, so the time
// stays linear, and on ordinary text the search runs at the pair finder's
// speed.  Building costs O(m) (one pass per step: codes, factorisation,
// skip) plus O(256) per distinct set.
//
// Folded case.  The literal is a string of byte sets; when any two of its
// sets are equal or disjoint ({s,S} and {h,H}, never {a,b} and {b,c}),
// every byte maps to a code — the smallest member of its set, or itself if
// it is in none — and a text byte matches position i exactly when the
// codes agree.  The search above then runs on codes, one table look-up per
// text byte compared; an exact literal (one byte per set) is its own codes
// and is compared eight bytes at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/PairFinder.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// Finds a literal of byte sets in linear time.
class TwoWay {
 public:
  /// A searcher for `literal` (at least one set, none empty, Foldable);
  /// throws std::invalid_argument otherwise.  `freq` picks the skip's second set;
  /// `isa` caps the skip's vector level.
  explicit TwoWay(const std::vector<TSetOfChar>& literal,
                  const ByteFrequency& freq = ByteFrequency(), VectorIsa isa = VectorIsa::kBest);
  /// The same for the literal whose set i is table[ids[i]] (a Literal's
  /// set_ids and its Program's sets): a long literal is not copied, and
  /// each distinct set is looked at once.  Throws std::invalid_argument
  /// also for an index outside `table`.
  TwoWay(const std::vector<std::uint32_t>& ids, const std::vector<TSetOfChar>& table,
         const ByteFrequency& freq = ByteFrequency(), VectorIsa isa = VectorIsa::kBest);
  /// The same for the literal of `prog`, a program of class items only
  /// (item i's set is the literal's set i); nothing is copied.
  explicit TwoWay(const Program& prog, const ByteFrequency& freq = ByteFrequency(),
                  VectorIsa isa = VectorIsa::kBest);
  /// True when any two sets of `literal` are equal or disjoint, so that
  /// TwoWay can search it.  O(m + 256 · distinct sets).
  static bool Foldable(const std::vector<TSetOfChar>& literal);
  /// The same for the literal whose set i is table[ids[i]]; O(m + 256 ·
  /// distinct indices).
  static bool Foldable(const std::vector<std::uint32_t>& ids, const std::vector<TSetOfChar>& table);
  /// The same for the literal of a program of class items only.
  static bool Foldable(const Program& prog);

  /// The first q in [p, end) where the whole literal matches inside
  /// [p, end), or `end` when there is none.
  const std::uint8_t* Find(const std::uint8_t* p, const std::uint8_t* end) const;

  /// Bytes in the literal.
  std::size_t Size() const { return code_.size(); }
  /// The critical position ℓ.
  std::size_t Critical() const { return critical_; }
  /// The window shift after a left-part mismatch (the period when Periodic).
  std::size_t Shift() const { return shift_; }
  /// True when the literal repeats with period Shift() from its start.
  bool Periodic() const { return periodic_; }

 private:
  // Builds the searcher for the literal of `literal_size` positions whose
  // set i is table[id_at(i)].
  template <class IdAt>
  void Init(std::size_t literal_size, IdAt id_at, const std::vector<TSetOfChar>& table,
            const ByteFrequency& freq, VectorIsa isa);
  std::array<std::uint8_t, 256> fold_{};                           // byte → code
  std::vector<std::uint8_t, CachedAllocator<std::uint8_t>> code_;  // the literal as codes
  std::size_t critical_ = 0;
  std::size_t shift_ = 1;
  bool periodic_ = false;
  bool exact_ = false;        // every set one byte: codes are bytes, compared eight at a time
  std::size_t skip_low_ = 0;  // the skip's stretch is literal[skip_low_ … skip_high_]
  std::size_t skip_high_ = 0;
  std::optional<PairFinder> skip_;
};

}  // namespace rx::engine
