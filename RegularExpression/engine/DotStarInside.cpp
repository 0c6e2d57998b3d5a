// The strategy of programs H «.*» T (a star of every byte between two
// parts that each consume a byte), and of H «.*» P₁ «.*» … «.*» Pₙ, neither
// anchored.  See Strategy.h.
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
// With more stars of every byte, H «.*» P₁ «.*» … «.*» Pₙ (each piece
// consuming a byte; the plan splits at most kMaxPieces pieces off), the
// rest R = P₁ «.*» … «.*» Pₙ takes T's place, and L, the highest start of
// an occurrence of R, comes from one piece at a time: Lₙ the highest start
// of Pₙ, then Lᵢ the highest start of a Pᵢ that ends by Lᵢ₊₁ (the last Pᵢ
// before it), and L = L₁ (a Pᵢ found lower would leave less room for what
// comes before).  Each piece by its own backward literal search or
// automaton, so the reading is linear in the text: «ERROR.*user.*timeout»
// reads the last line for «timeout», back to the last «user» before it,
// and forwards to the first «ERROR».  The match runs to the end of the
// last T (Lₙ) when T is a run of classes.  The forward side of the race,
// when every piece is a literal its start finder checks whole, finds the
// first P₁ after the first H, then the first P₂ after that, … by the
// finders alone; once it looks for T only at or above the starts the
// backward side has read for T without finding one, nothing matches.
// Streams read backwards in blocks find the pieces the same way
// (RestScan.cpp).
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
// the plan measures it otherwise.  The rest of H «.*» P₁ «.*» … «.*» Pₙ
// with every piece a run of classes is searched so piece after piece: the
// first P₁ from the end of H, the first P₂ from the end of that P₁, … each
// by its own finder and automaton (PiecesAfter), where the rest's
// automaton would cross every star byte by byte.  Other heads, or a cache
// that fills up on the text in memory, leave the answer to the forward
// scan of the whole program.
#include <algorithm>
#include <cstdint>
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

// The length of every T (Pₙ) when it is a run of classes the plan knows the
// length of, else 0: a match then runs to the end of the last T.
std::size_t TailLength(const PlanParts& plan) {
  if (!plan.pieces.empty()) return plan.pieces.back().length;
  return plan.last_finder ? plan.last_finder->Size() : 0;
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
  std::int64_t last_t = -1;
  const std::int64_t last =
      LastRestBackwards(context, FixedHead(plan) ? kBackFirst : -1,
                        plan.tail_literal ? &*plan.tail_literal : nullptr, &last_t);
  if (last == -2 || last == -3) return std::nullopt;
  if (last < 0) return SearchOutcome{0, false};
  const SearchOutcome out = HeadBefore(context, last);
  if (const std::size_t m = TailLength(plan); out.position > 0 && context.extent && m > 0)
    context.length = last_t + static_cast<std::int64_t>(m) - (out.position - 1);
  return out;
}

// The pieces of H «.*» P₁ «.*» … «.*» Pₙ after the first H (at `first`,
// its end at `w`), each a run of classes: the first P₁ from the end of H
// by its own finder and automaton, the first P₂ from the end of that P₁,
// and so on (of a fixed length, the first to start is the first to end,
// which leaves the most room after it).  With the extent wanted, the last
// T is read on to, as for H «.*» T.
SearchOutcome PiecesAfter(SearchContext& context, std::int64_t first, Window w) {
  const PlanParts& plan = context.plan;
  Input& input = context.input;
  for (std::size_t i = 0;; ++i) {
    const bool t = i + 1 == plan.pieces.size();
    const bool to_last = t && context.extent && context.read_on;
    const std::int64_t at =
        ScanPiece(context, i, w, to_last, context.extent && !to_last ? first : 0);
    if (at == 0) return context.feed.Failed(input.End());
    const auto m = static_cast<std::int64_t>(plan.pieces[i].length);
    if (t) {
      if (to_last) context.length = at + m - first;
      return context.feed.Matched(first);
    }
    // Its end is held, as that of H is.
    w = input.Held(at + m);
    if (w.first != at + m) w = input.From(at + m);
  }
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
  if (!plan.pieces.empty() && std::all_of(plan.pieces.begin(), plan.pieces.end(),
                                          [](const TailPiece& p) { return p.length > 0; }))
    return PiecesAfter(context, first, w);
  const bool to_last = context.extent && context.read_on && plan.last_finder.has_value();
  const std::int64_t t = ScanRest(context, w, to_last, context.extent && !to_last ? first : 0);
  if (t == 0) return context.feed.Failed(input.End());
  if (to_last) context.length = t + static_cast<std::int64_t>(plan.last_finder->Size()) - first;
  return context.feed.Matched(first);
}

