// Literals: the byte strings every match of a program must contain, and
// which of them to search for.
//
// Extraction.  The items of a program are runs of class items separated by
// stars.  Every class item consumes exactly one byte in every match, so each
// run is a string of byte sets that every match contains:
//   the prefix   the run before the first star: at a fixed offset from the
//                match start (the class items before it);
//   inner runs   runs after a star: somewhere after the preceding star, at
//                least as many bytes from the start as there are class
//                items before them, with only bytes of the earlier items'
//                sets in between;
//   the suffix   the run after the last star: at a fixed offset from the
//                match end (the class items after it).
// A pattern without stars is one run that is both prefix and suffix.  A
// run can hold large sets («[0-9]», «.») that are no use to a byte search;
// the literals are the maximal pieces of runs whose sets have at most
// `max_set` members (3 by default: a byte, a letter in both cases, a few
// alternatives), each keeping its own offsets.  A literal names its sets
// by their index in the program's distinct sets, so a literal of a million
// bytes costs 4 MB and a few milliseconds; two passes over the items
// (forwards for the literals, backwards for what follows each), O(items).
//
// Choice.  A literal is searched by two of its rarest sets (PairFinder) or,
// for a single set, by that set alone.  The expected number of candidates
// per text byte is the product of the two sets' expected shares (bytes
// taken as independent, but adjacent ones counted twice as likely to meet,
// since common bigrams are common), from a byte-frequency table: for
// «sherlock» ignoring case {k,K} at 7 with {l,L} at 4.  The literal with the fewest
// expected candidates wins, an inner or suffix literal counted
// kConfirmCost times as dear because each of its candidates needs the
// match start found backwards.  Cost O(literal bytes · set members).
//
// The frequency table.  Built-in shares for ordinary text (prose, source
// code, logs, markup), counted per 100 000 bytes:
//   space 15 000; newline 1 800; tab 300
//   lowercase by English letter frequency: e 9 000, t 6 600, a 6 000,
//     o 5 600, i 5 200, n 5 100, s 4 800, r 4 600, h 4 000 … k 500,
//     x 150, j 120, q 80, z 70
//   uppercase: a fifteenth of the lowercase figure, plus 20 (K 53, C 180)
//   digits: 150 each, 0 and 1 250 (dates, counters, addresses)
//   punctuation by kind: «.» and «,» 900, «-» 300, quotes 200–250,
//     «( ) : / = _» 100–200, brackets and braces 40–50, rarer signs 5–60
//   control bytes 1 (NUL 5), bytes ≥ 0x80 2 (0xFF 3).
// The adaptive hook: ByteFrequency::Observe counts actual bytes, Sample
// counts a spread-out sample of a text (64-byte blocks up to a budget, so
// a 64 MiB text costs a few microseconds); the estimate blends the table,
// weighted as kPriorWeight bytes, with the counts, which are halved past
// kWindow bytes so that the estimate follows a text that changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/Program.h"

namespace rx::engine {

/// Expected share of each byte value in searched text, from a built-in
/// table for ordinary text blended with bytes observed.
class ByteFrequency {
 public:
  /// Weight of the built-in table, in bytes of observation.
  static constexpr double kPriorWeight = 4096;
  /// Counts are halved when they pass this many bytes.
  static constexpr std::uint64_t kWindow = std::uint64_t{1} << 22;

  /// The built-in estimate, nothing observed.
  ByteFrequency();
  /// Expected share of byte `b` among the bytes of a text (0 … 1).
  double Of(std::uint8_t b) const { return share_[b]; }
  /// Expected share of the members of `set` (sum over them).
  double Of(const TSetOfChar& set) const;
  /// The built-in share of `b`, before any observation.
  static double Table(std::uint8_t b);
  /// Counts every byte of [p, end).
  void Observe(const std::uint8_t* p, const std::uint8_t* end);
  /// Counts up to `budget` bytes of [p, end): 64-byte blocks spread evenly
  /// over the range (all of it when it is no longer than the budget).
  void Sample(const std::uint8_t* p, const std::uint8_t* end, std::size_t budget = 4096);
  /// Bytes counted so far (after halving).
  std::uint64_t Observed() const { return total_; }
  /// Bytes of value `b` among them.
  std::uint64_t Seen(std::uint8_t b) const { return seen_[b]; }
  /// Forgets every observation.
  void Reset();

