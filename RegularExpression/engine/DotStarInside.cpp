// The strategy of programs H «.*» T (a star of every byte between two
// parts that each consume a byte), neither anchored.  See Strategy.h.
//
// A start p matches exactly when H matches from p and T occurs somewhere
// at or after the end of that match of H.  So with L the highest start of
// an occurrence of T, the answer is the leftmost start of a match of H
// that ends at or before L: the leftmost start of H in the text cut at L.
// On a text in memory with no observer waiting for failed starts, L is
// sought from the end backwards in one order, whether the match is to be
// measured or not (InMemory): the last few hundred starts first (a T on
// the last line), then the rest a stretch at a time, by the backward
// literal search when T is a short run of classes (ReverseFinder.h), else
// by the reversed T in the reverse-unanchored automaton (its first
// accepting byte is L).  Then H forwards over the bytes before L, with H's
// own start finder; an H that is a literal (the start finder checks it
// whole) is found by its finder alone, with no automaton.  For
// «ERROR.*timeout» on a log whose last line holds «timeout», that reads
// the last line and the text up to the first «ERROR», not the whole text.
// With L known and T a short run of classes the match's extent is known
// too: it runs to the end of that last T.  When only the answer is wanted
// and H is a run of classes, a T after the first H answers as well
// (below), so the stretches backwards alternate with stretches forwards
// from the first H, of the same size, growing twice at each turn:
// whichever of the first T after H and the last T is nearer decides, after
// about twice its distance at most.
//
// Elsewhere (a stream read in blocks, a source, an observer waiting for
// failed starts), when H is a run of classes: every match of H from p ends
// at p + |H|, so the leftmost start of H, p₁, is the answer exactly when T
// occurs at or after p₁ + |H|, and else nothing matches (every other match
// of H ends later).  H is searched forwards (its start finder skips to its
// candidates), reporting the starts before its lowest live one as failed,
// then T forwards from p₁ + |H| by its own finder (RestScan.cpp), stopping
// at the first T unless the extent is wanted: then it reads on to the last
// T when T is a short run of classes (the extent runs to its end), and
// the plan measures it otherwise.  Other heads, or a cache that fills up
// on the text in memory, leave the answer to the forward scan of the whole
// program.
#include <algorithm>
#include <optional>

#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {
namespace {

// The stretches a text in memory is read in, from the end backwards and,
// racing that, after the first H forwards (see InMemory): the first, and
// the most that one grows to.
constexpr std::size_t kFirstStretch = std::size_t{1} << 12;
constexpr std::size_t kLastStretch = std::size_t{1} << 20;

// H is a run of classes: each of its matches is |H| bytes long.
bool FixedHead(const PlanParts& plan) {
  return std::all_of(plan.head.items.begin(), plan.head.items.end(),
                     [](const Item& i) { return i.kind == Item::Kind::kClass; });
}

// The leftmost start of H (forwards, windows of the input) in the text cut
// at 0-based `last`: bytes from `last` on are not given to the scan.
SearchOutcome HeadBefore(SearchContext& context, std::int64_t last) {
  const PlanParts& plan = context.plan;
  Input& input = context.input;
  ForwardScanner scan(plan.head, context.Head());
  const std::size_t hold = plan.tuning.carry;
  while (scan.Position() <= last) {
    const Window w = input.From(scan.Position(), std::min(scan.LowestLive(), scan.Position()));
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(w.size), last - (w.first - 1)));
    const bool cut = w.last || n < w.size;
    const ForwardScanner::Status st = scan.Feed(w.data, n, cut ? 0 : hold);
    if (st == ForwardScanner::Status::kMatch) return {scan.Match(), false};
    if (st == ForwardScanner::Status::kDead) return {0, false};
    if (cut && scan.Position() == w.first + static_cast<std::int64_t>(n)) break;
  }
  return {scan.End(last) == ForwardScanner::Status::kMatch ? scan.Match() : 0, false};
}

