// The strategy of end-anchored programs.  See Strategy.h.
//
// Of fixed length m (classes only), only the start length − m + 1 can
// match, and one comparison decides.  Otherwise, when the text is in
// memory and no observer waits for failed starts in order, the lowest
// start is found reading backwards from the end (Scanner.h), which for
// «abc$» reads three bytes; of «H .* $» with H a literal, the first H is
// the answer, found by its finder.  Elsewhere the forward scan answers.
#include <algorithm>

#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

// An end-anchored program of m classes can only match at length − m + 1
// (and, start-anchored too, only when that is 1).
SearchOutcome FixedAtEnd(const Program& prog, const std::uint8_t* data, std::int64_t length,
                         FailureFeed& feed) {
  const auto m = static_cast<std::int64_t>(prog.items.size());
  const std::int64_t start = length - m + 1;
  // m = 0 («$»): only the empty match at length + 1, which is no start.
  if (m == 0 || start < 1 || (prog.start_anchored && start != 1)) return feed.Failed(length);
  for (std::int64_t j = 0; j < m; ++j)
    if (!prog.SetOf(static_cast<std::size_t>(j)).Contains(data[start - 1 + j]))
      return feed.Failed(length);
  return feed.Matched(start);
}

class EndAnchored final : public Strategy {
 public:
  EndAnchored(bool fixed, bool head_literal) : fixed_(fixed), head_literal_(head_literal) {}
  std::int64_t Find(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                    std::size_t size) const override {
    const auto length = static_cast<std::int64_t>(size);
    if (head_literal_) return plan.head_finder.First(text, text + size, plan.head.items.size());
    if (fixed_) {
      FailureFeed unheard(nullptr);
      return FixedAtEnd(plan.prog, text, length, unheard).position;
    }
    if (!plan.tuning.reverse) return kFullRoad;
    Dfa* const backward = automata.Backward();
    if (backward == nullptr) return kFullRoad;
    const std::int64_t start = ReverseLowestStart(*backward, text, length);
    if (start < 0) return kFullRoad;
    // Led by «.*»: a start of the rest that reaches the end makes the
    // star's start, position 1, the answer.
    return plan.leading_star && start > 0 ? 1 : start;
  }

  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    if (data != nullptr && !context.feed.Active()) {
      const auto size = static_cast<std::size_t>(context.input.Length());
      if (const std::int64_t at = Find(plan, context, data, size); at != kFullRoad)
        return {at, false};
    }
    if (data != nullptr && fixed_)
      return FixedAtEnd(plan.prog, data, context.input.Length(), context.feed);
    return ScanForward(context);
  }
  const char* Name() const override { return fixed_ ? "fixed at end" : "end-anchored"; }

 private:
  bool fixed_;
  bool head_literal_;  // «H .* $» with H a literal (PlanParts::head)
};

}  // namespace

std::unique_ptr<Strategy> MakeEndAnchored(const PlanParts& plan) {
  const bool fixed = std::all_of(plan.prog.items.begin(), plan.prog.items.end(),
                                 [](const Item& i) { return i.kind == Item::Kind::kClass; });
  return std::make_unique<EndAnchored>(fixed, !plan.head.items.empty());
}

}  // namespace rx::engine