// The last occurrence of the rest in a text in memory, read backwards from
// the end a stretch at a time.  For H «.*» T the starts of T; for H «.*»
// P₁ «.*» … «.*» Pₙ the last Pₙ first, then the last Pₙ₋₁ that ends by
// the start of that one, and so on down to P₁: the highest start of P₁
// from which the rest matches.  Each piece by its ReverseFinder when it is
// a run of classes that has one, else by its reversed program in the
// reverse-unanchored automaton, whose state carries over from stretch to
// stretch.
class LastTail {
 public:
  LastTail(const PlanParts& plan, Automata& automata, const std::uint8_t* data, std::size_t size)
      : plan_(plan), automata_(automata), data_(data), piece_(PieceCount(plan) - 1) {
    Enter(size);
  }
  /// The highest 0-based start of the rest among the next `count` starts
  /// (of the piece looked for) down from where the last call stopped; -1
  /// when none is there, -2 when the automaton's cache filled up (nothing
  /// is known then).
  std::int64_t Next(std::size_t count) {
    for (;;) {
      if (failed_) return -2;
      const std::size_t step = std::min(count, top_);
      const std::size_t top = top_;
      const std::int64_t found = Look(step);
      if (found == -2) {
        failed_ = true;
        return -2;
      }
      // The starts looked at: down to the piece found, or all of them.
      count -= found >= 0 ? top - static_cast<std::size_t>(found) : step;
      if (found >= 0) {
        if (piece_ == 0) return found;
        // This piece's last occurrence: the one before it ends by its start.
        if (last_ < 0) last_ = found;
        --piece_;
        Enter(static_cast<std::size_t>(found));
      }
      if (count == 0 || (found < 0 && top_ == 0)) return -1;
    }
  }
  /// Every start has been looked at.
  bool Done() const { return top_ == 0; }
  /// While no T (Pₙ) has been found: no T starts at or above this.
  std::size_t NoTAbove() const {
    return last_ < 0 && piece_ + 1 == PieceCount(plan_) ? top_ : SIZE_MAX;
  }
  /// The 0-based start of the last T (Pₙ), once Next found the rest.
  std::int64_t LastT(std::int64_t found) const { return last_ >= 0 ? last_ : found; }

 private:
  static constexpr std::size_t kInPlace = 8;
  // The piece looked for: its literal, compared in place.
  const LiteralMatcher* Literal() const {
    if (plan_.pieces.empty()) return plan_.tail_literal ? &*plan_.tail_literal : nullptr;
    const TailPiece& piece = plan_.pieces[piece_];
    return piece.literal ? &*piece.literal : nullptr;
  }
  // Starts looking for the current piece in the bytes below `end`.
  void Enter(std::size_t end) {
    finder_ = PieceFinder(plan_, piece_);
    dfa_ = nullptr;
    if (finder_ != nullptr) {
      // An occurrence of m bytes starts at end − m at the latest.
      const std::size_t m = finder_->Size();
      top_ = end >= m ? end - m + 1 : 0;
      return;
    }
    top_ = end;  // the automaton reads bytes, not starts
    dfa_ = automata_.PieceReversed(piece_);
    if (dfa_ == nullptr) {
      failed_ = true;
      return;
    }
    state_ = dfa_->Start();
  }
  // The highest start of the current piece among the next `count` starts.
  std::int64_t Look(std::size_t count) {
    const std::size_t low = top_ > count ? top_ - count : 0;
    std::int64_t found = -1;
    if (finder_ != nullptr) {
      const std::size_t m = finder_->Size();
      // The highest few starts compared in place first: a piece at the
      // very end costs no call.
      if (const LiteralMatcher* const literal = Literal()) {
        const TSetOfChar& head = literal->Sets().front();
        for (const std::size_t stop = top_ - std::min(top_ - low, kInPlace); top_ > stop;) {
          --top_;
          if (head.Contains(data_[top_]) && literal->Matches(data_ + top_))
            return static_cast<std::int64_t>(top_);
        }
      }
      // The starts [low, top_) and the bytes their literal covers.
      if (top_ > low) found = finder_->Last(data_ + low, top_ - low + m - 1);
    } else {
      found = LastOccurrence(*dfa_, data_ + low, top_ - low, state_);
      if (found == -2) return -2;
    }
    top_ = low;
    return found >= 0 ? static_cast<std::int64_t>(low) + found : -1;
  }

  const PlanParts& plan_;
  Automata& automata_;
  const std::uint8_t* data_;
  std::size_t piece_;  // the piece looked for (0 for H «.*» T)
  const ReverseFinder* finder_ = nullptr;
  Dfa* dfa_ = nullptr;
  std::size_t top_ = 0;  // the starts below it are not looked at yet
  std::int32_t state_ = 0;
  std::int64_t last_ = -1;  // the start of the last Pₙ, once found
  bool failed_ = false;
};

