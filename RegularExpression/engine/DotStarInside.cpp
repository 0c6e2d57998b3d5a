// The strategy of programs H «.*» T (a star of every byte between two
// parts that each consume a byte), neither anchored.  See Strategy.h.
//
// A start p matches exactly when H matches from p and T occurs somewhere
// at or after the end of that match of H.  So with L the highest start of
// an occurrence of T, the answer is the leftmost start of a match of H
// that ends at or before L: the leftmost start of H in the text cut at L.
// On a text in memory with no observer waiting for failed starts, the
// reversed T is run backwards from the end (reverse-unanchored automaton:
// the first accepting byte is L), and then H forwards over the bytes
// before L, with H's own start finder.  For «ERROR.*timeout» on a log
// whose last line holds «timeout», that reads the last line and the text
// up to the first «ERROR», not the whole text; an H that is a literal
// (the start finder checks it whole) is found by its finder alone, with no
// automaton.  A short T of classes only is first compared at the last
// few hundred starts (a match on the last line needs no automaton).
// Elsewhere, or when an automaton's cache fills up, the forward scan
// answers alone.
#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

// The highest 0-based start of an occurrence of the program reversed in
// `dfa` (reverse-unanchored), or -1 when there is none, -2 when the
// automaton's cache filled up.
std::int64_t LastOccurrence(Dfa& dfa, const std::uint8_t* data, std::size_t size) {
  std::int32_t s = dfa.Start();  // first: it may add the first state to the tables
  const std::uint8_t* const cls = dfa.Classes();
  const std::int32_t* fast = dfa.FastTable();
  const std::uint8_t* p = data + size;  // the next byte to read is p[-1]
  while (p > data) {
    const std::int32_t t = fast[s + cls[p[-1]]];
    if (t >= 0) {
      s = t;
      --p;
      continue;
    }
    const std::int32_t next = dfa.Next(s, cls[p[-1]]);
    if (next < 0) return -2;
    fast = dfa.FastTable();
    s = next;
    --p;
    if ((dfa.Flags(s) & Dfa::kAccept) != 0) return p - data;
  }
  return -1;
}

// Bytes from the end within which a T of classes only is looked for by
// comparison before the automaton takes over.
constexpr std::size_t kNearEnd = 256;

// The highest 0-based start of T (`literal`) among the last kNearEnd + 1
// starts of the text; -1 when the whole text was looked at and T is not
// in it, -3 when T is not in that stretch (the rest is not looked at).
std::int64_t LastNearEnd(const LiteralMatcher& literal, const std::uint8_t* data,
                         std::size_t size) {
  const std::size_t m = literal.Size();
  if (size < m) return -1;
  const std::size_t lowest = size - m > kNearEnd ? size - m - kNearEnd : 0;
  for (std::size_t q = size - m + 1; q-- > lowest;)
    if (literal.Matches(data + q)) return static_cast<std::int64_t>(q);
  return lowest == 0 ? -1 : -3;
}

class DotStarInside final : public Strategy {
 public:
  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    if (data == nullptr || context.feed.Active() || !plan.tuning.reverse ||
        plan.tuning.dfa_budget == 0)
      return ScanForward(context);
    const auto size = static_cast<std::size_t>(context.input.Length());
    std::int64_t last = plan.tail_literal ? LastNearEnd(*plan.tail_literal, data, size) : -3;
    if (last == -3) last = LastOccurrence(*context.Tail(), data, size);
    if (last == -2) return ScanForward(context);
    if (last < 0) return {0, false};
    if (plan.head_finder.Whole()) {
      // H is a literal its finder checks whole: its first occurrence
      // that ends by L, with no automaton.
      StartFinder::Cursor cursor;
      cursor.NewPiece(data);
      const std::uint8_t* const end = data + last;
      const std::uint8_t* const q = plan.head_finder.Next(cursor, data, end);
      return {q + plan.head.items.size() <= end ? q - data + 1 : 0, false};
    }
    ForwardScanner scan(plan.head, context.Head());
    const ForwardScanner::Status st = scan.Feed(data, static_cast<std::size_t>(last));
    if (st == ForwardScanner::Status::kMatch) return {scan.Match(), false};
    if (st == ForwardScanner::Status::kDead) return {0, false};
    return {scan.End(last) == ForwardScanner::Status::kMatch ? scan.Match() : 0, false};
  }
  const char* Name() const override { return ".* inside"; }
};

}  // namespace

std::unique_ptr<Strategy> MakeDotStarInside() { return std::make_unique<DotStarInside>(); }

}  // namespace rx::engine
