// The strategy of programs whose answer needs no byte: one that can never
// match reports every start failed; one of stars only, not end-anchored,
// matches the empty string at position 1 of any text that has a position
// 1.  See Strategy.h.
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

class Decided final : public Strategy {
 public:
  SearchOutcome Search(SearchContext& context) const override {
    if (context.plan.prog.never) return context.feed.Failed(context.input.Length());
    if (context.input.From(1).size != 0) return {1, false};
    context.input.End();  // an empty text, or one that could not deliver its first byte
    return {0, false};
  }
  std::int64_t Find(const PlanParts& plan, Automata& /*automata*/, const std::uint8_t* /*text*/,
                    std::size_t size) const override {
    return !plan.prog.never && size != 0 ? 1 : 0;
  }
  const char* Name() const override { return "decided"; }
};

}  // namespace

std::unique_ptr<Strategy> MakeDecided() { return std::make_unique<Decided>(); }

}  // namespace rx::engine