// For an H of classes: the first occurrence of the rest after the first
// H, forwards a stretch at a time.  Found, the first H is the answer (see
// the header); the end of the text reached without one, nothing matches.
// The rest by its automaton, except where finders check it whole: a
// literal T by T's finder alone (a first search then builds no automaton
// for it); the pieces of H «.*» P₁ «.*» … «.*» Pₙ, when each is such a
// literal, one after the other by their finders: the first P₁ after H, the
// first P₂ after that P₁, …
class FirstTailAfter {
 public:
  FirstTailAfter(const PlanParts& plan, Automata& automata, const std::uint8_t* data,
                 std::size_t size, std::int64_t first)
      : plan_(plan),
        data_(data),
        size_(size),
        at_(static_cast<std::size_t>(first - 1) + plan.head.items.size()) {
    if (plan.rest.end_anchored) {
      scan_.emplace(plan.rest, automata.Rest(), static_cast<std::int64_t>(at_) + 1);
    } else if (plan.pieces.empty()) {
      if (plan.rest_finder.Whole())
        single_ = &plan.rest_finder;
      else
        scan_.emplace(plan.rest, automata.Rest(), static_cast<std::int64_t>(at_) + 1);
    } else if (!std::all_of(plan.pieces.begin(), plan.pieces.end(),
                            [](const TailPiece& p) { return p.forward.Whole(); })) {
      scan_.emplace(plan.rest, automata.Rest(), static_cast<std::int64_t>(at_) + 1);
    }
  }
  /// True when the finders of several pieces look for T (Pₙ) at `bound` or
  /// above only.
  bool Beyond(std::size_t bound) const {
    return !scan_ && single_ == nullptr && piece_ + 1 == plan_.pieces.size() && at_ >= bound;
  }
  /// Reads about `count` more bytes; true once the answer is known
  /// (`found`: whether the rest follows the first H).
  bool Next(std::size_t count, bool& found) {
    if (!scan_) return NextPieces(count, found);
    const auto at = static_cast<std::size_t>(scan_->Position() - 1);
    const std::size_t n = std::min(count, size_ - at);
    const bool end = at + n == size_;
    const ForwardScanner::Status st = scan_->Feed(data_ + at, n, end ? 0 : plan_.tuning.carry);
    if (st == ForwardScanner::Status::kMatch) {
      found = true;
      return true;
    }
    if (st == ForwardScanner::Status::kDead) {
      found = false;
      return true;
    }
    if (!end || static_cast<std::size_t>(scan_->Position() - 1) < size_) return false;
    found = scan_->End(static_cast<std::int64_t>(size_)) == ForwardScanner::Status::kMatch;
    return true;
  }

 private:
  // The same by the finders, from piece `piece_` at `at_` on (the single
  // literal T is the one piece).
  bool NextPieces(std::size_t count, bool& found) {
    const std::size_t pieces = single_ != nullptr ? 1 : plan_.pieces.size();
    for (;;) {
      const StartFinder& finder = single_ != nullptr ? *single_ : plan_.pieces[piece_].forward;
      const std::size_t m =
          single_ != nullptr ? plan_.rest.items.size() : plan_.pieces[piece_].length;
      if (at_ + m > size_) {
        found = false;
        return true;
      }
      // The starts [at_, at_ + starts) and the bytes their literal covers.
      const std::size_t starts = std::min(count, size_ - m + 1 - at_);
      const std::int64_t q = finder.First(data_ + at_, data_ + at_ + starts + m - 1, m);
      const std::size_t next = q == 0 ? at_ + starts : at_ + static_cast<std::size_t>(q) - 1 + m;
      count -= std::min(count, next - at_);
      at_ = next;
      if (q != 0 && ++piece_ == pieces) {
        found = true;
        return true;
      }
      if (count == 0) return false;
    }
  }

  const PlanParts& plan_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;                       // 0-based: where the piece looked for may start
  std::size_t piece_ = 0;                // by the finders: the piece looked for
  const StartFinder* single_ = nullptr;  // T's finder, when it checks T whole
  std::optional<ForwardScanner> scan_;   // else the rest's scan, where needed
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
        while (last == -1 && !back.Done()) last = back.Next(size);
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
    if (const std::size_t m = TailLength(plan); at > 0 && extent && m > 0)
      *length = back.LastT(last) + static_cast<std::int64_t>(m) - (at - 1);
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
    // With several pieces the backward side leads each turn: its pieces
    // are found by their own finders, where the forward side may need the
    // rest's automaton, and the last T and the pieces before it are often
    // close to the end («GET.*/api.*status=4[0-9][0-9].*timeout»).
    const bool back_first = !plan.pieces.empty();
    for (std::size_t stretch = kFirstStretch; last == -1 && !back.Done();
         stretch = std::min(2 * stretch, kLastStretch)) {
      if (back_first) {
        last = back.Next(stretch);
        if (last != -1 || back.Done()) break;
      }
      if (bool found = false; ahead.Next(stretch, found)) return found ? first : 0;
      if (!back_first) last = back.Next(stretch);
      // The two sides met on T: the part the finders still look at has
      // been read backwards, and holds no T.
      if (last == -1 && ahead.Beyond(back.NoTAbove())) return 0;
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
