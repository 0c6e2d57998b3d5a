// The step-by-step strategy.  See StepByStep.h.
#include "RegularExpression/engine/StepByStep.h"

#include "RegularExpression/Matcher.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

SearchOutcome StepByStepSearch(const TTokenList& tokens, TSource& source, FailureFeed& feed) {
  TTokenMatcher matcher(source, /*remember_failures=*/true);
  for (std::int64_t p = 1; p <= source.GetLength(); ++p) {
    matcher.ForgetFailures();
    if (matcher.MatchTokenList(tokens, p)) return {p, false};
    if (!feed.Upto(p)) return {0, true};
  }
  return {0, false};
}

namespace {

class StepByStep final : public Strategy {
 public:
  SearchOutcome Search(SearchContext& context) const override {
    return StepByStepSearch(context.plan.tokens, context.input.AsSource(), context.feed);
  }
  const char* Name() const override { return "step by step"; }
};

}  // namespace

std::unique_ptr<Strategy> MakeStepByStep() { return std::make_unique<StepByStep>(); }

}  // namespace rx::engine