 private:
  void Refresh();
  std::array<std::uint64_t, 256> seen_{};
  std::uint64_t total_ = 0;
  std::array<double, 256> share_{};
};

/// The built-in estimate, made once and shared: a plan's choices by it
/// read this one instead of making a copy (4 KiB written and read cold).
const ByteFrequency& BuiltInFrequency();

/// A string of byte sets that every match of a program contains.
struct Literal {
  /// Where it stands in the pattern.
  enum class Kind : std::uint8_t {
    kPrefix,  ///< before every star: fixed offset from the match start
    kInner,   ///< between stars
    kSuffix,  ///< after every star: fixed offset from the match end
  };
  Kind kind = Kind::kPrefix;
  /// One set per byte, as indices into the program's `sets` (4 bytes a
  /// byte however long the literal); none empty, each with at most the
  /// `max_set` given to ExtractLiterals members.
  std::vector<std::uint32_t> set_ids;
  /// The program item that matches the first set; the others follow it.
  std::size_t item = 0;
  /// Class items before the literal: the fewest bytes between the match
  /// start and the literal's first byte.
  std::size_t min_offset = 0;
  /// No star before: the literal's first byte is always exactly
  /// `min_offset` bytes after the match start.
  bool fixed_start = false;
  /// Class items after the literal: the fewest bytes between its last byte
  /// and the match end.
  std::size_t min_after = 0;
  /// No star after: the match always ends exactly `min_after` bytes after
  /// the literal.
  bool fixed_end = false;
  /// Every byte a match can hold before the literal: the union of the sets
  /// of the items before it (empty for a literal at the match start).
  TSetOfChar before;

  /// Bytes in the literal.
  std::size_t Size() const { return set_ids.size(); }
  /// The sets themselves, from `prog` (the program it was taken from):
  /// 32 bytes a byte, for the finders of short literals.
  std::vector<TSetOfChar> Sets(const Program& prog) const;
};

/// The literals of `prog` in pattern order (none when `prog` is not a
/// chain or never matches).  `max_set` (at least 1) bounds the members of
/// a literal's sets.  Only the first `max_items` items are looked at, as if
/// the program ended after them: a caller that wants the literals near the
/// start of a long program does not pay for the rest.
std::vector<Literal> ExtractLiterals(const Program& prog, int max_set = 3,
                                     std::size_t max_items = static_cast<std::size_t>(-1));

/// Two offsets of a literal to search for, and what they are expected to
/// let through.
struct LiteralPair {
  std::size_t first = 0;   ///< offset of the rarest set
  std::size_t second = 0;  ///< offset of the next rarest (= first for one set)
  double rate = 1;         ///< expected candidates per text byte
};

/// Positions RarestPair pairs up: the rarest this many.
inline constexpr std::size_t kPairCandidates = 8;
/// How much likelier two adjacent sets are taken to meet than independent
/// ones (common bigrams: «ck», «th», «qu»).
inline constexpr double kAdjacentFactor = 2;

/// The pair of sets of `sets` that lets the fewest starts through by
/// `freq`: among the kPairCandidates rarest positions, the pair with the
/// lowest product of shares, adjacent pairs counted kAdjacentFactor times;
/// `first` is the rarer.  For one set (or none) first = second.
/// One pass, O(m · 8 + 64).
LiteralPair RarestPair(const std::vector<TSetOfChar>& sets, const ByteFrequency& freq);
/// The same for the literal whose set i is table[ids[i]] (each distinct
/// index's share computed once).
LiteralPair RarestPair(const std::vector<std::uint32_t>& ids, const std::vector<TSetOfChar>& table,
                       const ByteFrequency& freq);

/// The literal to search for and its pair.
struct LiteralChoice {
  bool found = false;     ///< false when there is no literal
  std::size_t index = 0;  ///< into the vector given
  LiteralPair pair;
  double cost = 1;  ///< pair.rate, times kConfirmCost unless a prefix
};

/// How much dearer a candidate of an inner or suffix literal is than one of
/// the prefix (its match start must be found backwards, then confirmed).
inline constexpr double kConfirmCost = 4;

/// The literal of `literals` (taken from `prog`) with the lowest expected
/// cost by `freq`; of equal ones the earlier.
LiteralChoice ChooseLiteral(const std::vector<Literal>& literals, const Program& prog,
                            const ByteFrequency& freq);

}  // namespace rx::engine
