// The step-by-step search for token lists of other shapes.  See StepFallback.h.
#include "RegularExpression/engine/StepFallback.h"

#include "RegularExpression/Matcher.h"

namespace rx::engine {

SearchOutcome StepFallback(const TTokenList& tokens, TSource& source, std::int64_t length,
                           StartObserver* observer) {
  TTokenMatcher matcher(source, /*remember_failures=*/true);
  for (std::int64_t p = 1; p <= length; ++p) {
    matcher.ForgetFailures();
    if (matcher.MatchTokenList(tokens, p)) return {p, false};
    if (observer != nullptr && !observer->StartsFailed(p, p)) return {0, true};
  }
  return {0, false};
}

}  // namespace rx::engine
