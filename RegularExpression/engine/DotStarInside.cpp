// The strategy of programs H «.*» T (a star of every byte between two
// parts that each consume a byte), neither anchored.  See Strategy.h.
//
// A start p matches exactly when H matches from p and T occurs somewhere
// at or after the end of that match of H.  So with L the highest start of
// an occurrence of T, the answer is the leftmost start of a match of H
// that ends at or before L: the leftmost start of H in the text cut at L.
// On a text in memory with no observer waiting for failed starts, the
// reversed T is run backwards from the end (reverse-unanchored automaton:
// the first accepting byte is L; a short T of classes is found by the
// backward literal search instead, ReverseFinder.h), and then H forwards
// over the bytes before L, with H's own start finder.  For «ERROR.*timeout»
// on a log whose last line holds «timeout», that reads the last line and
// the text up to the first «ERROR», not the whole text; an H that is a literal
// (the start finder checks it whole) is found by its finder alone, with no
// automaton.  A short T of classes only is first compared at the last
// few hundred starts (a match on the last line needs no automaton), and
// then the match's extent is known too: it runs to the end of that last T.
// When T is not there and H is a run of classes, the first H and a T in
// the 64 KiB after it are tried before the reverse automaton (a T that
// follows its H closely, far from the end).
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

// Bytes after the first H within which T is looked for forwards, on a text
// in memory, before the last T is sought from the end.
constexpr std::size_t kProbe = std::size_t{1} << 16;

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
  if (out.position > 0 && context.extent && plan.tail_literal)
    context.length =
        last + static_cast<std::int64_t>(plan.tail_literal->Size()) - (out.position - 1);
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
  const bool to_last = context.extent && context.read_on && plan.tail_literal.has_value();
  const std::int64_t t = ScanRest(context, w, to_last, context.extent && !to_last ? first : 0);
  if (t == 0) return context.feed.Failed(input.End());
  if (to_last) context.length = t + static_cast<std::int64_t>(plan.tail_literal->Size()) - first;
  return context.feed.Matched(first);
}

class DotStarInside final : public Strategy {
 public:
  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    const bool backwards =
        !context.feed.Active() && plan.tuning.reverse && plan.tuning.dfa_budget != 0;
    if (data == nullptr && backwards)
      if (const std::optional<SearchOutcome> out = Backwards(context)) return *out;
    if (data == nullptr || !backwards)
      return FixedHead(plan) ? Forwards(context) : ScanForward(context);
    const auto size = static_cast<std::size_t>(context.input.Length());
    // Measuring, the last T is wanted wherever it is: the backward literal
    // search reads the last bytes a vector at a time.
    std::int64_t last = !plan.tail_literal ? -3
                        : context.extent   ? plan.last_finder->Last(data, size)
                                           : LastNearEnd(*plan.tail_literal, data, size);
    std::int64_t first = 0;  // the probe's first H, when it ran and decided nothing
    if (last == -3 && !context.extent && FixedHead(plan))
      if (const std::optional<SearchOutcome> out = Probe(context, data, size, first)) return *out;
    if (last == -3)
      last = plan.last_finder ? plan.last_finder->Last(data, size)
                              : LastOccurrence(*context.Tail(), data, size);
    if (last == -2) return ScanForward(context);
    if (last < 0) return {0, false};
    // Every match of a fixed H ends |H| bytes after its start, so the first
    // H of the whole text is the first one in the text cut at L when it
    // ends by L, and else none is.
    if (first > 0)
      return {first - 1 + static_cast<std::int64_t>(plan.head.items.size()) <= last ? first : 0,
              false};
    const SearchOutcome out = Head(context, data, last);
    // The match runs to the end of the last T: of a fixed length when T is
    // a run of classes.
    if (out.position > 0 && context.extent && plan.tail_literal)
      context.length =
          last + static_cast<std::int64_t>(plan.tail_literal->Size()) - (out.position - 1);
    return out;
  }
  const char* Name() const override { return ".* inside"; }

 private:
  // An H of classes on a text in memory, when T is not among the last few
  // starts: the first H, then T forwards within kProbe bytes after it.
  // Found there, the first H is the answer (see the header); no H at all
  // answers 0.  Otherwise nothing is decided and the search goes on from
  // the end, with `first` the first H.  A T that follows H closely
  // («svc=billing.*status=404» on a log) is so found in the bytes after H,
  // not in all those before the end.
  static std::optional<SearchOutcome> Probe(SearchContext& context, const std::uint8_t* data,
                                            std::size_t size, std::int64_t& first) {
    const PlanParts& plan = context.plan;
    const SearchOutcome head = Head(context, data, static_cast<std::int64_t>(size));
    if (head.position == 0) return SearchOutcome{0, false};
    first = head.position;
    const auto end =
        static_cast<std::size_t>(head.position - 1) + plan.head.items.size();  // 0-based
    const std::size_t n = std::min(size - end, kProbe);
    ForwardScanner scan(plan.rest, context.Rest(), static_cast<std::int64_t>(end) + 1);
    if (scan.Feed(data + end, n) == ForwardScanner::Status::kMatch) return head;
    return std::nullopt;
  }

  // The leftmost start of H in the text cut at 0-based `last`.
  static SearchOutcome Head(SearchContext& context, const std::uint8_t* data, std::int64_t last) {
    const PlanParts& plan = context.plan;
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
};

}  // namespace

std::unique_ptr<Strategy> MakeDotStarInside() { return std::make_unique<DotStarInside>(); }

}  // namespace rx::engine
