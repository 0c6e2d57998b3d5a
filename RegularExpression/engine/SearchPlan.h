// SearchPlan: the compiled form of a token list, the one a search runs.
//
// The plan answers the question the step-by-step matcher answers, start
// position by start position, but for the whole text at once: the leftmost
// start position p (1-based, 1 … length) at which the token list matches, or
// 0.  It knows tokens and bytes, nothing of the component.
//
// Made once from a token list and never changed afterwards: it copies what
// it needs, flattens the list (Program.h) and chooses its strategy
// (Strategy.h) by the pattern's shape and the tuning.  Everything a search
// writes lives in a SearchCache (SearchCache.h) handed to the search, so
// one plan can be searched from several threads at once, each with its own
// cache, and shared by every component with the same settings.
//
// Texts: a string in memory; a seekable stream of known length, read in
// blocks from its first byte; a forward-only stream, read from where it
// stands to its end; a source of the application's own, each character
// read once, in order (Input.h).
//
// A request (SearchRequest) may ask for the first match from a position
// on, and for its extent.  From a position p > 1 the plan searches the text
// from p as a text of its own that ends where the whole text ends (so «$»
// keeps its meaning) and adds p − 1 to what it finds; a start-anchored
// program cannot match there.  The extent is what the strategy learnt on
// the way when it did (a «.*» that runs to the last occurrence of a fixed
// T); else, for a chain whose stars have no choice, the walk of its items
// (RunExtent.h): from where the first match to end ends, when the strategy
// found that (only the stars after the last class item are left to walk
// there), else from the match's start; else an anchored run from its start
// (Extent.h), over the bytes still in memory or, for a seekable stream or a
// source, read again from the start on; a text wholly in memory that the
// cache has measured for the plan before is measured by the program's
// anchored automaton instead (one table look-up a byte, the same end).  A
// whole text in memory measured this way (a stream in place) costs about
// what the unmeasured search of it does.
//
// Contract with the observer: before a search returns a match at r, it has
// reported every start 1 … r − 1 as failed; when nothing matches it has
// reported every start 1 … length.  Reports come in increasing order in
// batches, each soon after the outcome of its starts is known.  When the
// observer answers false the search ends at once with `stopped` set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "RegularExpression/Sources.h"
#include "RegularExpression/Tokens.h"
#include "RegularExpression/engine/SearchCache.h"
#include "classlib/Streams.h"

namespace rx::engine {

/// Told the outcome of start positions, in increasing order.
class StartObserver {
 public:
  virtual ~StartObserver() = default;
  /// The start positions `first` … `last` (1-based, inclusive) all failed.
  /// Returns false to stop the search.
  virtual bool StartsFailed(std::int64_t first, std::int64_t last) = 0;
};

/// What a search found.
struct SearchOutcome {
  std::int64_t position = 0;  ///< leftmost matching start, or 0
  bool stopped = false;       ///< the observer stopped the search
  /// With SearchRequest::extent, after a match: the characters it covers
  /// on the step-by-step matcher's first successful path (Extent.h); -1
  /// when a stream that cannot seek no longer held the match's first
  /// bytes (it began more than Tuning::carry bytes before the block in
  /// which it was decided; a program of classes only is always measured).
  /// 0 otherwise.
  std::int64_t length = 0;
};

/// What to search for beyond the plain question.
struct SearchRequest {
  /// The first start position that counts (1-based; below 1 counts as 1).
  /// «^» still matches only at position 1 and «$» only at the end of the
  /// whole text; starts from `from` on are reported, in order, as usual.
  std::int64_t from = 1;
  /// Also measure the match's extent (SearchOutcome::length).
  bool extent = false;
  /// With `extent`: read at most this many bytes past those the search
  /// read (-1: no limit); -1 as the length when the match may go on past
  /// them.  For a stream that cannot be read again, where reading on to the
  /// match's end could mean reading without end («y.*» on an endless pipe).
  std::int64_t extent_read_limit = -1;
  /// The text in memory is a piece of a longer one that goes on past it:
  /// with `extent`, -1 as the length when the match may go on past the
  /// piece (the anchored run was still alive at its end, or «$» ends it).
  bool more_follows = false;
};

class SearchPlan {
 public:
  /// Every threshold of the strategies, so that tests reach each of them
  /// on short texts; the defaults are what the component uses.
  struct Tuning {
    /// Memory for an automaton's cache; when it fills up the search goes on
    /// with the NFA simulation.  0: no automaton at all.
    std::size_t dfa_budget = std::size_t{16} << 20;
    /// Search backwards where that is cheaper (end-anchored patterns, the
    /// rest of a «.*» head) when the text is in memory and no observer is
    /// set.
    bool reverse = true;
    /// With an observer, a string is scanned in pieces of this many bytes
    /// and the failed starts are reported after each (at least 1).
    std::size_t report_block = std::size_t{16} << 10;
    /// Programs of more items try start positions one by one first
    /// (Verifier.h), on texts in memory, before the scan that keeps the
    /// starts.
    std::size_t long_program = 1024;
    /// A «.*» head's rest of classes up to this length is searched
    /// backwards by comparison rather than by automaton.
    std::size_t short_tail = 16;
    /// The first piece of the «.*» head's turns (doubling up to 1 MiB).
    std::size_t dotstar_piece = 4096;
    /// The most bytes carried from one block of a stream or source into
    /// the next, unjudged.
    std::size_t carry = 4096;
    /// Characters read from a source of the application's own at a time.
    std::size_t source_block = 4096;
    /// A literal that both the two-way search and ClassRun can search is
    /// searched by each in turn, this many bytes a turn, timed, and then by the faster
    /// (at least 1).
    std::size_t literal_judge = std::size_t{16} << 10;
    /// The start finder's prefix literal is chosen again from a sample of
    /// the text once a search has skipped this many bytes (at least 1) …
    std::uint64_t literal_sample = std::uint64_t{64} << 10;
    /// … and then again whenever this many false candidates (at least 1)
    /// came closer together than StartFinder::kDenseSpan bytes on average.
    std::uint32_t literal_watch = 64;
    /// The first search of a short unanchored program with a cache checks
    /// the starts its finder lets through one by one, with no automaton
    /// built, while they lie within this many bytes (0: never).
    std::size_t early_start = 4096;
    /// The forward scan of a text in memory first checks this many of the
    /// start finder's candidates one by one where they stand (an early
    /// match then costs its candidates alone), and goes on with its
    /// automata from the first one left; 0: the automata from the start.
    std::uint32_t early_candidates = 8;
    /// A later search of a short program led by a class and its star whose
    /// start finder also searches an inner item checks the starts within
    /// this many bytes one by one first, each run of the leading set once,
    /// with no finder call (0: never).
    std::size_t early_walk = 32;
  };

