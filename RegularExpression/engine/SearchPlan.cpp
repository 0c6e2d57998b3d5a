// A first, plain search plan: the step-by-step matcher over the bytes,
// remembering failures within each attempt.  Correct for every list, but it
// costs one attempt per start position.
#include "RegularExpression/engine/SearchPlan.h"

#include "RegularExpression/Matcher.h"
#include "RegularExpression/Sources.h"

namespace rx::engine {

struct SearchPlan::Impl {
  TTokenList tokens;
};

SearchPlan::SearchPlan(const TTokenList& tokens) : impl_(std::make_unique<Impl>()) {
  impl_->tokens.Assign(tokens);
}

SearchPlan::~SearchPlan() = default;

namespace {
SearchOutcome StepByStep(const TTokenList& tokens, TSource& source, std::int64_t length,
                         StartObserver* observer) {
  TTokenMatcher matcher(source, true);
  for (std::int64_t p = 1; p <= length; ++p) {
    matcher.ForgetFailures();
    if (matcher.MatchTokenList(tokens, p)) return {p, false};
    if (observer != nullptr && !observer->StartsFailed(p, p)) return {0, true};
  }
  return {0, false};
}
}  // namespace

SearchOutcome SearchPlan::Search(std::string_view text, StartObserver* observer) const {
  TStringSource source{classlib::AnsiString(text)};
  return StepByStep(impl_->tokens, source, source.GetLength(), observer);
}

SearchOutcome SearchPlan::SearchStream(classlib::TStream& stream, std::int64_t length,
                                       std::size_t /*block_size*/, StartObserver* observer) const {
  TStreamSource source(stream);
  return StepByStep(impl_->tokens, source, length, observer);
}

}  // namespace rx::engine
