// The forward search for the rest after a «.*»: the part T of «.*T» or of
// H «.*» T, searched as a program of its own, unanchored, with its start
// finder (a literal T is found at memory speed).  See Strategy.h.
//
// The search goes on window after window from where it was asked to begin,
// carrying the bytes its finder cannot judge yet into the next window, as
// the forward scan does.  Asked for the first occurrence it stops there;
// asked for the last (to measure a match that runs to it) it starts again
// one byte after each occurrence found, until the end of the text.
#include <algorithm>
#include <optional>

#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

std::int64_t ScanRest(SearchContext& context, Window w, bool last, std::int64_t keep) {
  const PlanParts& plan = context.plan;
  const std::size_t hold = plan.tuning.carry;
  std::optional<ForwardScanner> scan;
  scan.emplace(plan.rest, context.Rest(), w.first);
  std::int64_t found = 0;
  for (;;) {
    const ForwardScanner::Status st = scan->Feed(w.data, w.size, w.last ? 0 : hold);
    if (st == ForwardScanner::Status::kMatch) {
      found = scan->Match();
      if (!last) return found;
      // On from the byte after its start (occurrences may overlap); those
      // bytes are still held, since the scan kept every live start's.
      const std::int64_t next = found + 1;
      w = context.input.Held(next);
      if (w.first != next) return found;  // cannot happen: see the keep below
      scan.emplace(plan.rest, context.Rest(), next);
      continue;
    }
    if (w.last && scan->Position() == w.first + static_cast<std::int64_t>(w.size)) break;
    // The bytes of every live start are kept (they are few: the finder
    // judges all but the last few bytes of a window), and those from
    // `keep` on while they fit in the carry.
    const std::int64_t at = scan->Position();
    std::int64_t from = std::min(scan->LowestLive(), at);
    if (keep > 0 && at - keep <= static_cast<std::int64_t>(hold / 2)) from = std::min(from, keep);
    w = context.input.From(at, from);
  }
  const std::int64_t length = context.input.End();
  if (scan->End(length) == ForwardScanner::Status::kMatch) found = scan->Match();
  return found;
}

}  // namespace rx::engine
