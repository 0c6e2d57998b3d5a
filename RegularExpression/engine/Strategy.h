// Strategy: one way of searching, chosen once when a plan is made.
//
// Each strategy is a small class in a file of its own (a token list of
// another shape than the builder's chain has none: the plan searches it
// step by step, StepByStep.h):
//   Decided       the answer needs no byte: a program that can never
//                 match, or one of stars only (position 1 of a non-empty
//                 text);
//   ForwardScan   the lazy DFA with its start array (NFA simulation where
//                 it cannot go on), from every start or, start-anchored,
//                 from position 1 only; long programs try early starts one
//                 by one first (Verifier.h); a text in memory with no
//                 observer: the start finder's first candidates checked
//                 one by one where they stand (a first search with the
//                 cache: the starts one by one while the answer comes
//                 within a few KiB), then the first match end by an
//                 automaton that keeps no starts, then the leftmost start
//                 backwards from it;
//   EndAnchored   «…$»: one comparison for a fixed length, else backwards
//                 from the end of a text in memory;
//   DotStarHead   «.*» first: forward and backward in turns on a text in
//                 memory, else the rest searched forwards by its finder;
//   Literal       one class, or classes that TwoWay or ClassRun can
//                 search: the literal finders alone, never an automaton;
//   DotStarInside H «.*» T, and H «.*» P₁ «.*» … «.*» Pₙ: the last T (Pₙ)
//                 found backwards from the end, then the last piece before
//                 it of each piece in turn, then H forwards in the text
//                 before the last P₁; where that cannot be done, for an H
//                 of classes only, the first H forwards and then the first
//                 occurrence of the rest after it (piece after piece when
//                 each is a run of classes);
//   InnerLiteral  a rare literal after a star, on a text in memory: its
//                 occurrences by a PairFinder, each judged by the part
//                 before it read backwards and the part after it forwards;
//                 dense ones hand over to the next literal or the forward
//                 scan;
// A strategy that needs what a search may not offer (the whole text in
// memory, or the freedom to report failed starts late because no observer
// listens) hands the search to the forward scan; the answer is the same.
//
// Every strategy reports failed starts through one FailureFeed, in
// increasing order, each at most once: before a match at r every start
// below r, before a failure every start of the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "RegularExpression/Tokens.h"
#include "RegularExpression/engine/ClassRun.h"
#include "RegularExpression/engine/Dfa.h"
#include "RegularExpression/engine/Finders.h"
#include "RegularExpression/engine/InnerLiteral.h"
#include "RegularExpression/engine/Input.h"
#include "RegularExpression/engine/LiteralMatcher.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/ReverseFinder.h"
#include "RegularExpression/engine/SearchCache.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "RegularExpression/engine/TwoWay.h"