// The last T found in blocks read backwards from the end, then H forwards
// before it, as in memory; nothing when the input cannot be read so (or the
// automaton's cache filled up): then the text is searched forwards.  When
// the forward search of H and T could answer (an H of classes), only the
// last MiB is read backwards first: a last T far from the end is as well
// found forwards, where the first T after H may come early.
std::optional<SearchOutcome> Backwards(SearchContext& context) {
  const PlanParts& plan = context.plan;
  if (!context.input.CanReadBefore()) return std::nullopt;
  const std::int64_t last = LastRestBackwards(context, FixedHead(plan) ? kBackFirst : -1,
                                              plan.tail_literal ? &*plan.tail_literal : nullptr);
  if (last == -2 || last == -3) return std::nullopt;
  if (last < 0) return SearchOutcome{0, false};
  const SearchOutcome out = HeadBefore(context, last);
  if (out.position > 0 && context.extent && plan.last_finder)
    context.length =
        last + static_cast<std::int64_t>(plan.last_finder->Size()) - (out.position - 1);
  return out;
}

// The first H forwards, then the first T after it (see the header).
SearchOutcome Forwards(SearchContext& context) {
  const PlanParts& plan = context.plan;
  Input& input = context.input;
  ForwardScanner scan(plan.head, context.Head());
  const std::size_t hold = plan.tuning.carry;
  std::int64_t first = 0;
  for (;;) {
    const Window w = input.From(scan.Position(), std::min(scan.LowestLive(), scan.Position()));
    const ForwardScanner::Status st = scan.Feed(w.data, w.size, w.last ? 0 : hold);
    if (st == ForwardScanner::Status::kMatch) {
      first = scan.Match();
      break;
    }
    // No H, or one that ends at the end with no room for T after it.
    if (st == ForwardScanner::Status::kDead) return context.feed.Failed(input.Length());
    if (!context.feed.Upto(std::min(scan.LowestLive(), scan.Position()) - 1)) return {0, true};
    if (w.last && scan.Position() == w.first + static_cast<std::int64_t>(w.size))
      return context.feed.Failed(input.End());
  }
  // The match of H ends in the window just read, so its end is held.
  const std::int64_t end = first + static_cast<std::int64_t>(plan.head.items.size());
  Window w = input.Held(end);
  if (w.first != end) w = input.From(end);
  const bool to_last = context.extent && context.read_on && plan.last_finder.has_value();
  const std::int64_t t = ScanRest(context, w, to_last, context.extent && !to_last ? first : 0);
  if (t == 0) return context.feed.Failed(input.End());
  if (to_last) context.length = t + static_cast<std::int64_t>(plan.last_finder->Size()) - first;
  return context.feed.Matched(first);
}

// The starts of T in a text in memory, read backwards from the end a
// stretch at a time: by the plan's last_finder when T is a short run of
// classes, else by the reversed T in the Tail automaton, whose state
// carries over from stretch to stretch.
class LastTail {
 public:
  LastTail(const PlanParts& plan, Automata& automata, const std::uint8_t* data, std::size_t size)
      : plan_(plan), dfa_(plan_.last_finder ? nullptr : automata.Tail()), data_(data) {
    const std::size_t m = plan_.last_finder ? plan_.last_finder->Size() : 0;
    // A T of m bytes starts at size − m at the latest.
    top_ = size >= m ? size - m + 1 : 0;
    if (dfa_ != nullptr) {
      top_ = size;  // the automaton reads bytes, not starts
      state_ = dfa_->Start();
    }
    if (!plan_.last_finder && dfa_ == nullptr) failed_ = true;
  }
  /// The highest 0-based start of T among the next `count` starts down
  /// from where the last call stopped; -1 when none is there, -2 when the
  /// automaton's cache filled up (nothing is known then).
  std::int64_t Next(std::size_t count) {
    if (failed_) return -2;
    const std::size_t low = top_ > count ? top_ - count : 0;
    std::int64_t found = -1;
    if (dfa_ == nullptr) {
      const std::size_t m = plan_.last_finder->Size();
      // The highest few starts compared in place first: a T at the very
      // end costs no call.
      if (plan_.tail_literal) {
        const LiteralMatcher& literal = *plan_.tail_literal;
        const TSetOfChar& head = literal.Sets().front();
        for (const std::size_t stop = top_ - std::min(top_ - low, kInPlace); top_ > stop;) {
          --top_;
          if (head.Contains(data_[top_]) && literal.Matches(data_ + top_))
            return static_cast<std::int64_t>(top_);
        }
      }
      // The starts [low, top_) and the bytes their literal covers.
      if (top_ > low) found = plan_.last_finder->Last(data_ + low, top_ - low + m - 1);
    } else {
      found = LastOccurrence(*dfa_, data_ + low, top_ - low, state_);
      if (found == -2) failed_ = true;
    }
    top_ = low;
    return found >= 0 ? static_cast<std::int64_t>(low) + found : found;
  }
  /// Every start has been looked at.
  bool Done() const { return top_ == 0; }

