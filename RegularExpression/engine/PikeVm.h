// PikeVm: the NFA simulation with an explicit start per state, the
// guaranteed-linear engine behind the DFA.
//
// How it works.  For each NFA state of a Program (Program.h) it keeps the
// earliest start of a thread in that state, or none.  A byte moves every
// thread along its item (a class to the next state, a star to itself); a
// new thread enters state 0 at every position (unanchored) or only at the
// first; the closure then carries each star state's start on to the next
// state when that is earlier.  When the accepting state holds a thread and
// no live thread started earlier, its start is the leftmost matching start.
// If an earlier thread is still alive (the DFA's group order says this does
// not happen for chain programs, but nothing here relies on it), that start
// becomes a candidate: new threads stop, later ones are dropped, and the
// simulation goes on until the earlier threads die or one of them accepts.
//
// Cost.  O(n) per byte for n items, no allocation after construction, no
// recursion; the DFA hands over to it when its cache is full, so that every
// search stays within O(text × pattern) time and bounded memory.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "RegularExpression/engine/Program.h"

namespace rx::engine {

class PikeVm {
 public:
  /// No thread.
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  enum class Status : std::uint8_t { kMore, kMatch, kDead };

  /// A simulation of `prog`; `unanchored`: a thread enters at every
  /// position.  The program must outlive the simulation.
  PikeVm(const Program& prog, bool unanchored);

  /// Only the thread that enters at `position` (1-based).
  void Reset(std::int64_t position);
  /// The given threads (NFA state, start) at `position`; further threads
  /// enter from the next position on as the mode says.
  void Load(const std::vector<std::pair<std::uint32_t, std::int64_t>>& threads,
            std::int64_t position);
  /// Looks at the accepting state at the current position and decides the
  /// match when it can (not for an end-anchored program).
  Status Settle();
  /// Consumes bytes [p, end), the first at the current position, stopping
  /// after the byte that decides a match or leaves no thread.
  Status Feed(const std::uint8_t* p, const std::uint8_t* end);
  /// After the last byte: the decision at the end of the text.
  Status End(std::int64_t length);
  /// The matching start once Settle, Feed or End said kMatch.
  std::int64_t Match() const { return match_; }
  /// The earliest start of a live thread, or kNone.
  std::int64_t LowestLive() const;
  /// The position of the next byte.
  std::int64_t Position() const { return position_; }

 private:
  void Closure(std::vector<std::int64_t>& starts) const;

  const Program& prog_;
  bool unanchored_;
  bool entering_;  // threads still enter
  std::vector<std::int64_t> cur_, next_;
  std::int64_t position_ = 1;
  std::int64_t candidate_ = 0;  // a start known to match; earlier threads still live
  std::int64_t match_ = 0;
};

}  // namespace rx::engine