namespace rx::engine {

class Strategy;

/// One piece after H of H «.*» P₁ «.*» … «.*» Pₙ, found backwards.
struct TailPiece {
  Program program;   ///< the piece, for its forward automaton (unanchored)
  Program reversed;  ///< the piece reversed, for the reverse-unanchored automaton
  /// A run of classes, short or with two small sets: its last occurrence
  /// by the backward literal search, not the automaton.
  std::optional<ReverseFinder> finder;
  std::optional<LiteralMatcher> literal;  ///< a short run of classes, compared in place
  std::size_t length = 0;                 ///< a run of classes: its length; else 0
  /// The piece's start finder; when it checks the piece whole (a
  /// literal), it finds its first occurrence forwards with no automaton.
  StartFinder forward;
};

/// The most pieces after H that PlanParts::pieces holds (a further star
/// of every byte stays inside the last piece).
inline constexpr std::size_t kMaxPieces = 4;

/// What a plan holds, made once and never changed.
struct PlanParts {
  SearchPlan::Tuning tuning;
  std::uint64_t serial = 0;  ///< tells caches which plan they hold automata of
  Program prog;
  Program reversed;  ///< the program reversed for backward runs (leading or trailing «.*» left out)
  StartFinder finder;       ///< not start-anchored
  Program tail;             ///< led by «.*»: the rest, reversed; H «.*» T: T reversed
  Program rest;             ///< led by «.*»: the rest; H «.*» T: T (forwards, unanchored)
  StartFinder rest_finder;  ///< the start finder of `rest`
  Program head;             ///< H «.*» T: H; «H .* $»: H when it is a literal
  std::optional<LiteralMatcher> tail_literal;  ///< H «.*» T: T when it is a short run of classes
  StartFinder head_finder;                     ///< the start finder of that H
  /// The last occurrence of that rest (led by «.*», fixed_tail) or of T
  /// (a run of classes, short or with two small sets), found backwards:
  /// where the match ends.
  std::optional<ReverseFinder> last_finder;
  /// H «.*» P₁ «.*» … «.*» Pₙ with n ≥ 2 (a star of every byte between
  /// each two pieces, each piece consuming a byte): P₁ … Pₙ, each found
  /// backwards on its own; empty for H «.*» T, whose T is the rest itself.
  std::vector<TailPiece> pieces;
  std::optional<TwoWay> two_way;        ///< a literal program beyond the start finder's reach
  std::optional<ClassRun> class_run;    ///< the same when it is short and of few sets
  std::vector<InnerLiteralPart> inner;  ///< the inner literal road's literals, rarest first
  bool fixed_tail = false;              ///< that rest is a short run of classes
  bool fixed_length = false;            ///< a chain of classes only: every match is that long
  /// «^» as written: a search from a later position finds nothing (prog may
  /// drop the anchor where it adds nothing, «^.*»).
  bool text_start = false;
  /// End-anchored, led by a star of every byte: `reversed` leaves it out.
  bool leading_star = false;
  TTokenList tokens;  ///< only for a list that is not a chain
};

/// The backward literal finder of piece `i` of the rest after H (of the
/// rest itself when the plan has no pieces); null when it has none.
inline const ReverseFinder* PieceFinder(const PlanParts& plan, std::size_t i) {
  if (plan.pieces.empty()) return plan.last_finder ? &*plan.last_finder : nullptr;
  return plan.pieces[i].finder ? &*plan.pieces[i].finder : nullptr;
}

/// The number of pieces of the rest after H: 1 when the plan has none.
inline std::size_t PieceCount(const PlanParts& plan) {
  return plan.pieces.empty() ? 1 : plan.pieces.size();
}

inline Dfa* SearchCache::Automaton(const PlanParts& plan, Slot slot) {
  Dfa* const held = automata_[static_cast<std::size_t>(slot)].get();
  if (held != nullptr && serial_ == plan.serial && !held->Full()) return held;
  return MakeAutomaton(plan, slot);
}

inline bool SearchCache::FirstSearch(const PlanParts& plan) {
  if (searched_ == plan.serial) return false;
  searched_ = plan.serial;
  return true;
}

/// Tells the observer which starts failed, in order, each once.
class FailureFeed {
 public:
  /// A feed to `observer` (may be null) of a search whose starts up to
  /// `reported` are known to fail already or are left out.
  explicit FailureFeed(StartObserver* observer, std::int64_t reported = 0)
      : observer_(observer), reported_(reported) {}
  /// Every start up to `last` failed; false when the observer stops.
  bool Upto(std::int64_t last) {
    if (observer_ == nullptr || last <= reported_) return true;
    const std::int64_t first = reported_ + 1;
    reported_ = last;
    return observer_->StartsFailed(first, last);
  }
  /// The outcome of a match at `start`.
  SearchOutcome Matched(std::int64_t start) {
    if (!Upto(start - 1)) return {0, true};
    return {start, false};
  }
  /// The outcome of no match in a text of `length` bytes.
  SearchOutcome Failed(std::int64_t length) {
    if (!Upto(length)) return {0, true};
    return {0, false};
  }
  /// True when someone listens.
  bool Active() const { return observer_ != nullptr; }