 private:
  static constexpr std::size_t kInPlace = 8;
  const PlanParts& plan_;
  Dfa* dfa_;
  const std::uint8_t* data_;
  std::size_t top_ = 0;  // the starts below it are not looked at yet
  std::int32_t state_ = 0;
  bool failed_ = false;
};

// For an H of classes: the first T after the first H, forwards a stretch
// at a time.  Found, the first H is the answer (see the header); the end
// of the text reached without one, nothing matches.  A T that its finder
// checks whole (a literal) is found by the finder alone, with no
// automaton: a first search then builds none for it.
class FirstTailAfter {
 public:
  FirstTailAfter(const PlanParts& plan, Automata& automata, const std::uint8_t* data,
                 std::size_t size, std::int64_t first)
      : data_(data),
        size_(size),
        hold_(plan.tuning.carry),
        at_(static_cast<std::size_t>(first - 1) + plan.head.items.size()),
        literal_(plan.rest_finder.Whole() && !plan.rest.end_anchored ? &plan.rest_finder : nullptr),
        m_(plan.rest.items.size()) {
    if (literal_ == nullptr)
      scan_.emplace(plan.rest, automata.Rest(), static_cast<std::int64_t>(at_) + 1);
  }
  /// Reads about `count` more bytes; true once the answer is known
  /// (`found`: whether a T follows the first H).
  bool Next(std::size_t count, bool& found) {
    if (literal_ != nullptr) {
      // The starts [at_, at_ + n) whose T lies within the text.
      const std::size_t n = std::min(count, size_ - at_);
      const std::size_t stop = std::min(size_, at_ + n + m_ - 1);
      if (literal_->First(data_ + at_, data_ + stop, m_) > 0) {
        found = true;
        return true;
      }
      at_ += n;
      found = false;
      return at_ == size_;
    }
    ForwardScanner& scan = *scan_;
    const auto at = static_cast<std::size_t>(scan.Position() - 1);
    const std::size_t n = std::min(count, size_ - at);
    const bool end = at + n == size_;
    const ForwardScanner::Status st = scan.Feed(data_ + at, n, end ? 0 : hold_);
    if (st == ForwardScanner::Status::kMatch) {
      found = true;
      return true;
    }
    if (st == ForwardScanner::Status::kDead) {
      found = false;
      return true;
    }
    if (!end || static_cast<std::size_t>(scan.Position() - 1) < size_) return false;
    found = scan.End(static_cast<std::int64_t>(size_)) == ForwardScanner::Status::kMatch;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t hold_;
  std::size_t at_;              // with a literal T: the next start of T to look at (0-based)
  const StartFinder* literal_;  // T's finder when it checks T whole
  std::size_t m_;               // T's length then
  std::optional<ForwardScanner> scan_;  // else the scan of T
};

class DotStarInside final : public Strategy {
 public:
  std::int64_t Find(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                    std::size_t size) const override {
    if (!plan.tuning.reverse || plan.tuning.dfa_budget == 0) return kFullRoad;
    return InMemory(plan, automata, text, size, false, nullptr);
  }
  bool FindMeasures() const override { return true; }
  std::int64_t FindMeasured(const PlanParts& plan, Automata& automata, const std::uint8_t* text,
                            std::size_t size, FoundExtent& found) const override {
    if (!plan.tuning.reverse || plan.tuning.dfa_budget == 0) return kFullRoad;
    return InMemory(plan, automata, text, size, true, &found.length);
  }

  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    const bool backwards =
        !context.feed.Active() && plan.tuning.reverse && plan.tuning.dfa_budget != 0;
    if (data == nullptr && backwards)
      if (const std::optional<SearchOutcome> out = Backwards(context)) return *out;
    if (data == nullptr || !backwards)
      return FixedHead(plan) ? Forwards(context) : ScanForward(context);
    const std::int64_t at =
        InMemory(plan, context, data, static_cast<std::size_t>(context.input.Length()),
                 context.extent, &context.length);
    return at == kFullRoad ? ScanForward(context) : SearchOutcome{at, false};
  }
  const char* Name() const override { return ".* inside"; }

