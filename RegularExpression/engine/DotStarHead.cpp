// The strategy of programs led by «.*» (a star of every byte), neither
// anchored.  See Strategy.h.
//
// The answer is 1 exactly when the rest occurs anywhere, so, on a text in
// memory with no observer waiting for failed starts, the forward scan and
// a backward search for the rest (by automaton, or by plain comparison
// when the rest is a short run of classes) take turns on pieces that
// double in size, and the first to find it decides: an occurrence near
// either end is found after little reading, and no more than about twice
// the bytes of the better direction are read.  Once they meet, the forward
// scan finishes alone (an occurrence across the meeting point is seen by
// it).  Elsewhere (a stream read in blocks, a source, an observer waiting
// for failed starts) the rest is searched forwards as a program of its
// own, by its start finder (RestScan.cpp), instead of running the whole
// program's automaton over every byte: the first occurrence answers 1.
//
// A stream that can be read anywhere again has its last MiB searched
// backwards first (blocks of 4 KiB, doubling), when no observer waits.
//
// The match at 1 runs to the end of the last occurrence of the rest (the
// «.*» gives back from the end until the rest matches).  When the extent
// is wanted and the rest is a short run of classes, the strategy tells it:
// in memory the last occurrence is found backwards from the end, elsewhere
// the forward search reads on to it.
#include <algorithm>
#include <memory>

#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

// Whether a rest of classes only (`tail`, reversed: item i is the rest's
// byte m − 1 − i) occurs with its first byte at some e in [to, back).  Each
// candidate costs one bit test unless its last byte fits.
bool FixedOccurs(const Program& tail, const std::uint8_t* data, std::size_t size, std::size_t to,
                 std::size_t back) {
  const std::size_t m = tail.items.size();
  if (size < m) return false;
  const TSetOfChar& last = tail.SetOf(0);
  for (std::size_t e = std::min(back, size - m + 1); e > to;) {
    --e;
    const std::uint8_t* at = data + e + m - 1;  // the rest's last byte
    if (!last.Contains(*at)) continue;
    std::size_t i = 1;
    while (i < m && tail.SetOf(i).Contains(at[-static_cast<std::ptrdiff_t>(i)])) ++i;
    if (i == m) return true;
  }
  return false;
}

// The same turns for a rest that is a short run of classes its start
// finder checks whole: backwards by its reverse literal finder, forwards by
// the start finder, both a vector at a time.  1 or 0.
std::int64_t BothWaysLiteral(const PlanParts& plan, const std::uint8_t* data, std::size_t size) {
  const std::size_t m = plan.rest.items.size();
  if (size < m) return 0;
  StartFinder::Cursor cursor;
  cursor.NewPiece(data);
  std::size_t front = 0;    // the starts [0, front) have been judged forwards …
  std::size_t back = size;  // … and [back, size) backwards
  for (std::size_t piece = std::max<std::size_t>(plan.tuning.dotstar_piece, 1); front < back;
       piece = std::min(piece * 2, std::size_t{1} << 20)) {
    const std::size_t to = back - std::min(piece, back - front);
    if (plan.last_finder->Last(data + to, std::min(size, back + m - 1) - to) >= 0) return 1;
    back = to;
    if (front >= back) break;
    const std::size_t end = std::min(size, std::min(back, front + piece) + m - 1);
    const std::uint8_t* const q = plan.rest_finder.Next(cursor, data + front, data + end);
    if (q + m <= data + end) return 1;
    front = std::min(back, front + piece);
  }
  return 0;
}

std::int64_t BothWays(const PlanParts& plan, Dfa* forward, Dfa* tail_dfa, const std::uint8_t* data,
                      std::int64_t length) {
  const auto size = static_cast<std::size_t>(length);
  if (plan.fixed_tail && plan.last_finder && plan.rest_finder.Whole())
    return BothWaysLiteral(plan, data, size);
  // Made once the backward search did not decide at once; held by pointer,
  // so that a search decided by the first backward piece sets nothing up.
  std::unique_ptr<ForwardScanner> scan;
  std::int32_t back_state = tail_dfa != nullptr ? tail_dfa->Start() : 0;
  bool backward = true;
  std::size_t back = size;  // bytes [back, size) have been read backwards
  std::size_t piece = std::max<std::size_t>(plan.tuning.dotstar_piece, 1);
  for (std::size_t front = 0; front < size; piece = std::min(piece * 2, std::size_t{1} << 20)) {
    if (backward && back > front) {
      const std::size_t to = back - std::min(piece, back - front);
      if (tail_dfa == nullptr) {
        if (FixedOccurs(plan.tail, data, size, to, back)) return 1;
      } else {
        const std::int64_t o = LastOccurrence(*tail_dfa, data + to, back - to, back_state);
        if (o >= 0) return 1;
        backward = o == -1;
      }
      back = to;
      if (backward && back == 0) return 0;  // the whole text, backwards: no occurrence
    }
    const std::size_t n = std::min(piece, size - front);
    if (!scan) scan = std::make_unique<ForwardScanner>(plan.prog, forward);
    if (scan->Feed(data + front, n) == ForwardScanner::Status::kMatch) return scan->Match();
    front += n;
  }
  return scan && scan->End(length) == ForwardScanner::Status::kMatch ? scan->Match() : 0;
}

class DotStarHead final : public Strategy {
 public:
  std::int64_t Find(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                    std::size_t size) const override {
    if (!plan.tuning.reverse || plan.tuning.dfa_budget == 0) return kFullRoad;
    Dfa* const tail = plan.fixed_tail ? nullptr : automata.Tail();
    return BothWays(plan, automata.Forward(), tail, text, static_cast<std::int64_t>(size));
  }
  bool FindMeasures() const override { return true; }
  std::int64_t FindMeasured(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                            std::size_t size, FoundExtent& found) const override {
    const std::int64_t answer = Find(plan, automata, text, size);
    // A short rest of classes: the match runs to the end of its last
    // occurrence.
    if (answer > 0 && plan.fixed_tail)
      found.length =
          plan.last_finder->Last(text, size) + static_cast<std::int64_t>(plan.tail.items.size());
    return answer;
  }

  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    const bool measure = context.extent && context.read_on && plan.fixed_tail;
    const auto m = static_cast<std::int64_t>(plan.tail.items.size());
    const bool alone = !context.feed.Active() && plan.tuning.reverse && plan.tuning.dfa_budget != 0;
    if (data == nullptr || !alone) {
      if (alone) {
        // A text that can be read anywhere again: its last MiB backwards
        // first, where a rest near the end is found after little reading.
        const std::int64_t last = LastRestBackwards(context, kBackFirst, nullptr);
        if (last >= 0) {
          if (measure) context.length = last + m;
          return {1, false};
        }
        if (last == -1) return {0, false};
      }
      const std::int64_t t =
          ScanRest(context, context.input.From(1), measure, context.extent && !measure ? 1 : 0);
      if (t == 0) return context.feed.Failed(context.input.End());
      if (measure) context.length = t - 1 + m;
      return context.feed.Matched(1);
    }
    const std::int64_t length = context.input.Length();
    const std::int64_t answer = Find(plan, context, data, static_cast<std::size_t>(length));
    if (answer > 0 && measure)
      context.length = plan.last_finder->Last(data, static_cast<std::size_t>(length)) + m;
    return {answer, false};
  }
  const char* Name() const override { return "led by .*"; }
};

}  // namespace

std::unique_ptr<Strategy> MakeDotStarHead() { return std::make_unique<DotStarHead>(); }

}  // namespace rx::engine
