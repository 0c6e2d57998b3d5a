// PairFinder: a literal of byte sets found by two of its bytes at once.
//
// A literal S0 S1 … Sm−1 (one byte set per position) is searched by two
// positions i and j, usually its two rarest sets (RarestPair): each round
// loads the text at q + i and at q + j for 2 × 32 start positions q (AVX2;
// 2 × 16 with SSE2), tests each load against its set, ands the two results
// and or-reduces them, so a round without a survivor costs one branch;
// only a round with one looks for the places (movemask).  A start survives
// only when both of its bytes fit.  For «sherlock» ignoring case the pair
// {k,K} at 7 and {l,L} at 4 lets through one start in about 5 000 by the
// frequency table's estimate for English prose, where {k,K} alone lets
// through one in 190.  Each survivor is then checked against the whole
// literal.
//
// A set is tested the cheapest way its shape allows:
//   one byte       one compare
//   two bytes differing in one bit (a letter in both cases)
//                  an or with that bit and one compare
//   three bytes    three compares
//   any other set  two nibble lookups (pshufb; AVX2 only — with SSE2 that
//                  position is checked on the survivors instead)
// Cost: one pass over the text at about two vector loads per 32 bytes
// (memory speed for rare pairs; the rounds prefetch the line 1 KiB ahead,
// since with two loads and tests a vector the processor's own look-ahead
// keeps too few lines coming: a text from memory was read about a tenth
// slower without), plus, per survivor, the LiteralMatcher
// check (m / 8 word compares for an exact or case-folded literal).
// That last term makes the worst case O(text · m) for a long literal whose
// pair is everywhere; long literals go to TwoWay, which keeps linear time
// and uses Candidate for its skips.
//
// A very rare first set (SearchRareSetAlone): when the rarest set (of at
// most three bytes) is rarer than kLoneShare by the estimate, or among the
// bytes the estimate counted (a 0x01 in zero bytes, the «x» of «Exception»
// in a log, a «b» in a text of «a» only), the rounds test that set alone,
// one load a vector (four vectors a round), and the second set only in a
// round where the first was found.  From memory that reads at the speed of
// memchr, where two loads and tests a vector fall about a fifth behind.
//
// More offsets (Widen): when the pair is common by the estimate (above
// kWidenRate: «t..n» of «tion», every byte of it frequent in prose), up
// to two more offsets whose sets are one byte or a letter in both cases
// are tested in the same rounds, their masks and-ed in before the branch,
// so that a start reaches the scalar check only when three or four of its
// bytes fit: one more load, or and compare a vector each.
//
// Counted false candidates (FindCounting): the search can stop at the
// n-th start whose tested bytes fit but whose literal does not, so that a
// caller sees when its offsets let too many through (Finders.h) at no
// cost in the vector loop: the count is kept on the survivors' path only.
//
// Every read stays inside [p, end): a start q is a candidate only when the
// whole literal fits, q + m ≤ end.  A caller that searches a stream in
// pieces keeps the last m − 1 bytes of a piece for the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/LiteralMatcher.h"
#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// Finds a literal of byte sets by two of its positions.
class PairFinder {
 public:
  /// A finder for `literal` (at least one set, none empty) searched by the
  /// sets at offsets `first` and `second` (both below its size; they may be
  /// equal).  Throws std::invalid_argument otherwise.  `isa` caps the
  /// vector level (tests use it; the default takes the best there is).
  PairFinder(std::vector<TSetOfChar> literal, std::size_t first, std::size_t second,
             VectorIsa isa = VectorIsa::kBest);
  /// The same, searched by the two rarest sets by `freq`.
  PairFinder(const std::vector<TSetOfChar>& literal, const ByteFrequency& freq,
             VectorIsa isa = VectorIsa::kBest);

