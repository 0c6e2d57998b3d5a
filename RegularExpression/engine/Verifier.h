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
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace rx::engine
