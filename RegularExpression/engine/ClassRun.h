// ClassRun: a short literal of byte sets found by bit-parallel matching.
//
// A literal S0 … Sm−1 (m ≤ 64) whose sets are common in the text
// («[a-z]» ten times, «[0-9][0-9][0-9]-[0-9][0-9][0-9][0-9]» in a table of
// numbers) lets through a candidate every few bytes to any finder that
// tests one or two of its positions, and each candidate then costs a call
// and a check.  ClassRun tests every position of 64 starts at once
// instead: for each distinct set it makes a 64-bit mask of the bytes of a
// 64-byte block that are members (one compare, a range test, or two
// nibble look-ups per 32 bytes, AVX2), and the starts q of the block that
// match are the bits of
//
//     AND over i of (mask of S_i at the block, shifted down by i,
//                    with the next block's mask shifted in from the top),
//
// one shift pair, an or and an and per position, taken rarest set first
// and stopped as soon as no start is left.  The time is the same whether
// the sets are rare or everywhere: about (4m + 8 · distinct sets)
// operations per 64 bytes, so Suits admits only literals where that stays
// near memory speed.
//
// Every read stays inside [p, end): the last block is copied into a
// zeroed buffer and its masks cut at `end`.  A start q is found only when
// q + m ≤ end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/Tokens.h"
#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// Finds a short literal of byte sets, all 64 starts of a block at once.
class ClassRun {
 public:
  /// Longest literal searched.
  static constexpr std::size_t kMaxSize = 64;
  /// Most distinct sets.
  static constexpr std::size_t kMaxSets = 8;
  /// Largest estimated cost, in vector operations per 64 bytes, that
  /// Suits admits (about half a cycle a byte).
  static constexpr std::size_t kMaxCost = 128;

  /// True when `literal` can be searched so on this processor at about
  /// memory speed: 2 … kMaxSize sets, none empty, at most kMaxSets
  /// distinct, within kMaxCost, and AVX2 (`isa` resolved) present.
  static bool Suits(const std::vector<TSetOfChar>& literal, VectorIsa isa = VectorIsa::kBest);

  /// A finder for `literal` (1 … kMaxSize sets, none empty, at most
  /// kMaxSets distinct; std::invalid_argument otherwise).  Below AVX2 the
  /// masks are made byte by byte (tests use that to check the vector code).
  explicit ClassRun(const std::vector<TSetOfChar>& literal, VectorIsa isa = VectorIsa::kBest);

  /// The first q in [p, end) with q + Size() ≤ end where every byte of the
  /// literal is a member of its set, or `end` when there is none.
  const std::uint8_t* Find(const std::uint8_t* p, const std::uint8_t* end) const;

  /// Bytes in the literal.
  std::size_t Size() const { return size_; }
  /// The expected rate of starts where the two rarest positions both fit
  /// by `freq`: how often a search by two positions stops.
  double PairRate(const ByteFrequency& freq) const;
  /// Above this PairRate (a stop every 256 bytes) a search by two
  /// positions and a check falls behind ClassRun, which reads every block
  /// alike.
  static constexpr double kDenseRate = 1.0 / 256;
  /// The vector level in use.
  VectorIsa Isa() const { return isa_; }

 private:
  // How one distinct set's mask is made.
  enum class Kind : std::uint8_t { kEq, kRange, kTable };
  struct Set {
    Kind kind = Kind::kTable;
    std::uint8_t low = 0;                         // kEq: the byte; kRange: the lowest member
    std::uint8_t span = 0;                        // kRange: highest − lowest
    alignas(16) std::uint8_t rows_low[16] = {};   // kTable: members below 0x80
    alignas(16) std::uint8_t rows_high[16] = {};  // kTable: members from 0x80
    TSetOfChar members;
  };
  // One position: its offset and the distinct set it uses.
  struct Position {
    std::uint8_t offset = 0;
    std::uint8_t set = 0;
  };
  friend struct ClassRunScan;  // the search loop, one copy per vector level

  std::vector<Set> sets_;        // the kEq sets first, then kRange, then kTable
  std::size_t eq_count_ = 0;     // sets of kind kEq
  std::size_t range_count_ = 0;  // sets of kind kRange
  std::vector<Position> order_;  // every position, rarest set first
  std::size_t size_ = 0;
  VectorIsa isa_ = VectorIsa::kScalar;
};

}  // namespace rx::engine
