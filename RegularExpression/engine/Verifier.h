// Verifier: the anchored check of one start position, for long programs.
//
// For a program of many items the forward scan may have to carry one thread
// for every start position still alive (millions, for a long literal laid
// over a text that repeats most of it), and every byte then costs that much.
// Checking start positions one at a time, as the step-by-step loop does,
// finds such a match at once when it starts early.  The verifier runs the
// NFA anchored at one start over a sparse set of states, so a byte costs the
// number of live states, not the length of the program, and it gives up
// after a budget of state steps proportional to the program's length.  The
// plan then continues with the forward scan from that start on, which keeps
// the whole search within O(text × pattern).
//
// EarlyStart does the same for the first search of a short program, whose
// states fit in the bits of one word: while the answer lies within the
// first few lines, checking the starts one by one costs less than making
// the automata the later searches use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RegularExpression/engine/Finders.h"
#include "RegularExpression/engine/Marks.h"
#include "RegularExpression/engine/Program.h"

namespace rx::engine {

class Verifier {
 public:
  enum class Result : std::uint8_t { kMatch, kFail, kGaveUp };

  /// A verifier for `prog`, which must outlive it.
  explicit Verifier(const Program& prog);
  /// Whether the program matches `text` (of `length` bytes) from 1-based
  /// `start`, giving up after `budget` state steps.
  Result Check(const std::uint8_t* text, std::int64_t length, std::int64_t start,
               std::uint64_t budget);
  /// The state steps the last Check took.
  std::uint64_t Steps() const { return steps_; }
  /// The budget that keeps the total within O(text × pattern).
  std::uint64_t Budget() const {
    return 8 * (static_cast<std::uint64_t>(prog_.items.size()) + 1) + 4096;
  }

 private:
  bool AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out);

  const Program& prog_;
  std::vector<std::uint32_t> cur_, next_;
  Marks marks_;
  std::uint64_t steps_ = 0;
};

/// The most items EarlyStart takes: its NFA states fit in one word.
inline constexpr std::size_t kEarlyItems = 63;

/// The leftmost start (1-based) of a match of `prog` (a chain of at most
/// kEarlyItems items, neither start- nor end-anchored) among the first
/// `max_start` starts of `text` (`length` bytes), for the first search of
/// a plan: every start that `finder` lets through is checked on its own, the
/// NFA states held as the bits of one word, so that nothing is built or
/// allocated (the automata cost a first search that ends within a few
/// lines many times what they save it).  0 when no start of the whole text
/// matches; -1 when the answer lies past `max_start` or the checks took
/// more than `budget` state steps: then, with `unjudged` (may be null), the
/// first start not yet judged is left there (every start below it fails).
/// Without `use_finder` every start is a candidate (for a warm search of a
/// program led by a class and its star, whose runs are checked once each,
/// where the finder costs more a call than the first few starts do).
std::int64_t EarlyStart(const Program& prog, const StartFinder& finder, const std::uint8_t* text,
                        std::int64_t length, std::int64_t max_start, std::uint64_t budget,
                        std::int64_t* unjudged = nullptr, bool use_finder = true);

}  // namespace rx::engine
