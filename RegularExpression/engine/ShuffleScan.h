// ShuffleScan: a first-end automaton of at most 32 states, run by byte
// shuffles so that a byte costs a single-cycle instruction or two on the
// chain from state to state instead of a table load.
//
// How it works.  The automaton's reachable states are all built at once
// and numbered 0 … 31, the plain ones (that the scan passes without a look)
// first and the special ones (accepting, dead, accelerated) after them.
// For every byte b two 16-byte rows hold the number of the successor of
// each state on b: states 0 … 15 in the first, 16 … 31 in the second.  The
// current state is held in every lane of a vector.  Up to 16 states, a
// shuffle of the first row of b by it yields the successor, again in every
// lane (SSSE3).  Up to 32, both rows are shuffled by it (a shuffle reads
// the low four bits of the index) and a blend keeps the second where the
// state is above 15, by a compare that runs beside the shuffles: two steps
// on the chain a byte (SSE4.1; the same loop in VEX form where AVX2 is
// present).  Where the results of two shuffles meet in one instruction the
// step costs about two and a half cycles here, against one for a single
// shuffle.  The row loads do not depend on the state
// and run ahead; only the shuffles and the blend form the chain.  The
// highest state met is kept on the side, and after 16 bytes a block that
// met a special state is given back, undone, to the table scan
// (Scanner.h), which finds the exact byte: the shuffle scan is a way to
// cross long stretches, never the one that decides.
//
// Cost.  Building reads up to 33 states' transitions through the lazy
// automaton; the table takes 8 KiB.  The loops are chosen at run time;
// where the processor lacks them no table is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

class Dfa;

class ShuffleTable {
 public:
  /// The most states a table holds: the lanes of two vectors.
  static constexpr std::size_t kStates = 32;
  /// The most states one shuffle a byte runs.
  static constexpr std::size_t kOneShuffle = 16;

  /// The table of `dfa` (made in first-end mode) with its current flags,
  /// run by the loop of `isa` (capped at what the processor runs; kSse2
  /// stands for the SSSE3 and SSE4.1 loops, kAvx2 for their VEX form);
  /// null when more than kStates states are reachable, when the cache
  /// fills up while building, when no reachable state is plain, or when
  /// the processor lacks the instructions the loop needs.
  static std::unique_ptr<ShuffleTable> Make(Dfa& dfa, VectorIsa isa = VectorIsa::kBest);

  /// Reads [p, end) from the automaton's state `state` (premultiplied id)
  /// block of 16 bytes after block, while a block meets no special state;
  /// returns where the first block that does (or the last bytes, less than
  /// a block) begins, with `state` the state there.  `quiet` becomes the
  /// last end of a block read in which the automaton stood in its initial
  /// state, when there is one.
  const std::uint8_t* Run(std::int32_t& state, const std::uint8_t* p, const std::uint8_t* end,
                          const std::uint8_t*& quiet) const;

  /// How many states the table holds.
  std::size_t StateCount() const { return count_; }

 private:
  enum class Loop : unsigned char { kOne, kTwo, kTwoVex };  // shuffles a byte, encoding

  ShuffleTable() = default;
  // By byte: the successors of states 0 … 15, then of 16 … 31.
  alignas(32) std::array<std::array<std::uint8_t, kStates>, 256> rows_{};
  std::array<std::int32_t, kStates> ids_{};  // the automaton's id of each number
  std::size_t count_ = 0;                    // states numbered
  std::uint8_t special_ = 0;                 // numbers from here on are special
  std::uint8_t initial_ = 0;                 // the number of the initial state
  Loop loop_ = Loop::kOne;
};

}  // namespace rx::engine
