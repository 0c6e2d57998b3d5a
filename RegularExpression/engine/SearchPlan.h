// SearchPlan: the compiled search plan made from a token list.
//
// The plan answers the question the step-by-step matcher answers, start
// position by start position, but for the whole text at once: the leftmost
// start position p (1-based, 1 … length) at which the token list matches, or
// 0.  It knows tokens and bytes, nothing of the component: the component
// hands it the bytes (a string, or a stream read in blocks) and, when a
// progress handler is set, an observer that it tells, in increasing order,
// which start positions failed.
//
// Contract with the observer: before Search returns a match at r, it has
// reported every start 1 … r − 1 as failed; when nothing matches it has
// reported every start 1 … length.  Reports come in increasing order in
// batches, each soon after the outcome of its starts is known.  When the
// observer answers false the search ends at once with `stopped` set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "RegularExpression/Tokens.h"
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
};

class SearchPlan {
 public:
  /// Knobs for tests and benchmarks; the defaults are what the component
  /// uses.
  struct Tuning {
    /// Memory for the automaton's cache; when it fills up the search goes on
    /// with the NFA simulation.  0: no automaton at all.
    std::size_t dfa_budget = std::size_t{16} << 20;
    /// Search an end-anchored pattern backwards from the end of a string
    /// when no observer is set.
    bool reverse = true;
    /// With an observer, a string is scanned in pieces of this many bytes
    /// and the failed starts are reported after each (at least 1).
    std::size_t report_block = std::size_t{16} << 10;
  };

  /// A plan for `tokens`.  The plan copies what it needs; the list may
  /// change or die afterwards.
  explicit SearchPlan(const TTokenList& tokens);
  /// A plan for `tokens` with non-default knobs.
  SearchPlan(const TTokenList& tokens, const Tuning& tuning);
  ~SearchPlan();
  SearchPlan(const SearchPlan&) = delete;
  SearchPlan& operator=(const SearchPlan&) = delete;

  /// Searches `text`.  `observer` may be null: then nothing is reported.
  SearchOutcome Search(std::string_view text, StartObserver* observer) const;
  /// Searches the first `length` bytes of `stream` from its first byte,
  /// reading blocks of `block_size` bytes and holding a bounded amount of
  /// the stream in memory.  A read error reaches the caller unchanged.
  /// Afterwards the stream stands just past the last byte read (the end of
  /// the block in which the outcome was decided), or where it stood when
  /// the outcome needed no byte at all.
  SearchOutcome SearchStream(classlib::TStream& stream, std::int64_t length, std::size_t block_size,
                             StartObserver* observer) const;

  /// True when the list is of the builder's chain shape and is searched by
  /// the automata; false when it is searched step by step.
  bool Compiled() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rx::engine
