// The strategy of literal programs: classes only, neither anchored, whose
// sets TwoWay can fold (exact literals, ASCII case ignored).  See
// Strategy.h.
//
// No automaton: a literal of up to StartFinder::kPrefixMax bytes is found
// by the plan's start finder, whose pair search checks the whole literal
// and whose choice of pair follows the bytes of the text (Finders.h); a
// longer one, or one of larger sets, by the two-way search, in time linear
// in pattern plus text whatever the literal's periods.  With an observer
// the text is searched piece by piece (Tuning::report_block) and the
// starts of each piece are reported failed after it.  A text that is not
// in memory goes to the forward scan.
#include <algorithm>

#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

class LiteralSearch final : public Strategy {
 public:
  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    if (data == nullptr) return ScanForward(context);
    const auto length = static_cast<std::size_t>(context.input.Length());
    const std::size_t m = plan.prog.items.size();
    const std::size_t piece =
        context.feed.Active() ? plan.tuning.report_block : std::max<std::size_t>(length, 1);
    StartFinder::Cursor cursor;
    cursor.NewPiece(data);
    for (std::size_t a = 0; a < length; a += piece) {
      // The starts [a, limit) are judged in this round.
      const std::size_t limit = std::min(length, a + piece);
      const std::size_t stop = std::min(length, limit + m - 1);
      const std::uint8_t* const q = plan.two_way ? plan.two_way->Find(data + a, data + stop)
                                                 : plan.finder.Next(cursor, data + a, data + stop);
      if (q + m <= data + stop) return context.feed.Matched(q - data + 1);
      if (!context.feed.Upto(static_cast<std::int64_t>(limit))) return {0, true};
    }
    return context.feed.Failed(static_cast<std::int64_t>(length));
  }
  const char* Name() const override { return "literal"; }
};

}  // namespace

std::unique_ptr<Strategy> MakeLiteral() { return std::make_unique<LiteralSearch>(); }

}  // namespace rx::engine
