// The forward scan: the strategy of most programs, and the road every
// other strategy falls back on.  See Strategy.h.
//
// The scan is fed window after window (Input.h).  While it stands in the
// start state of an unanchored search, where the start finder decides
// where to go on, it may stop in front of the last bytes of a window that
// the finder cannot judge without what follows; it then asks for the next
// window from there, which carries those bytes over, so the finder keeps
// skipping across window boundaries.  After each window every start below
// the lowest live one is reported failed.
//
// Unanchored programs are searched without keeping starts where they can
// be: a text in memory with no observer first has the start finder's
// first few candidates checked where they stand (EarlyCandidates: an early
// match costs those alone), then the rest is scanned whole for the first
// match end, then read backwards from it (a program of classes only needs
// no backward run: its first match to end starts its length before); any
// other text of a program led by a class goes window by window the same
// way (ScanFirstEnd).  The first search of a short program with a cache
// checks the starts one by one first (EarlyStart, Verifier.h) while they
// lie within Tuning::early_start bytes: an answer in the first lines then
// costs no automaton; the later searches build and keep them.
#include <algorithm>
#include <cassert>

#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"
#include "RegularExpression/engine/Verifier.h"

namespace rx::engine {

SearchOutcome ScanForward(SearchContext& context, std::int64_t first) {
  const PlanParts& plan = context.plan;
  ForwardScanner scan(plan.prog, context.Forward(), first);
  const std::size_t hold = plan.prog.start_anchored ? 0 : plan.tuning.carry;
  for (;;) {
    // Bytes from the oldest live start on are kept too, when they fit, so
    // that the match's extent can be measured without reading them again.
    const Window w =
        context.input.From(scan.Position(), std::min(scan.LowestLive(), scan.Position()));
    const ForwardScanner::Status st = scan.Feed(w.data, w.size, w.last ? 0 : hold);
    if (st == ForwardScanner::Status::kMatch) return context.feed.Matched(scan.Match());
    if (st == ForwardScanner::Status::kDead) return context.feed.Failed(context.input.Length());
    if (!context.feed.Upto(std::min(scan.LowestLive(), scan.Position()) - 1)) return {0, true};
    if (w.last && scan.Position() == w.first + static_cast<std::int64_t>(w.size)) break;
  }
  const std::int64_t length = context.input.End();
  if (scan.End(length) == ForwardScanner::Status::kMatch) return context.feed.Matched(scan.Match());
  return context.feed.Failed(length);
}

namespace {

// A text read in windows, of a program whose first item is a class: the
// first-end scan finds where the first match ends, then the reversed
// program finds its leftmost start in the bytes from the last quiet
// position on (FirstEndScanner::Quiet), which the input is asked to keep.
// Starts below the quiet position are reported failed after each window.
// When the quiet position falls too far behind for the input to keep its
// bytes, or a cache fills up, the scan with starts goes on from it.
SearchOutcome ScanFirstEnd(SearchContext& context) {
  const PlanParts& plan = context.plan;
  Input& input = context.input;
  // A text that goes on past its first few kilobytes pays for the
  // shuffle table.
  constexpr std::int64_t kShuffleAfter = 4096;
  FirstEndScanner scan(*context.FirstEnd(), 1, kShuffleAfter);
  const std::size_t hold = plan.tuning.carry;
  const auto keep = static_cast<std::int64_t>(plan.tuning.carry);
  for (;;) {
    const Window w = input.From(scan.Position(), scan.Quiet());
    // The input keeps what fits in its carried tail, and at most `keep`
    // bytes are asked for.
    assert(w.first - static_cast<std::int64_t>(w.held) <= scan.Quiet());
    const FirstEndScanner::Status st = scan.Feed(w.data, w.size, w.last ? 0 : hold);
    if (st == FirstEndScanner::Status::kEnd && plan.fixed_length)
      return context.feed.Matched(scan.Position() -
                                  static_cast<std::int64_t>(plan.prog.items.size()));
    if (st == FirstEndScanner::Status::kEnd) {
      const std::int64_t quiet = scan.Quiet();
      const std::uint8_t* const from = w.data - (w.first - quiet);
      const std::int64_t start =
          ReverseLowestStart(*context.Backward(), from, scan.Position() - quiet);
      if (start > 0) return context.feed.Matched(quiet + start - 1);
    }
    if (st != FirstEndScanner::Status::kMore || scan.Position() - scan.Quiet() > keep) {
      // The scan with starts, from the quiet position, still in memory.
      input.Held(scan.Quiet());
      return ScanForward(context, scan.Quiet());
    }
    if (!context.feed.Upto(scan.Quiet() - 1)) return {0, true};
    if (w.last && scan.Position() == w.first + static_cast<std::int64_t>(w.size)) break;
  }
  const std::int64_t length = input.End();
  return context.feed.Failed(length);
}

// State steps the one-by-one checks of a first search may take in all
// (a few times what a match within a few lines costs them).
constexpr std::uint64_t kEarlySteps = 8192;

// State steps of the one-by-one checks allowed per byte of text passed.
constexpr std::uint64_t kWorkPerByte = 8;

// Bytes the anchored checks of the early candidates may read in all, per
// candidate allowed.
constexpr std::int64_t kEarlyBytes = 32;

// State steps of the early walk of a later search, per byte it may look
// at (a run of the leading set costs about two a byte).
constexpr std::uint64_t kWalkSteps = 8;

// Whether the program begins with a class and a star of the same set
// («[0-9]+…»), whose starts EarlyStart checks a run at a time.
bool LedByRun(const Program& prog) {
  return prog.items.size() >= 2 && prog.items[0].kind == Item::Kind::kClass &&
         prog.items[1].kind == Item::Kind::kStar && prog.items[0].set == prog.items[1].set;
}

// The early walk of a later search (EarlyStart with no finder call, over
// the first Tuning::early_walk starts): the 1-based start, 0 when no start
// matches, or -1 with `from` at the first start left.  Kept out of line so
// that the searches that do not walk keep their road as compact as before.
[[gnu::noinline]] std::int64_t WalkFirstStarts(const PlanParts& plan, const std::uint8_t* text,
                                               std::int64_t length, const std::uint8_t*& from) {
  const auto walk = static_cast<std::int64_t>(plan.tuning.early_walk);
  std::int64_t unjudged = 1;
  const std::int64_t at =
      EarlyStart(plan.prog, plan.finder, text, length, walk,
                 kWalkSteps * static_cast<std::uint64_t>(walk), &unjudged, false);
  if (at < 0) from = text + (unjudged - 1);
  return at;
}

// EarlyCandidates' answer when the candidates allowed were all false: the
// automata go on from the position it leaves.
constexpr std::int64_t kGoOn = -3;

// The first candidates of the start finder in a text in memory, each
// checked where it stands: a program of classes by its sets, a byte each;
// any other by the anchored automaton until it accepts or dies.  The first
// that passes is the leftmost match, since the finder skips only starts
// that cannot match.  Most searches whose match comes early end here, for
// the cost of a few finder calls, with none of the set-up that pays only
// on long texts (the first-end automaton's tables and shuffles, the
// backward run).  The 1-based start, 0 when the finder finds no candidate
// left, kFullRoad when a cache filled up, or kGoOn with `at` at the first
// start not yet judged (every one below it fails).  With `judge` (the
// first-end automaton, whose initial state jumps with the finder), each
// call's stretch counts as a jump of that state: where they stay short,
// the state loses its mark as it would in the scan, and the next searches
// leave the finder to the automaton (Dfa::CountJump).  With `match_end`
// (may be null), a candidate that the anchored automaton passes leaves
// there where its first match ends (FoundExtent::first_end).
std::int64_t EarlyCandidates(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                             std::size_t size, const std::uint8_t*& at, Dfa* judge,
                             std::int64_t* match_end) {
  const Program& prog = plan.prog;
  const std::uint8_t* const end = text + size;
  const std::size_t m = prog.items.size();
  StartFinder::Cursor cursor;
  cursor.NewPiece(text);
  const std::uint8_t* p = text;
  std::uint32_t left = plan.tuning.early_candidates;
  std::int64_t budget = kEarlyBytes * left;
  Dfa* anchored = nullptr;
  // A finder of the leading byte alone keeps nothing in the cursor.
  const bool plain = !plan.finder.Literal() && !plan.finder.SearchesInner();
  for (; left > 0; --left) {
    const std::uint8_t* const q =
        plain ? plan.finder.Next(p, end) : plan.finder.Next(cursor, p, end);
    if (judge != nullptr) judge->CountJump(judge->Start(), static_cast<std::size_t>(q - p));
    if (plan.fixed_length) {
      if (static_cast<std::size_t>(end - q) < m) return 0;  // no room for a match from q on
      std::size_t j = 0;
      while (j < m && prog.SetOf(j).Contains(q[j])) ++j;
      if (j == m) return q - text + 1;
    } else {
      if (q == end) return 0;
      if (anchored == nullptr) anchored = automata.Anchored();
      const std::int64_t before = budget;
      const int r = MatchesWithin(*anchored, q, end - q, budget);
      if (r == 1) {
        // The anchored run accepted as soon as it could: there the first
        // match to end ends (the bytes it read were taken off the budget).
        if (match_end != nullptr && before > budget) *match_end = q - text + (before - budget);
        return q - text + 1;
      }
      if (r == -2) return Strategy::kFullRoad;
      if (r == kUndecided) {
        at = q;
        return kGoOn;
      }
    }
    p = q + 1;
  }
  at = p;
  return kGoOn;
}

class ForwardScan final : public Strategy {
 public:
  std::int64_t Find(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                    std::size_t size) const override {
    return Answer(plan, automata, text, size, nullptr);
  }
  bool FindMeasures() const override { return true; }
  std::int64_t FindMeasured(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                            std::size_t size, FoundExtent& found) const override {
    return Answer(plan, automata, text, size, &found.first_end);
  }

  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const Program& prog = plan.prog;
    std::int64_t first = 1;
    const std::uint8_t* const data = context.input.Whole();
    if (data != nullptr && !context.feed.Active()) {
      const auto size = static_cast<std::size_t>(context.input.Length());
      if (const std::int64_t at = Find(plan, context, data, size); at != kFullRoad)
        return {at, false};
    } else if ((data == nullptr || context.feed.Active()) && plan.tuning.reverse &&
               plan.tuning.dfa_budget != 0 && !prog.start_anchored && !prog.end_anchored &&
               !plan.reversed.items.empty() && prog.items[0].kind == Item::Kind::kClass) {
      return ScanFirstEnd(context);
    }
    if (data != nullptr && prog.items.size() > plan.tuning.long_program) {
      // A long program: try the start positions one by one while that
      // stays cheap.
      const std::int64_t length = context.input.Length();
      Verifier verifier(prog);
      const std::uint64_t budget = verifier.Budget();
      // The checks stop paying once their work passes a few times the
      // bytes they have moved the search on: the forward scan then goes
      // on from there, at a bounded cost a byte.
      std::uint64_t work = 0;
      for (; first <= length; ++first) {
        if (work > kWorkPerByte * static_cast<std::uint64_t>(first) + budget) break;
        if (!prog.start_anchored && plan.finder.Useful())
          first = plan.finder.Next(data + first - 1, data + length) - data + 1;
        if (first > length) break;
        if (!context.feed.Upto(first - 1)) return {0, true};
        const Verifier::Result r = verifier.Check(data, length, first, budget);
        work += verifier.Steps();
        if (r == Verifier::Result::kMatch) return context.feed.Matched(first);
        if (r == Verifier::Result::kGaveUp) break;
        if (prog.start_anchored) return context.feed.Failed(length);
      }
      if (first > length) return context.feed.Failed(length);
    }
    return ScanForward(context, first);
  }
  const char* Name() const override { return "forward scan"; }

