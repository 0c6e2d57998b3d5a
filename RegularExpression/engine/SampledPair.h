// SampledPair: which offsets of a literal to search by, judged on a sample
// of the text itself rather than on byte shares.
//
// The pair a PairFinder searches is first chosen from byte shares taken as
// independent (Literals.h).  On a log that fails: «2024-03-05T00:3» has
// every byte on every line, and every pair of them on every line at the
// literal's own distance, since every line begins with such a stamp; a
// pair chosen by shares lets a start through on every line.  Yet «T» with
// the «3» four bytes on is on no line (the minute's tens are 0 to 2 and
// no other «T» is followed so).  So the choice counts, on a sample of
// the text, the starts that each pair of offsets lets through, and takes
// the pair that lets the fewest, then up to PairFinder::kMaxExtra extra
// offsets (sets of one byte or a letter in both cases) while they still
// halve what gets through and a start in 4 096 or more does.
//
// Method: the sample is up to kSampleStarts starts, in windows of 256
// spread over the range (all of it when it is short).  For each offset i
// a bitmap of the starts whose byte at i is in set i, sixteen starts a
// step (compares and a movemask, SSE2); a pair's count is the popcount of
// the and of its two bitmaps.  Offsets paired: the kConsidered with the
// fewest starts of their own.  Cost: offsets × starts / 16 vector steps
// plus kConsidered² / 2 · starts / 64 word operations, a few microseconds
// for a literal of 16 bytes, paid once a search (and at each new choice),
// and only where no set of the literal is rare enough to be searched
// alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/Program.h"

namespace rx::engine {

/// The offsets a literal is best searched by, on a sample of a text.
struct SampledPair {
  bool valid = false;               ///< false when the range holds no start
  std::size_t first = 0;            ///< the one of the two with fewer starts (prefer's first)
  std::size_t second = 0;           ///< the other (= first for a literal of one set)
  std::vector<std::size_t> extras;  ///< extra offsets to test, best first
  std::uint32_t starts = 0;         ///< starts sampled
  std::uint32_t through = 0;        ///< of them, the ones all those offsets let through
};

/// Starts sampled at most.
inline constexpr std::size_t kSampleStarts = 4096;
/// Offsets paired at most: those with the fewest starts of their own.
inline constexpr std::size_t kConsidered = 16;
/// Offsets looked at: the first this many of a literal.
inline constexpr std::size_t kLooked = 32;

/// The offsets of `sets` (the first kLooked are looked at; none empty)
/// that let the fewest starts of [from, to) through, at most `starts`
/// starts sampled.  `prefer` (when given, two offsets among those looked
/// at) is kept unless a pair lets strictly fewer through: the sample
/// cannot tell a start in 5 000 from one in 100 000, which the shares of
/// bytes that are rare in it tell better.
SampledPair PairBySample(const std::vector<TSetOfChar>& sets, const std::uint8_t* from,
                         const std::uint8_t* to, std::size_t starts = kSampleStarts,
                         const LiteralPair* prefer = nullptr);

}  // namespace rx::engine
