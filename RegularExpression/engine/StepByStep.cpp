// The step-by-step search.  See StepByStep.h.
#include "RegularExpression/engine/StepByStep.h"

#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

// Tries one start after another; a match returns before its own start is fed as failed, and a feed
// that stops ends the search.
SearchOutcome StepByStepSearch(const TTokenList& tokens, TSource& source, FailureFeed& feed,
                               std::int64_t first, TTokenMatcher& matcher) {
  // Positions are 1-based, so an empty text gets no attempt.
  for (std::int64_t p = first; p <= source.GetLength(); ++p) {
    matcher.ForgetFailures();
    if (matcher.MatchTokenList(tokens, p)) return {p, false};
    if (!feed.Upto(p)) return {0, true};
  }
  return {0, false};
}

}  // namespace rx::engine
