// Extent: where a match ends, once its start is known.
//
// In this pattern language (single-character items, stars, whole-text
// anchors, no alternation) the step-by-step matcher's first successful
// path from a start (greedy repeats that give back one character at a
// time, continuation lists in order) ends where the longest match from
// that start ends.  So the end is found by the program's NFA run anchored
// at the start, remembering the last position at which it accepted, until
// no state is left or the text ends: each byte is read once, from the
// start on, never a second pass over the text before the start.  An
// end-anchored match ends at the end of the text by definition.  The tests
// check the claim against the step-by-step matcher's own path.
//
// The sets of live NFA states met are kept as the states of a small
// automaton, built lazily, one transition per byte class when first
// needed, and kept across restarts: a listing measures millions of
// matches with the same few sets, so a byte costs one table look-up, not a
// walk over the live states.  A transition holds the target's row in the
// table and, in its low bit, whether the target accepts, so that the
// look-up of the next byte waits on that one load alone (a short match is
// measured in a few nanoseconds a byte, with nothing to set up).  When the automaton reaches its
// budget it is emptied and built anew from the current set; a program of many items is run over its
// sparse state sets directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "RegularExpression/engine/Marks.h"
#include "RegularExpression/engine/Program.h"

namespace rx::engine {

class ExtentScanner {
 public:
  /// The run of `prog` (which must outlive it) from a matching start.
  explicit ExtentScanner(const Program& prog);
  /// Starts over, at another matching start (the storage is kept).
  void Restart();
  /// The program it runs.
  const Program& Runs() const { return prog_; }
  /// Reads the next bytes; false once no state is left (the end is known).
  bool Feed(const std::uint8_t* data, std::size_t size);
  /// Bytes covered by the longest match seen so far (0: the empty match).
  std::int64_t Length() const { return longest_; }

 private:
  // A set of live states, sorted, as a key.
  struct SetHash {
    std::size_t operator()(const std::vector<std::uint32_t>& set) const;
  };
  static constexpr std::int32_t kDead = 0;      // the empty set (state and entry)
  static constexpr std::int32_t kUnknown = -1;  // a transition not built yet

  bool AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out);
  // The live states after `from` reads `byte`, into next_.
  void Step(const std::vector<std::uint32_t>& from, std::uint8_t byte);
  // The automaton's state for next_ (sorted), made when new.
  std::int32_t StateOf();
  // Empties the automaton: only the dead state is left.
  void Clear();
  // The entry of the transition from the state at `row` on `byte`, built
  // now (and stored unless the automaton had to start again).
  std::int32_t Build(std::int32_t row, std::uint8_t byte);
  // The table entry that leads to state `id`: its row, shifted, and its
  // accepting bit.
  std::int32_t EntryOf(std::int32_t id) const {
    return ((id * prog_.class_count) << 1) | accepts_[static_cast<std::size_t>(id)];
  }
  bool FeedSparse(const std::uint8_t* data, std::size_t size);

  const Program& prog_;
  const bool lazy_;  // runs the automaton (not too many items)
  Marks marks_;
  std::vector<std::uint32_t> cur_, next_;  // sparse run: the live states
  std::int64_t read_ = 0;
  std::int64_t longest_ = 0;
  // The automaton: per state its set, whether it accepts, and a row of
  // transition entries (EntryOf) per byte class.
  std::vector<std::vector<std::uint32_t>> sets_;
  std::vector<std::uint8_t> accepts_;
  std::vector<std::int32_t> entries_;
  std::unordered_map<std::vector<std::uint32_t>, std::int32_t, SetHash> ids_;
  std::size_t held_ = 0;           // state entries held in sets_
  std::int32_t start_ = kUnknown;  // a state number
  std::int32_t row_ = kDead;       // where the run stands: a state's row
};

}  // namespace rx::engine