 private:
  StartObserver* observer_;
  std::int64_t reported_;
};

/// A plan's automata in a search's cache, each made when first asked for.
class Automata {
 public:
  Automata(const PlanParts& plan, SearchCache& cache) : plan_(plan), cache_(cache) {}
  /// True the first time a search of the plan asks, with this cache.
  bool FirstSearch() { return cache_.FirstSearch(plan_); }
  /// The forward automaton (anchored for a start-anchored program).
  Dfa* Forward() { return cache_.Automaton(plan_, SearchCache::Slot::kForward); }
  /// The reversed program's automaton.
  Dfa* Backward() { return cache_.Automaton(plan_, SearchCache::Slot::kBackward); }
  /// Piece `i` (< kMaxPieces) of PlanParts::pieces, reversed, in
  /// reverse-unanchored mode.
  Dfa* Piece(std::size_t i) {
    return cache_.Automaton(plan_, static_cast<SearchCache::Slot>(
                                       static_cast<std::size_t>(SearchCache::Slot::kPiece) + i));
  }
  /// Piece `i` (< kMaxPieces) of PlanParts::pieces, forwards, unanchored.
  Dfa* PieceAhead(std::size_t i) {
    return cache_.Automaton(plan_,
                            static_cast<SearchCache::Slot>(
                                static_cast<std::size_t>(SearchCache::Slot::kPieceAhead) + i));
  }
  /// Piece `i` of the rest after H, reversed, in reverse-unanchored mode:
  /// Piece(i), or Tail() when the plan has no pieces (the rest is T).
  Dfa* PieceReversed(std::size_t i) { return plan_.pieces.empty() ? Tail() : Piece(i); }
  /// The reversed rest of a «.*» head, unanchored.
  Dfa* Tail() { return cache_.Automaton(plan_, SearchCache::Slot::kTail); }
  /// The forward automaton in first-end mode (unanchored programs).
  Dfa* FirstEnd() { return cache_.Automaton(plan_, SearchCache::Slot::kFirstEnd); }
  /// The program anchored at the start (the extent's automaton).
  Dfa* Anchored() { return cache_.Automaton(plan_, SearchCache::Slot::kExtent); }
  /// The head H of a program H «.*» T, unanchored.
  Dfa* Head() { return cache_.Automaton(plan_, SearchCache::Slot::kHead); }
  /// The rest after the «.*» of a «.*» head or of H «.*» T, forwards,
  /// unanchored.
  Dfa* Rest() { return cache_.Automaton(plan_, SearchCache::Slot::kRest); }
  /// The part before inner literal `i` (< kInnerCandidates), reversed, in
  /// reverse mode.
  Dfa* InnerBefore(std::size_t i) {
    return cache_.Automaton(plan_,
                            static_cast<SearchCache::Slot>(
                                static_cast<std::size_t>(SearchCache::Slot::kInnerBefore) + i));
  }
  /// The part after inner literal `i`, anchored.
  Dfa* InnerAfter(std::size_t i) {
    return cache_.Automaton(plan_,
                            static_cast<SearchCache::Slot>(
                                static_cast<std::size_t>(SearchCache::Slot::kInnerAfter) + i));
  }

 private:
  const PlanParts& plan_;
  SearchCache& cache_;
};

/// One search: the plan's parts, its automata in the cache, the text, the
/// feed.
class SearchContext : public Automata {
 public:
  SearchContext(const PlanParts& plan, SearchCache& cache, Input& input, StartObserver* observer,
                bool extent = false, bool read_on = true)
      : Automata(plan, cache),
        plan(plan),
        input(input),
        feed(observer),
        extent(extent),
        read_on(read_on) {}

  const PlanParts& plan;
  Input& input;
  FailureFeed feed;
  /// The match's extent is wanted after the search.
  const bool extent;
  /// The strategy may read on to the end of the text to measure the match
  /// (false for a text that cannot be read again and may have no end: the
  /// plan then measures within its read-ahead limit).
  const bool read_on;
  /// The match's extent, when the strategy learnt it on the way (a match
  /// that runs to the last occurrence of a fixed T); -1 otherwise, and the
  /// plan measures it.
  std::int64_t length = -1;
};

/// What a strategy learnt of its match's extent on the way (FindMeasured).
struct FoundExtent {
  /// The extent, when the strategy knows it (a match that runs to the last
  /// occurrence of a fixed T); -1 otherwise.
  std::int64_t length = -1;
  /// Else, when known: the bytes up to the end of the first match to end
  /// (1-based position of its last byte), a match of the answer too.  For
  /// a chain whose stars have no choice the answer's match has just taken
  /// its last class item there, and only the stars after it go on.
  std::int64_t first_end = -1;
};

class Strategy {
 public:
  /// Find's answer when it leaves the text to Search.
  static constexpr std::int64_t kFullRoad = -1;