  /// A plan for `tokens`.  The plan copies what it needs; the list may
  /// change or die afterwards.
  explicit SearchPlan(const TTokenList& tokens);
  /// A plan for `tokens` with non-default knobs.
  SearchPlan(const TTokenList& tokens, const Tuning& tuning);
  ~SearchPlan();
  SearchPlan(const SearchPlan&) = delete;
  SearchPlan& operator=(const SearchPlan&) = delete;

  /// Searches `text` with `cache`.  `observer` may be null: then nothing is
  /// reported.
  SearchOutcome Search(std::string_view text, SearchCache& cache, StartObserver* observer,
                       const SearchRequest& request = {}) const;
  /// The same with a cache of its own for this one search.
  SearchOutcome Search(std::string_view text, StartObserver* observer) const;
  /// Search(text, cache, nullptr, {1, true}): the whole text from its first
  /// byte, unobserved, its match measured (a stream in memory, which the
  /// caller cannot measure later).
  [[gnu::noinline]] SearchOutcome SearchMeasured(std::string_view text, SearchCache& cache) const;
  /// Searches the first `length` bytes of a seekable `stream` from its
  /// first byte, reading blocks of at most `block_size` bytes into the
  /// cache's buffer (the first of at most 256 bytes, each next one twice
  /// the last: an early match reads little).  The position is set before every block read, and Read
  /// is called until the block is full or the stream ends; a stream that ends early raises the
  /// stream read error only when the outcome needs a byte it did not deliver.  Afterwards the
  /// stream stands just past the last byte read, or where it stood when the outcome needed no byte
  /// at all.
  SearchOutcome SearchStream(classlib::TStream& stream, std::int64_t length, std::size_t block_size,
                             SearchCache& cache, StartObserver* observer,
                             const SearchRequest& request = {}) const;
  /// The same with a cache of its own for this one search.
  SearchOutcome SearchStream(classlib::TStream& stream, std::int64_t length, std::size_t block_size,
                             StartObserver* observer) const;
  /// Searches a stream that cannot seek, from where it stands until Read
  /// returns 0, in blocks of at most `block_size` bytes, in constant memory
  /// (a token list that is not a chain excepted: it is read whole first).
  /// Ends as soon as the outcome is known.
  SearchOutcome SearchForwardOnly(classlib::TStream& stream, std::size_t block_size,
                                  SearchCache& cache, StartObserver* observer,
                                  const SearchRequest& request = {}) const;
  /// Searches a source of the application's own: every character read
  /// once, in increasing order, asking GetLength before each (a token list
  /// that is not a chain: step by step, GetLength asked at every bound).
  SearchOutcome SearchSource(TSource& source, SearchCache& cache, StartObserver* observer,
                             const SearchRequest& request = {}) const;

  /// True when the list is of the builder's chain shape and is searched by
  /// the automata; false when it is searched step by step.
  bool Compiled() const;
  /// How far before the last start it has reported failed a search that
  /// reads in order (ReadsInOrder) may still read: the start finder looks
  /// back once over the bytes it skipped to choose its literal.
  static constexpr std::int64_t kInOrderLookBack = std::int64_t{64} << 10;
  /// True when a search of a string with an observer reads it in order:
  /// forwards from its first start, never more than kInOrderLookBack bytes
  /// before the last start it has reported failed, and ahead of where it
  /// stands only a bounded number of bytes (besides a sample of a few KiB
  /// spread over the text), so a caller may let the part of a long text
  /// behind the reported starts go as the search goes (the literal, the
  /// forward scan, and the inner literal road when the part after its
  /// literal has a bounded length).  False when a search may read from the
  /// text's end first (an end anchor, «.*» first or inside) or far ahead,
  /// and for a list searched step by step.
  bool ReadsInOrder() const;
  /// True when a search of a long string reads a sample of a few KiB spread
  /// over the whole of it early on, within its first MiB (the inner literal
  /// road orders its literals by the text's bytes once the first 64 KiB
  /// gave no match).
  bool SamplesText() const;
  /// The name of the strategy chosen (Strategy.h).
  const char* StrategyName() const;

 private:
  // A text in memory on the full road (out of line: Search answers the
  // common call before it).
  [[gnu::noinline]] SearchOutcome SearchMemory(std::string_view text, SearchCache& cache,
                                               StartObserver* observer,
                                               const SearchRequest& request) const;
  // The step road for a list that is not a chain, from `from`.
  SearchOutcome StepFrom(TSource& source, std::int64_t from, StartObserver* observer,
                         const SearchRequest& request) const;
  struct Impl;
  std::unique_ptr<const Impl> impl_;
};

}  // namespace rx::engine