 private:
  // The text in memory, read from both ends in one order whether the
  // extent is wanted or not: the last starts first (a T on the last line
  // is found there, and then the match's extent is known too), then the
  // rest backwards a stretch at a time.  When only the answer is wanted
  // and H is a run of classes, a T forwards after the first H answers as
  // well as the last T does, so the two alternate, stretches of the same
  // size growing twice at each turn: whichever of the first T after H
  // and the last T is nearer decides, after about twice its distance at
  // most.  («svc=billing.*status=404» on a log finds a T close after its
  // H; a T that recurs every few KiB is found close to the end.)
  // The answer (kFullRoad when a cache filled up); with `extent`, the
  // match's extent in `length` when the last T tells it.
  static std::int64_t InMemory(const PlanParts& plan, Automata& automata, const std::uint8_t* data,
                               std::size_t size, bool extent, std::int64_t* length) {
    LastTail back(plan, automata, data, size);
    std::int64_t last = back.Next(kNearEnd + 1);
    std::int64_t first = 0;  // the first H, when the forward side ran
    if (last == -1 && !back.Done()) {
      if (extent || !FixedHead(plan)) {
        last = back.Next(size);
      } else if (const std::optional<std::int64_t> out =
                     Race(plan, automata, data, size, back, last, first)) {
        return *out;
      }
    }
    if (last == -2) return kFullRoad;
    if (last < 0) return 0;
    // Every match of a fixed H ends |H| bytes after its start, so the first
    // H of the whole text is the first one in the text cut at L when it
    // ends by L, and else none is.
    if (first > 0)
      return first - 1 + static_cast<std::int64_t>(plan.head.items.size()) <= last ? first : 0;
    const std::int64_t at = Head(plan, automata, data, last);
    // The match runs to the end of the last T: of a fixed length when T is
    // a run of classes.
    if (at > 0 && extent && plan.last_finder)
      *length = last + static_cast<std::int64_t>(plan.last_finder->Size()) - (at - 1);
    return at;
  }

  // The stretches backwards from `back` alternating with those forwards
  // after the first H (`first`, found here), until one side decides: the
  // answer when the forward side does; else `last` is the last T (or -1,
  // -2 as LastTail::Next says).
  static std::optional<std::int64_t> Race(const PlanParts& plan, Automata& automata,
                                          const std::uint8_t* data, std::size_t size,
                                          LastTail& back, std::int64_t& last, std::int64_t& first) {
    first = Head(plan, automata, data, static_cast<std::int64_t>(size));
    if (first == 0) return 0;  // no H at all
    FirstTailAfter ahead(plan, automata, data, size, first);
    for (std::size_t stretch = kFirstStretch; last == -1 && !back.Done();
         stretch = std::min(2 * stretch, kLastStretch)) {
      if (bool found = false; ahead.Next(stretch, found)) return found ? first : 0;
      last = back.Next(stretch);
    }
    return std::nullopt;
  }

  // The leftmost start of H in the text cut at 0-based `last`.
  static std::int64_t Head(const PlanParts& plan, Automata& automata, const std::uint8_t* data,
                           std::int64_t last) {
    // H is a literal its finder checks whole: its first occurrence that
    // ends by L, with no automaton.
    if (plan.head_finder.Whole())
      return plan.head_finder.First(data, data + last, plan.head.items.size());
    ForwardScanner scan(plan.head, automata.Head());
    const ForwardScanner::Status st = scan.Feed(data, static_cast<std::size_t>(last));
    if (st == ForwardScanner::Status::kMatch) return scan.Match();
    if (st == ForwardScanner::Status::kDead) return 0;
    return scan.End(last) == ForwardScanner::Status::kMatch ? scan.Match() : 0;
  }
};

}  // namespace

std::unique_ptr<Strategy> MakeDotStarInside() { return std::make_unique<DotStarInside>(); }

}  // namespace rx::engine