  virtual ~Strategy() = default;
  /// Searches the context's input.
  virtual SearchOutcome Search(SearchContext& context) const = 0;
  /// The most common call, answered without an input, a feed or a
  /// context: the leftmost start (1-based) in `text`, `size` bytes wholly
  /// in memory, or 0, with no observer and nothing to measure.  kFullRoad
  /// when the strategy answers this text by Search only, or could not go
  /// on (a cache filled up): Search then searches it from the start.
  virtual std::int64_t Find(const PlanParts& /*plan*/, Automata& /*automata*/,
                            const std::uint8_t* /*text*/, std::size_t /*size*/) const {
    return kFullRoad;
  }
  /// Whether FindMeasured may learn of the extent (else the plan calls
  /// Find).
  virtual bool FindMeasures() const { return false; }
  /// Find with the match's extent wanted too: `found` tells what the
  /// strategy learnt of it on the way (left alone when nothing: the plan
  /// measures).  The answer is Find's.
  virtual std::int64_t FindMeasured(const PlanParts& plan, Automata& automata,
                                    const std::uint8_t* text, std::size_t size,
                                    FoundExtent& /*found*/) const {
    return Find(plan, automata, text, size);
  }
  /// A short name, for tests and traces.
  virtual const char* Name() const = 0;
};

/// The forward scan of the context's input from `first` (every start below
/// it known to fail), window by window.  Shared by the strategies that hand
/// over to it.
SearchOutcome ScanForward(SearchContext& context, std::int64_t first = 1);

/// The start of the first occurrence of `plan.rest` (with `last`: of the
/// last one) that begins at or after `w.first`, reading the context's input
/// on from the window `w` that begins there; 0 when there is none.  Reads
/// to the end of the text unless it stops at the first occurrence
/// (RestScan.cpp).  With `keep` > 0 the bytes from `keep` on stay in memory
/// while they fit in the carried tail (for measuring the match from there).
std::int64_t ScanRest(SearchContext& context, Window w, bool last, std::int64_t keep = 0);
/// The same for piece `i` of PlanParts::pieces in place of the rest.
std::int64_t ScanPiece(SearchContext& context, std::size_t i, Window w, bool last,
                       std::int64_t keep = 0);

/// How far from the end a text read in blocks is searched backwards first
/// when a forward search could answer too.
inline constexpr std::int64_t kBackFirst = std::int64_t{1} << 20;

/// Bytes from the end within which a T of classes only is looked for by
/// comparison before an automaton takes over.
inline constexpr std::size_t kNearEnd = 256;

/// The highest 0-based start within `data` of an occurrence of the program
/// reversed in `dfa` (reverse-unanchored), reading data[size − 1] down to
/// data[0] on from state `s` (dfa.Start() at the end of the text); -1 when
/// there is none yet (`s` is where the reading stands), -2 when the
/// automaton's cache filled up.
std::int64_t LastOccurrence(Dfa& dfa, const std::uint8_t* data, std::size_t size, std::int32_t& s);
/// The same over a whole text in memory.
std::int64_t LastOccurrence(Dfa& dfa, const std::uint8_t* data, std::size_t size);
/// The highest 0-based start of `literal` among the last kNearEnd + 1
/// starts of the text; -1 when the whole text was looked at and it is not
/// in it, -3 when it is not in that stretch (the rest is not looked at).
std::int64_t LastNearEnd(const LiteralMatcher& literal, const std::uint8_t* data, std::size_t size);
/// The 0-based start of the last occurrence of the rest, read in blocks
/// backwards from the end of an input that can be read so
/// (Input::ReadBefore).  The rest of a «.*» head, or T of H «.*» T: each
/// block searched by the plan's last_finder when it has one, else
/// `literal` (may be null) compared first near the end and then the Tail
/// automaton.  H «.*» P₁ «.*» … «.*» Pₙ: the last Pₙ, then in the bytes
/// before it the last Pₙ₋₁, and so on, each piece by its own finder or
/// automaton; the start of that P₁.  -1 when the rest does not occur, -3
/// when it is not in the last `limit` bytes (≥ 0; -1: no limit), -2 when
/// the input cannot be read so, a read came short or an automaton's cache
/// filled up (nothing is then known).  With `last_t`, the 0-based start of
/// the last T (Pₙ) when the rest occurs.
std::int64_t LastRestBackwards(SearchContext& context, std::int64_t limit,
                               const LiteralMatcher* literal, std::int64_t* last_t = nullptr);

/// The strategies (one file each).
std::unique_ptr<Strategy> MakeDecided();
std::unique_ptr<Strategy> MakeForwardScan();
std::unique_ptr<Strategy> MakeEndAnchored(const PlanParts& plan);
std::unique_ptr<Strategy> MakeDotStarHead();
std::unique_ptr<Strategy> MakeDotStarInside();
std::unique_ptr<Strategy> MakeLiteral();
std::unique_ptr<Strategy> MakeInnerLiteral();

}  // namespace rx::engine
