// InnerLiteral: the parts of a plan that find match starts from a rare
// literal the pattern requires after one or more stars.
//
// A program A L B, where L is a run of class items of small sets
// (Literals.h: an inner or suffix literal) and A holds at least one star,
// matches from s exactly when L occurs at some q with A matching the bytes
// [s, q) and B matching from q + |L| on.  The strategy (InnerLiteral.cpp)
// finds the occurrences of L with a PairFinder and judges each: the
// reversed A, anchored at q and read backwards, gives the lowest such s,
// and B anchored at q + |L| says whether the occurrence can end a match.
// Every byte A consumes belongs to `before` (the union of A's sets), so a
// byte outside it is a barrier that no match crosses to reach a later
// occurrence: the starts before the last barrier ahead of the next
// occurrence fail, and are reported as the search moves on.
//
// The plan keeps up to kInnerCandidates literals, the rarest by the byte
// frequency table; a search of a long text orders them again by a sample
// of the text, and moves to the next one when the one in use turns out
// dense (see InnerLiteral.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/PairFinder.h"
#include "RegularExpression/engine/Program.h"

namespace rx::engine {

/// One required literal after a star, with what its confirmation needs.
struct InnerLiteralPart {
  std::vector<TSetOfChar> sets;    ///< the literal, at most kInnerLiteralMax bytes
  std::optional<PairFinder> find;  ///< searches it, by the table's rarest pair
  std::size_t min_offset = 0;      ///< class items before it
  TSetOfChar before;               ///< every byte A can consume
  Program before_reversed;         ///< A reversed (read backwards from the literal)
  Program after;                   ///< B, the items after the literal
  bool before_nullable = false;    ///< A matches the empty string
  bool after_nullable = false;     ///< B matches the empty string (or is empty)
  double rate = 1;                 ///< expected candidates per byte, by the table
};

/// Literals searched at most this many; the others are not kept.
inline constexpr std::size_t kInnerCandidates = 3;
/// A longer literal is searched by its first this many bytes.
inline constexpr std::size_t kInnerLiteralMax = 64;
/// The expected candidates per text byte below which the road pays: a
/// candidate costs a backward and a forward run of a few dozen bytes,
/// where the forward scan costs about a nanosecond a byte.
inline constexpr double kInnerRareRate = 1.0 / 2048;

/// The expected candidates per byte up to which a literal is kept as one
/// to move on to when a rarer one turns out dense.
inline constexpr double kInnerKeptRate = 16 * kInnerRareRate;
/// Literals are taken from this many first items of a long program.
inline constexpr std::size_t kInnerItems = 4096;

/// The literals of `prog` (a chain, neither anchored) worth the inner
/// literal road, rarest first, from its first kInnerItems items; none when
/// the road does not pay: no literal after a star rarer than
/// kInnerRareRate.  A prefix literal (one before any star) that the table
/// expects rarer still (kConfirmCost) comes first, the inner ones after it.
std::vector<InnerLiteralPart> InnerLiterals(const Program& prog);

}  // namespace rx::engine