 private:
  // Find's answer; where the first match to end ends, when that told the
  // start, in `first_end` (may be null).
  static std::int64_t Answer(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                             std::size_t size, std::int64_t* first_end) {
    const Program& prog = plan.prog;
    if (plan.tuning.dfa_budget == 0 || prog.end_anchored) return kFullRoad;
    const auto length = static_cast<std::int64_t>(size);
    if (prog.start_anchored && plan.fixed_length) {
      // Classes only: the first bytes decide, one set each.
      if (size < prog.items.size()) return 0;
      for (std::size_t j = 0; j < prog.items.size(); ++j)
        if (!prog.SetOf(j).Contains(text[j])) return 0;
      return 1;
    }
    if (prog.start_anchored) {
      // Only position 1 can match: the anchored automaton from there until
      // it accepts or dies.
      const int at = MatchesAtStart(*automata.Forward(), text, length);
      return at >= 0 ? at : kFullRoad;
    }
    if (!plan.tuning.reverse || plan.reversed.items.empty()) return kFullRoad;
    bool tried_early = false;
    if (plan.tuning.early_start != 0 && prog.items.size() <= kEarlyItems &&
        automata.FirstSearch()) {
      // A first search: the starts one by one while the answer comes
      // early (no automaton is built for it), then the automata.
      const std::int64_t at =
          EarlyStart(prog, plan.finder, text, length,
                     static_cast<std::int64_t>(plan.tuning.early_start), kEarlySteps);
      if (at >= 0) return at;
      tried_early = true;
    }
    // The first candidates one by one; the automata from the first start
    // left, over the rest of the text as a text of its own (a program
    // looks at no byte before its start).
    const std::uint8_t* from = text;
    Dfa* first_dfa = nullptr;
    // A finder that also searches an inner item (a program of classes has
    // none) costs more a call than the automata spend on the first bytes of
    // a text whose leading byte is common («[0-9]+:[0-9]+» on a log,
    // matched in its first line): used only while the first-end
    // automaton's initial state keeps jumping with it.  Otherwise a program
    // led by a class and its star has its first starts walked one by one,
    // each run of the leading set once, with no finder call; the automata
    // go on from the first start the walk left.
    if (!tried_early && plan.tuning.early_candidates > 0 && plan.finder.Useful()) {
      const bool inner = plan.finder.SearchesInner();
      if (inner) first_dfa = automata.FirstEnd();
      if (!inner ||
          (first_dfa != nullptr && (first_dfa->Flags(first_dfa->Start()) & Dfa::kStartFind) != 0)) {
        const std::int64_t at =
            EarlyCandidates(plan, automata, text, size, from, first_dfa, first_end);
        if (at != kGoOn) return at;
      } else if (plan.tuning.early_walk != 0 && prog.items.size() <= kEarlyItems &&
                 LedByRun(prog)) {
        const std::int64_t at = WalkFirstStarts(plan, text, length, from);
        if (at >= 0) return at;
      }
    }
    const std::int64_t skipped = from - text;
    const std::uint8_t* const rest = from;
    const std::int64_t rest_length = length - skipped;
    // Where the first match ends, with no start kept on the way; the
    // leftmost start has a match ending there too (Dfa.h), the lowest one
    // that the reversed program reaches from there.
    if (first_dfa == nullptr) first_dfa = automata.FirstEnd();
    const std::int64_t end = FirstMatchEnd(*first_dfa, rest, rest_length);
    if (end == -1) return 0;
    if (end < 0) return kFullRoad;  // a cache filled up: the scan with starts answers
    // Classes only: every match is as long as the program, so the one
    // ending first starts first.
    if (plan.fixed_length) return skipped + end - static_cast<std::int64_t>(prog.items.size()) + 1;
    const std::int64_t start = ReverseLowestStart(*automata.Backward(), rest, end);
    if (start > 0 && first_end != nullptr) *first_end = skipped + end;
    return start > 0 ? skipped + start : kFullRoad;
  }
};

}  // namespace

std::unique_ptr<Strategy> MakeForwardScan() { return std::make_unique<ForwardScan>(); }

}  // namespace rx::engine
