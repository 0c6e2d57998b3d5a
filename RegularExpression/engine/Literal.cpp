// The strategy of literal programs: classes only, neither anchored, one
// class, short and of few sets (ClassRun) or with sets TwoWay can fold
// (exact literals, ASCII case ignored).  See Strategy.h.
//
// No automaton: a single class is found by the start finder's byte search
// (memchr for one byte); a literal of up to StartFinder::kPrefixMax bytes is found
// by the plan's start finder, whose pair search checks the whole literal
// and whose choice of pair follows the bytes of the text (Finders.h); a
// short one of a few larger sets by ClassRun (every position of 64 starts
// at once), a longer one or one of more sets by the two-way search: both
// in time linear in pattern plus text, whatever the literal's periods.  With an observer
// the text is searched piece by piece (Tuning::report_block) and the
// starts of each piece are reported failed after it.  A text that is not
// in memory goes to the forward scan.
#include <algorithm>
#include <chrono>

#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

class LiteralSearch final : public Strategy {
 public:
  std::int64_t Find(const PlanParts& plan, Automata& /*automata*/, const std::uint8_t* text,
                    std::size_t size) const override {
    // One finder over the whole text; a race goes by Search, which times
    // its turns.
    if (plan.two_way && plan.class_run) return kFullRoad;
    const std::uint8_t* const end = text + size;
    const std::size_t m = plan.prog.items.size();
    if (!plan.two_way && !plan.class_run) return plan.finder.First(text, end, m);
    const std::uint8_t* const q =
        plan.two_way ? plan.two_way->Find(text, end) : plan.class_run->Find(text, end);
    return static_cast<std::size_t>(end - q) >= m ? q - text + 1 : 0;
  }

  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    if (data == nullptr) return ScanForward(context);
    const auto length = static_cast<std::size_t>(context.input.Length());
    if (!context.feed.Active())
      if (const std::int64_t at = Find(plan, context, data, length); at != kFullRoad)
        return {at, false};
    const std::size_t m = plan.prog.items.size();
    const std::size_t piece =
        context.feed.Active() ? plan.tuning.report_block : std::max<std::size_t>(length, 1);
    // Both searches at hand: they take turns of Tuning::literal_judge
    // bytes, kTurns in all, each turn timed, and the one with the less
    // time in all searches the rest.  Which is faster depends on the text
    // (the two-way search runs at memory speed where its pair of sets is
    // rare, ClassRun reads every block alike), and a sample of byte counts
    // does not tell it well enough: the two-way search's pair is not simply
    // the two rarest sets.  Turns that alternate see the same state of the
    // caches and of the processor's clock, which one turn each does not.
    Finder use = plan.two_way     ? Finder::kTwoWay
                 : plan.class_run ? Finder::kClassRun
                                  : Finder::kStart;
    const bool race = plan.two_way && plan.class_run;
    const std::size_t stretch = plan.tuning.literal_judge;
    std::size_t judge = race ? stretch : ~std::size_t{0};  // where the next turn ends
    int turns = 0;
    std::chrono::steady_clock::duration took[2]{};  // two-way search, ClassRun
    // The clock is read only in a race: a call costs about 20 ns, as much
    // as a whole search whose match comes early.
    auto started =
        race ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    StartFinder::Cursor cursor;
    cursor.NewPiece(data);
    const auto find = [&](std::size_t from, std::size_t to) {
      switch (use) {
        case Finder::kClassRun:
          return plan.class_run->Find(data + from, data + to);
        case Finder::kTwoWay:
          return plan.two_way->Find(data + from, data + to);
        case Finder::kStart:
          break;
      }
      return plan.finder.Next(cursor, data + from, data + to);
    };
    for (std::size_t a = 0; a < length; a += piece) {
      // The starts [a, limit) are judged in this round.
      const std::size_t limit = std::min(length, a + piece);
      for (std::size_t from = a; from < limit;) {
        const std::size_t upto = std::min(limit, judge);  // starts [from, upto) next
        const std::size_t stop = std::min(length, upto + m - 1);
        const std::uint8_t* const q = find(from, stop);
        if (q + m <= data + stop) return context.feed.Matched(q - data + 1);
        from = upto;
        if (from == judge) {
          const auto now = std::chrono::steady_clock::now();
          took[use == Finder::kClassRun ? 1 : 0] += now - started;
          started = now;
          if (++turns < kTurns) {
            use = use == Finder::kTwoWay ? Finder::kClassRun : Finder::kTwoWay;
            judge += stretch;
          } else {  // the faster goes on
            use = took[1] < took[0] ? Finder::kClassRun : Finder::kTwoWay;
            judge = ~std::size_t{0};
          }
        }
      }
      if (!context.feed.Upto(static_cast<std::int64_t>(limit))) return {0, true};
    }
    return context.feed.Failed(static_cast<std::int64_t>(length));
  }
  const char* Name() const override { return "literal"; }

 private:
  enum class Finder : std::uint8_t { kStart, kTwoWay, kClassRun };
  // Turns of the race, taken alternately (an even number: as many each).
  static constexpr int kTurns = 4;
};

}  // namespace

std::unique_ptr<Strategy> MakeLiteral() { return std::make_unique<LiteralSearch>(); }

}  // namespace rx::engine
