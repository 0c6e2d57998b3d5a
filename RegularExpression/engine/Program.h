// Program: a token list flattened into a sequence of byte-set items.
//
// The builder always produces a chain: a run of simple tokens that may end
// in one repeat token whose repeated token is simple and whose continuation
// list is the next such run.  Flattened, such a pattern is a sequence of
//
//   class(S)   exactly one byte out of S   (ttAnyChar, ttChar, ttCharSet)
//   star(S)    zero or more bytes out of S (ttRepeat of one of those)
//
// plus two flags for the anchors.  A start anchor requires position 1 where
// it stands, so everything before it must consume nothing: if only stars
// precede it they are dropped and the plan is anchored at 1; if a class
// precedes it nothing can match.  An end anchor requires position length + 1
// where it stands: a class after it can never match, stars after it can only
// take nothing and are dropped.
//
// The NFA of a program has the states 0 … n (n = items.size()): state i is
// "about to match item i", state n accepts.  Item i = class(S) moves i to
// i + 1 on a byte of S; item i = star(S) keeps i on a byte of S and leads
// from i to i + 1 without a byte.  There are no other edges.
//
// The byte classes partition the 256 byte values so that two bytes of one
// class are members of exactly the same item sets; automata index their
// tables by class instead of by byte.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "RegularExpression/BlockCache.h"
#include "RegularExpression/Tokens.h"

namespace rx::engine {

/// One item of a flattened pattern.
struct Item {
  enum class Kind : std::uint8_t {
    kClass,  ///< exactly one byte of the set
    kStar,   ///< zero or more bytes of the set
  };
  Kind kind = Kind::kClass;
  std::uint32_t set = 0;  ///< index into Program::sets
};

/// A flattened pattern with its anchors and byte classes.
struct Program {
  std::vector<Item, CachedAllocator<Item>> items;  // a long pattern's are reused
  /// The distinct sets of the items (a long pattern repeats few sets).
  std::vector<TSetOfChar> sets;
  /// False when the token list is not a chain; then nothing else is filled
  /// in and the list must be matched step by step.
  bool chain = true;
  /// True when no start position can ever match.
  bool never = false;
  /// Only position 1 can match.
  bool start_anchored = false;
  /// A match must end just past the last byte.
  bool end_anchored = false;
  /// Every item is a star: the program matches the empty string.
  bool nullable = false;
  /// Byte → class; bytes of one class belong to the same item sets.
  std::array<std::uint8_t, 256> byte_class{};
  /// Number of classes (1 … 256).
  int class_count = 1;
  /// One member byte of each class.
  std::vector<std::uint8_t> class_byte;

  /// Number of NFA states but the accepting one (= items.size()).
  std::uint32_t Accept() const { return static_cast<std::uint32_t>(items.size()); }
  /// The set of item `i`.
  const TSetOfChar& SetOf(std::size_t i) const { return sets[items[i].set]; }
  /// The same items in reverse order (anchors and classes kept), for
  /// matching backwards.
  Program Reversed() const;
};

/// Adds NFA state `s` of `prog` to `out`, then s + 1 while s is a star,
/// skipping a state that `marks` (Marks.h) already holds in this round;
/// true when the accepting state was added.
template <class StateMarks>
bool AddStarClosure(const Program& prog, StateMarks& marks, std::uint32_t s,
                    std::vector<std::uint32_t>& out) {
  const std::uint32_t n = prog.Accept();
  for (;;) {
    if (marks.TestAndSet(s)) return false;
    out.push_back(s);
    if (s == n) return true;
    if (prog.items[s].kind != Item::Kind::kStar) return false;
    ++s;
  }
}

/// Flattens `tokens`.  Walks the chain with a loop; any shape the builder
/// does not produce (a repeat that is not last in its list, a repeat of an
/// anchor or of a repeat) gives a program with `chain` false.
Program Flatten(const TTokenList& tokens);

}  // namespace rx::engine
