// ShuffleScan: a first-end automaton of at most 16 states, run by byte
// shuffles so that a byte costs one single-cycle instruction on the chain
// from state to state instead of a table load.
//
// How it works.  The automaton's reachable states are all built at once
// and numbered 0 … 15, the plain ones (that the scan passes without a look)
// first and the special ones (accepting, dead, accelerated) after them.
// For every byte b a 16-byte row holds the number of the successor of each
// state on b; the current state is held in every lane of a vector, so a
// shuffle of the row of b by it yields the successor, again in every lane.
// The row loads do not depend on the state and run ahead; only the
// shuffles form the chain.  The highest state met is kept on the side, and
// after 16 bytes a block that met a special state is given back, undone,
// to the table scan (Scanner.h), which finds the exact byte: the shuffle
// scan is a way to cross long stretches, never the one that decides.
//
// Cost.  Building reads up to 17 states' transitions through the lazy
// automaton; the table takes 4 KiB.  The scan needs SSSE3 (checked at run
// time); without it no table is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace rx::engine {

class Dfa;

class ShuffleTable {
 public:
  /// The most states a table holds: the lanes of a vector.
  static constexpr std::size_t kStates = 16;

  /// The table of `dfa` (made in first-end mode) with its current flags;
  /// null when more than kStates states are reachable, when the cache
  /// fills up while building, when no reachable state is plain, or when
  /// the processor lacks the shuffle instruction.
  static std::unique_ptr<ShuffleTable> Make(Dfa& dfa);

  /// Reads [p, end) from the automaton's state `state` (premultiplied id)
  /// block of 16 bytes after block, while a block meets no special state;
  /// returns where the first block that does (or the last bytes, less than
  /// a block) begins, with `state` the state there.  `quiet` becomes the
  /// last end of a block read in which the automaton stood in its initial
  /// state, when there is one.
  const std::uint8_t* Run(std::int32_t& state, const std::uint8_t* p, const std::uint8_t* end,
                          const std::uint8_t*& quiet) const;

 private:
  ShuffleTable() = default;
  alignas(16) std::array<std::array<std::uint8_t, kStates>, 256> rows_{};  // by byte
  std::array<std::int32_t, kStates> ids_{};  // the automaton's id of each number
  std::size_t count_ = 0;                    // states numbered
  std::uint8_t special_ = 0;                 // numbers from here on are special
  std::uint8_t initial_ = 0;                 // the number of the initial state
};

}  // namespace rx::engine