  /// The first q in [p, end) where the whole literal matches inside
  /// [p, end), or `end` when there is none (p ≤ end).
  const std::uint8_t* Find(const std::uint8_t* p, const std::uint8_t* end) const;
  /// The same, counting the false candidates (starts whose searched bytes
  /// fit but whose literal does not) down from `misses` (0 is taken as 1):
  /// the one that takes it to 0 ends the search and is returned.  A
  /// result with `misses` still above 0 is what Find returns.
  const std::uint8_t* FindCounting(const std::uint8_t* p, const std::uint8_t* end,
                                   std::uint32_t& misses) const;
  /// The first q in [p, end) with q + Size() ≤ end whose bytes at the
  /// searched offsets (the two and any Widen added) are members of their
  /// sets (the rest unchecked), or `end`.
  const std::uint8_t* Candidate(const std::uint8_t* p, const std::uint8_t* end) const;
  /// Share of the first set in the text below which the rounds test it
  /// alone: a round where it is found costs the second set's test and a
  /// branch that goes the other way (about as much as reading a few hundred
  /// bytes), the pair's test on every round about a fifth more reading
  /// time; past a find in every 1 000 bytes or so the set alone is the
  /// faster.
  static constexpr double kLoneShare = 1.0 / 1024;
  /// Bytes an estimate must have counted for its counts alone to make the
  /// first set rare.
  static constexpr std::uint64_t kLoneSample = 2048;
  /// Makes the rounds test the first set alone (see the top of this file)
  /// when it has at most three bytes and is rarer than kLoneShare by
  /// `freq`, or among the bytes `freq` counted (at least kLoneSample);
  /// true when they do.
  bool SearchRareSetAlone(const ByteFrequency& freq);
  /// Expected pair rate above which Widen adds offsets: about one false
  /// start in 4 000 bytes costs less than the extra tests would.
  static constexpr double kWidenRate = 1.0 / 4096;
  /// Adds up to kMaxExtra more offsets to the vector test (see the top of
  /// this file) when the two sets' shares by `freq` multiply above
  /// kWidenRate: the rarest offsets besides the two whose sets have one
  /// byte or two differing in one bit.  Returns how many were added.
  int Widen(const ByteFrequency& freq);
  /// Tests exactly the offsets `offsets` besides the two, in place of any
  /// Widen added: at most kMaxExtra, each inside the literal, neither of
  /// the two, with a set of one byte or two differing in one bit.  Throws
  /// std::invalid_argument otherwise.
  void SetExtras(const std::vector<std::size_t>& offsets);
  /// Offsets Widen may add.
  static constexpr int kMaxExtra = 2;
  /// The starts per byte expected to pass the vector test of a finder of
  /// `sets` made by `freq` and widened (Widen): the pair's rate, times the
  /// share of each extra offset counted kAdjacentFactor times as likely
  /// (the letters of a word go together).  At most 1.
  static double ExpectedRate(const std::vector<TSetOfChar>& sets, const ByteFrequency& freq);
  /// Offsets tested besides the two.
  int Extra() const { return extra_count_; }
  /// The i-th of them (i < Extra()).
  std::size_t ExtraOffset(int i) const { return extra_[i].offset; }
  /// True when the rounds test the first set alone.
  bool Lone() const { return rare_first_; }
  /// True when the literal matches at `q` (Size() bytes readable there).
  bool Matches(const std::uint8_t* q) const { return matcher_.Matches(q); }

  /// Bytes in the literal.
  std::size_t Size() const { return matcher_.Size(); }
  /// The two offsets searched.
  std::size_t First() const { return probe_[0].offset; }
  std::size_t Second() const { return probe_[1].offset; }
  /// The sets of the literal.
  const std::vector<TSetOfChar>& Sets() const { return matcher_.Sets(); }
  /// The vector level in use.
  VectorIsa Isa() const { return isa_; }

 private:
  // How one offset's set is tested (see the top of this file).
  enum class Mode : std::uint8_t { kNone, kEq, kFold, kEq3, kTable };
  struct Probe {
    Mode mode = Mode::kTable;
    std::size_t offset = 0;
    std::uint8_t or_bits = 0;    // kFold: (x | or_bits) == bytes[0]; kEq: x == bytes[0]
    std::uint8_t bytes[3] = {};  // kEq3: x is one of them
    alignas(16) std::uint8_t low[16] = {};
    alignas(16) std::uint8_t high[16] = {};
    TSetOfChar set;
  };
  using ScanFn = const std::uint8_t* (*)(const PairFinder&, const std::uint8_t*,
                                         const std::uint8_t*, bool, std::uint32_t*);
  // An extra offset: x is a member when (x | or_bits) == value.
  struct ExtraProbe {
    std::size_t offset = 0;
    std::uint8_t or_bits = 0;
    std::uint8_t value = 0;
  };
  friend struct PairScan;  // the scan loops, one per vector level and pair of modes
  static Probe MakeProbe(const TSetOfChar& set, std::size_t offset);
  ScanFn Select() const;

  LiteralMatcher matcher_;
  Probe probe_[2];
  VectorIsa isa_ = VectorIsa::kScalar;
  ScanFn scan_ = nullptr;
  bool rare_first_ = false;  // the rounds test probe_[0] alone, probe_[1] on a find
  ExtraProbe extra_[kMaxExtra];
  int extra_count_ = 0;
};

}  // namespace rx::engine
