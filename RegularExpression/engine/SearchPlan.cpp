// The search plan: its compiled parts, the choice of strategy, and the
// cache that holds a search's scratch.  See SearchPlan.h and Strategy.h.
//
// Why a DFA with a start array rather than bit-parallel simulation or a
// second, backward pass for the start: for the builder's chains an older
// thread is always further along (one that fell behind a younger thread
// could have taken the younger one's path where they crossed), so the
// oldest group is the one that accepts first, and the start array is left
// alone by most transitions: the scan costs one table look-up a byte, the
// skip loops run at memchr speed, and the start comes with the match.
#include "RegularExpression/engine/SearchPlan.h"

#include "RegularExpression/engine/BuildPath.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/engine/Dfa.h"
#include "RegularExpression/engine/Extent.h"
#include "RegularExpression/engine/RunExtent.h"
#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/StepByStep.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

namespace {

std::atomic<std::uint64_t> next_serial{1};

constexpr std::size_t kPage = 4096;

// Bytes of a match in memory measured by the NFA run before the anchored
// automaton takes over.
constexpr std::int64_t kShortMatch = 256;

std::size_t RoundUpToPage(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

// Tells an observer of the whole text what a search of the text from a
// later position found: starts are shifted by the bytes left out.
class ShiftedObserver final : public StartObserver {
 public:
  ShiftedObserver(StartObserver* inner, std::int64_t shift) : inner_(inner), shift_(shift) {}
  bool StartsFailed(std::int64_t first, std::int64_t last) override {
    return inner_->StartsFailed(first + shift_, last + shift_);
  }
  StartObserver* Get() { return inner_ != nullptr ? this : nullptr; }

 private:
  StartObserver* inner_;
  std::int64_t shift_;
};

// Reads `input` from `position` (still held) to the end of the match,
// reading at most `limit` bytes past the window held (-1: no limit); -1
// when the match may go on past them, or past the input's end when
// `more_follows` (a piece of a longer text).
std::int64_t MeasureFrom(ExtentScanner& extent, Input& input, Window w, std::int64_t limit = -1,
                         bool more_follows = false) {
  const std::int64_t held_end = w.first + static_cast<std::int64_t>(w.size);
  for (;;) {
    if (!extent.Feed(w.data, w.size)) break;
    if (w.last) {
      if (more_follows) return -1;
      break;
    }
    const std::int64_t next = w.first + static_cast<std::int64_t>(w.size);
    if (limit >= 0 && next - held_end >= limit) return -1;
    w = input.From(next);
  }
  return extent.Length();
}

}  // namespace

struct SearchPlan::Impl {
  PlanParts plan;
  std::unique_ptr<Strategy> strategy;
  // The walk that measures a match of a chain whose stars have no choice
  // (RunExtent.h), tried before the automata.  Made on the first measure,
  // once for every thread: a search of a string measures nothing (the
  // component measures a match when its length is asked), and making the
  // walk costs a 256-byte row a step, written cold.
  bool may_run = false;  // the program is of a shape RunExtent may walk
  mutable std::mutex runs_lock;
  mutable std::atomic<bool> runs_made{false};
  mutable std::optional<RunExtent> runs;
  // With that walk: the walk of the stars after the last class item, made
  // with it.
  mutable std::optional<RunExtent> trail;
  const RunExtent* Runs() const {
    if (!may_run) return nullptr;
    if (!runs_made.load(std::memory_order_acquire)) MakeRuns();
    return runs ? &*runs : nullptr;
  }
  [[gnu::noinline]] void MakeRuns() const {
    const std::lock_guard<std::mutex> hold(runs_lock);
    if (runs_made.load(std::memory_order_relaxed)) return;
    runs = RunExtent::Of(plan.prog);
    if (runs && (trail_kind == Trail::kWalk || trail_kind == Trail::kRange))
      trail = RunExtent::Of(TrailingStars(plan.prog));
    runs_made.store(true, std::memory_order_release);
  }
  // The stars after the last class item of a chain, as a program.
  static Program TrailingStars(const Program& prog) {
    std::size_t k = prog.items.size();
    while (k > 0 && prog.items[k - 1].kind == Item::Kind::kStar) --k;
    Program stars = prog;
    stars.items.erase(stars.items.begin(), stars.items.begin() + static_cast<std::ptrdiff_t>(k));
    return stars;
  }
  // How a chain whose stars have no choice is measured from where the
  // first match to end ends (FoundExtent::first_end), where the match has
  // just taken its last class item: decided when the plan is made (the
  // check costs a pass over the items and makes nothing).
  enum class Trail : std::uint8_t {
    kNone,   // not such a chain
    kEmpty,  // it ends with its last class item
    kRange,  // one star of a range of bytes, trail_low … trail_low + trail_span
    kWalk,   // other stars: their walk (trail)
  };
  Trail trail_kind = Trail::kNone;
  std::uint8_t trail_low = 0;
  std::uint8_t trail_span = 0;
  void ChooseTrail() {
    const Program& prog = plan.prog;
    if (!may_run || !RunExtent::Walks(prog)) return;
    const Program stars = TrailingStars(prog);
    if (stars.items.empty()) {
      trail_kind = Trail::kEmpty;
      return;
    }
    trail_kind = Trail::kWalk;
    if (stars.items.size() != 1) return;
    const TSetOfChar& set = stars.SetOf(0);
    int low = -1;
    int high = -1;
    for (int b = 0; b < 256; ++b) {
      if (!set.Contains(static_cast<unsigned char>(b))) continue;
      if (low < 0) low = b;
      if (high >= 0 && b != high + 1) return;  // not one range
      high = b;
    }
    if (low < 0) return;
    trail_kind = Trail::kRange;
    trail_low = static_cast<std::uint8_t>(low);
    trail_span = static_cast<std::uint8_t>(high - low);
  }
  // The extent of the match at `start` of such a chain from `first_end`,
  // in a whole text of `size` bytes in memory; -1 when it is not one.
  std::int64_t FromFirstEnd(const std::uint8_t* whole, std::int64_t size, std::int64_t start,
                            std::int64_t first_end) const {
    const std::uint8_t* p = whole + first_end;
    const std::uint8_t* const end = whole + size;
    switch (trail_kind) {
      case Trail::kNone:
        return -1;
      case Trail::kEmpty:
        return first_end - start + 1;
      case Trail::kRange: {
        // A short run by comparison; a longer one by the walk from there on.
        const std::uint8_t* const stop = end - p > kShortRun ? p + kShortRun : end;
        while (p < stop && static_cast<std::uint8_t>(*p - trail_low) <= trail_span) ++p;
        if (p < stop || p == end) return p - whole - start + 1;
        break;
      }
      case Trail::kWalk:
        break;
    }
    if (Runs() == nullptr || !trail) return -1;
    const std::int64_t after = trail->Length(p, static_cast<std::size_t>(end - p), true);
    return after < 0 ? -1 : p - whole + after - start + 1;
  }
  static constexpr std::ptrdiff_t kShortRun = 16;
  // The strategy reads a string in order (ReadsInOrder), after a sample
  // of it (SamplesText).
  bool in_order = false;
  bool samples = false;
  // The strategy may learn a match's extent on the way (FindMeasured).
  bool find_measures = false;

  // Searches `input` (the text from `shift` + 1 on); `reopen` gives the
  // text anew from a position, when it can be read again.
  template <typename Reopen>
  SearchOutcome Run(Input& input, SearchCache& cache, StartObserver* observer,
                    const SearchRequest& request, std::int64_t shift, Reopen reopen) const {
    ShiftedObserver shifted(observer, shift);
    SearchContext context(plan, cache, input, shifted.Get(), request.extent,
                          request.extent_read_limit < 0 && !request.more_follows);
    SearchOutcome out = strategy->Search(context);
    if (out.position <= 0 || out.stopped) return out;
    // A strategy's own measure takes the text's end for the end of the
    // text; a piece of a longer one is measured by the extent run.
    if (request.extent)
      out.length = context.length >= 0 && !request.more_follows
                       ? context.length
                       : Extent(input, cache, out.position, request, reopen);
    out.position += shift;
    return out;
  }

  // The extent of a match at `start` of a whole text of `size` bytes in
  // memory, when it needs no automaton (end-anchored, classes only, or
  // measured by one walk); -1 otherwise.
  std::int64_t QuickLength(const std::uint8_t* whole, std::int64_t size, std::int64_t start) const {
    if (plan.prog.end_anchored) return size - start + 1;
    // Classes only: every match covers one byte per item, no scan needed.
    if (plan.fixed_length) return static_cast<std::int64_t>(plan.prog.items.size());
    if (const RunExtent* const walk = Runs())
      return walk->Length(whole + start - 1, static_cast<std::size_t>(size - start + 1), true);
    return -1;
  }

  // The extent of a match at `start` of a whole text of `text_size` bytes
  // in memory (not a piece of a longer one, whose match may go on past
  // it).
  std::int64_t WholeExtent(const std::uint8_t* whole, std::int64_t text_size, std::int64_t start,
                           SearchCache& cache) const {
    const std::int64_t length = QuickLength(whole, text_size, start);
    return length >= 0 ? length : LongExtent(whole, text_size, start, cache);
  }

  // WholeExtent when QuickLength cannot tell (out of line: the fast road
  // of Search keeps its registers for the common call).
  [[gnu::noinline]] std::int64_t LongExtent(const std::uint8_t* whole, std::int64_t text_size,
                                            std::int64_t start, SearchCache& cache) const {
    // Its first bytes by the NFA run's own small automaton, which costs
    // nothing to set up and a load a byte: most matches end there.  A
    // longer one, once this cache has measured before, by the anchored
    // automaton, worth building now: its skip loops cross a «.*» to the
    // end of the text at memory speed.
    const bool again = cache.Measured(plan);
    ExtentScanner& run = cache.Extent(plan);
    const std::uint8_t* const at = whole + start - 1;
    const std::int64_t size = text_size - start + 1;
    const std::int64_t first = std::min(size, kShortMatch);
    if (!run.Feed(at, static_cast<std::size_t>(first)) || first == size) return run.Length();
    if (Dfa* const dfa = again ? cache.Automaton(plan, SearchCache::Slot::kExtent) : nullptr;
        dfa != nullptr) {
      const std::int64_t length = LongestFrom(*dfa, at, size);
      if (length >= 0) return length;
      run.Restart();  // the automaton's cache filled up: the NFA run, all of it
      run.Feed(at, static_cast<std::size_t>(size));
      return run.Length();
    }
    run.Feed(at + first, static_cast<std::size_t>(size - first));
    return run.Length();
  }

  template <typename Reopen>
  std::int64_t Extent(Input& input, SearchCache& cache, std::int64_t start,
                      const SearchRequest& request, Reopen reopen) const {
    if (const std::uint8_t* const whole = input.Whole(); whole != nullptr && !request.more_follows)
      return WholeExtent(whole, input.Length(), start, cache);
    if (plan.prog.end_anchored) return request.more_follows ? -1 : input.Length() - start + 1;
    if (plan.fixed_length) return static_cast<std::int64_t>(plan.prog.items.size());
    if (const RunExtent* const walk = Runs()) {
      // One walk over the match, when the bytes at hand hold all of it.
      if (const Window held = input.Held(start); held.first == start) {
        const std::int64_t length =
            walk->Length(held.data, held.size, held.last && !request.more_follows);
        if (length >= 0) return length;
      }
    }
    if (const Window held = input.Held(start); held.first == start)
      return MeasureFrom(cache.Extent(plan), input, held, request.extent_read_limit,
                         request.more_follows);
    return reopen(start);
  }

  // A start-anchored program searched from a later position: no match;
  // the starts `from` … `length` are reported failed.
  static SearchOutcome NoneFrom(StartObserver* observer, std::int64_t from, std::int64_t length) {
    if (observer != nullptr && from <= length && !observer->StartsFailed(from, length))
      return {0, true};
    return {};
  }
};

namespace {

std::int64_t Unknown(std::int64_t) { return -1; }

// The longest T of H «.*» T found backwards by a ReverseFinder.
constexpr std::size_t kLongTailMax = 64;

// The index k of the first star of every byte in a program that is
// neither anchored, when a class item comes before it and one after it
// (so neither side matches the empty string); 0 when there is none.
std::size_t InnerDotStar(const Program& prog) {
  if (prog.start_anchored || prog.end_anchored) return 0;
  bool class_before = false;
  for (std::size_t k = 0; k < prog.items.size(); ++k) {
    if (prog.items[k].kind == Item::Kind::kClass) {
      class_before = true;
      continue;
    }
    if (!prog.SetOf(k).IsFull()) continue;
    if (!class_before) return 0;
    for (std::size_t j = k + 1; j < prog.items.size(); ++j)
      if (prog.items[j].kind == Item::Kind::kClass) return k;
    return 0;
  }
  return 0;
}

// The pieces of `rest` (the part after H of H «.*» T) between its stars
// of every byte, at most `most`: a star ends a piece when the piece holds
// a class item and one comes after the star (so that each piece consumes a
// byte); the last piece keeps any further stars.  One piece when there is
// no such star.
std::vector<Program> SplitAtDotStars(const Program& rest, std::size_t most) {
  std::vector<Program> parts;
  std::size_t begin = 0;
  bool has_class = false;
  const auto cut = [&](std::size_t end) {
    Program part = rest;
    part.items.assign(rest.items.begin() + static_cast<std::ptrdiff_t>(begin),
                      rest.items.begin() + static_cast<std::ptrdiff_t>(end));
    parts.push_back(std::move(part));
  };
  for (std::size_t j = 0; j < rest.items.size(); ++j) {
    const Item& item = rest.items[j];
    if (item.kind == Item::Kind::kClass) {
      has_class = true;
      continue;
    }
    if (!has_class || !rest.SetOf(j).IsFull() || parts.size() + 1 >= most) continue;
    if (std::none_of(rest.items.begin() + static_cast<std::ptrdiff_t>(j) + 1, rest.items.end(),
                     [](const Item& i) { return i.kind == Item::Kind::kClass; }))
      continue;
    cut(j);
    begin = j + 1;
    has_class = false;
  }
  cut(rest.items.size());
  return parts;
}

// The sets of a program of class items, in order (only the first
// ClassRun::kMaxSize + 1: a longer literal is not searched by ClassRun).
std::vector<TSetOfChar> LiteralSets(const Program& prog) {
  std::vector<TSetOfChar> sets;
  const std::size_t n = std::min(prog.items.size(), ClassRun::kMaxSize + 1);
  sets.reserve(n);
  for (std::size_t i = 0; i < n; ++i) sets.push_back(prog.SetOf(i));
  return sets;
}

// A literal the two-way search cannot fold is searched by ClassRun only
// where it is expected to be common; a rare one is left to the forward
// scan, whose start finder skips to its rare byte.
bool DenseClassRun(const Program& prog) {
  const std::vector<TSetOfChar> sets = LiteralSets(prog);
  if (!ClassRun::Suits(sets)) return false;
  // ClassRun::PairRate without making the ClassRun (most such literals go
  // to the forward scan, and the finder's set-up is a fifth of a compile):
  // the product of the two lowest shares of the literal's positions.
  const ByteFrequency& freq = BuiltInFrequency();
  double first = 1;
  double second = 1;
  for (const TSetOfChar& set : sets) {
    const double share = freq.Of(set);
    if (share < first) {
      second = first;
      first = share;
    } else if (share < second) {
      second = share;
    }
  }
  return first * second > ClassRun::kDenseRate;
}

}  // namespace

SearchPlan::SearchPlan(const TTokenList& tokens) : SearchPlan(tokens, Tuning()) {}

RX_BUILD_PATH SearchPlan::SearchPlan(const TTokenList& tokens, const Tuning& tuning) {
  auto impl = std::make_unique<Impl>();
  PlanParts& c = impl->plan;
  c.tuning = tuning;
  c.tuning.report_block = std::max<std::size_t>(tuning.report_block, 1);
  c.tuning.source_block = std::max<std::size_t>(tuning.source_block, 1);
  c.tuning.literal_judge = std::max<std::size_t>(tuning.literal_judge, 1);
  c.tuning.literal_sample = std::max<std::uint64_t>(tuning.literal_sample, 1);
  c.tuning.literal_watch = std::max<std::uint32_t>(tuning.literal_watch, 1);
  const StartFinder::Knobs knobs{c.tuning.literal_sample, c.tuning.literal_watch};
  c.serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  c.prog = Flatten(tokens);
  c.text_start = c.prog.start_anchored;
  // «^» before a star of every byte adds nothing: from position 1 the star
  // takes whatever a later start would skip, so «^.*T» matches where «.*T»
  // does, and is searched so (backwards from the end, not byte by byte).
  if (c.prog.chain && c.prog.start_anchored && !c.prog.items.empty() &&
      c.prog.items[0].kind == Item::Kind::kStar && c.prog.SetOf(0).IsFull())
    c.prog.start_anchored = false;
  const Program& prog = c.prog;
  const auto classes = [](const Program& p) {
    return std::all_of(p.items.begin(), p.items.end(),
                       [](const Item& i) { return i.kind == Item::Kind::kClass; });
  };
  const bool all_classes = classes(prog);
  c.fixed_length = prog.chain && all_classes;
  // Decided needs no byte, so neither a start finder nor a reversed program.
  const bool decided = prog.never || (prog.nullable && !prog.end_anchored);
  if (!prog.chain) {
    c.tokens.Assign(tokens);  // searched by StepFrom, no strategy
  } else if (decided) {
    impl->strategy = MakeDecided();
  } else {
    if (prog.end_anchored && !prog.start_anchored) {
      // Leading stars of every byte are left out of the backward run from
      // the end («.*X$»): any start of X that reaches the end makes
      // position 1 the answer (EndAnchored.cpp), where the reversed whole
      // would read on to the start of the text.
      Program& body = c.reversed;  // one copy, cut and reversed in place
      body = prog;
      std::size_t lead = 0;
      while (lead + 1 < body.items.size() && body.items[lead].kind == Item::Kind::kStar &&
             body.SetOf(lead).IsFull())
        ++lead;
      body.items.erase(body.items.begin(), body.items.begin() + static_cast<std::ptrdiff_t>(lead));
      std::reverse(body.items.begin(), body.items.end());
      c.leading_star = lead > 0;
    }
    // H «.*» T with H of classes: the whole program's finder is H's, made
    // once below (StartFinder::GoingOn).
    const std::size_t inner_dotstar = InnerDotStar(prog);
    const bool head_finds =
        inner_dotstar != 0 &&
        std::all_of(prog.items.begin(),
                    prog.items.begin() + static_cast<std::ptrdiff_t>(inner_dotstar),
                    [](const Item& i) { return i.kind == Item::Kind::kClass; });
    if (!prog.start_anchored && !head_finds) c.finder = StartFinder(prog, knobs);
    if (prog.end_anchored && (all_classes || !prog.start_anchored)) {
      // «H .* $» with H a literal: every match of H goes on to the end, so
      // the first H is the answer, found forwards rather than by reading
      // the whole text backwards from its end.
      std::size_t k = prog.items.size();
      while (k > 0 && prog.items[k - 1].kind == Item::Kind::kStar && prog.SetOf(k - 1).IsFull())
        --k;
      if (!prog.start_anchored && k > 0 && k < prog.items.size() &&
          std::all_of(prog.items.begin(), prog.items.begin() + static_cast<std::ptrdiff_t>(k),
                      [](const Item& i) { return i.kind == Item::Kind::kClass; })) {
        c.head = prog;
        c.head.items.resize(k);
        c.head.end_anchored = false;
        c.head_finder = StartFinder(c.head, knobs);
        if (!c.head_finder.Whole()) c.head = Program();
      }
      impl->strategy = MakeEndAnchored(c);
    } else if (!prog.start_anchored && !prog.end_anchored && prog.items.size() >= 2 &&
               prog.items[0].kind == Item::Kind::kStar && prog.SetOf(0).IsFull()) {
      c.rest = prog;
      c.rest.items.erase(c.rest.items.begin());
      c.rest_finder = StartFinder(c.rest, knobs);
      c.tail = c.rest.Reversed();
      // A short rest of classes is compared directly; a long one is left
      // to the automaton, whose cost does not grow with it.
      c.fixed_tail = c.tail.items.size() <= c.tuning.short_tail && classes(c.tail);
      if (c.fixed_tail) {
        std::vector<TSetOfChar> sets;
        for (std::size_t i = 0; i < c.rest.items.size(); ++i) sets.push_back(c.rest.SetOf(i));
        c.last_finder.emplace(std::move(sets));
      }
      impl->strategy = MakeDotStarHead();
    } else if (!prog.start_anchored && all_classes &&
               (prog.items.size() == 1 || TwoWay::Foldable(prog) || c.finder.Whole() ||
                DenseClassRun(prog))) {
      // A literal: one class by the start finder's byte search, the start
      // finder's literal when that is the whole program (small sets, or
      // large ones beside two small ones or more: «0x[0-9A-F]…»); else a
      // short one of common sets by all its positions at once, a long one
      // by the linear two-way search.  A whole literal with large sets
      // whose pair is common by the table («e[a-z]e») is searched by all
      // its positions too: its candidates would come every few dozen bytes.
      const auto large = [](const TSetOfChar& set) { return set.Count() > 3; };
      if (prog.items.size() >= 2 &&
          (!c.finder.Whole() ||
           (std::any_of(prog.sets.begin(), prog.sets.end(), large) && DenseClassRun(prog)))) {
        if (std::vector<TSetOfChar> sets = LiteralSets(prog); ClassRun::Suits(sets))
          c.class_run.emplace(sets);
        if (TwoWay::Foldable(prog)) c.two_way.emplace(prog);
      }
      impl->strategy = MakeLiteral();
      impl->in_order = true;
    } else if (const std::size_t k = inner_dotstar; k != 0) {
      // H «.*» T: H searched forwards in the text before the last T; with
      // more stars of every byte, H «.*» P₁ «.*» … «.*» Pₙ: the pieces
      // found backwards one after the other, then H before the last P₁.
      c.head = prog;
      c.head.items.resize(k);
      c.head_finder = StartFinder(c.head, knobs);
      if (head_finds) c.finder = c.head_finder.GoingOn();
      c.rest = prog;
      c.rest.items.erase(c.rest.items.begin(),
                         c.rest.items.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      // A short T is compared near the end (its cost per start is its
      // length); a T of classes is found backwards by its last_finder, when
      // it is short or has two sets small enough for its vector tests to
      // pass over most of the text (else the automaton reads backwards).
      // The same for each piece.
      const auto finders = [&](const Program& part, std::optional<ReverseFinder>& finder,
                               std::optional<LiteralMatcher>& literal) {
        if (!classes(part)) return;
        std::vector<TSetOfChar> sets;
        sets.reserve(part.items.size());
        for (std::size_t i = 0; i < part.items.size(); ++i) sets.push_back(part.SetOf(i));
        const bool short_tail = sets.size() <= c.tuning.short_tail;
        const auto small = std::count_if(sets.begin(), sets.end(),
                                         [](const TSetOfChar& set) { return set.Count() <= 3; });
        if (short_tail || (sets.size() <= kLongTailMax && small >= 2)) finder.emplace(sets);
        if (short_tail) literal.emplace(std::move(sets));
      };
      std::vector<Program> parts = SplitAtDotStars(c.rest, kMaxPieces);
      if (parts.size() >= 2) {
        c.pieces.resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
          TailPiece& piece = c.pieces[i];
          piece.reversed = parts[i].Reversed();
          finders(parts[i], piece.finder, piece.literal);
          if (classes(parts[i])) piece.length = parts[i].items.size();
          piece.forward = StartFinder(parts[i], knobs);
          piece.program = std::move(parts[i]);
        }
      } else {
        finders(c.rest, c.last_finder, c.tail_literal);
      }
      c.rest_finder = StartFinder(c.rest, knobs);
      c.tail = c.rest.Reversed();
      impl->strategy = MakeDotStarInside();
    } else {
      // Texts in memory find the first match end forwards, then its
      // leftmost start backwards (ForwardScan.cpp), long programs too: the
      // automaton that keeps no starts costs the live states a byte, not
      // the program's length, and where its cache fills up the search goes
      // on as before (start positions one by one, then the scan).
      if (!prog.start_anchored) {
        // Trailing stars of every byte («ERROR.*») are left out of the
        // backward run: the first match to end ends where its H does, and
        // the leftmost start's H ends there too (Dfa.h), so the reversed H
        // finds it, where the reversed whole would read on to the start of
        // the text.
        // (One copy, cut and reversed in place.)
        Program& head = c.reversed;
        head = prog;
        while (head.items.size() > 1 && head.items.back().kind == Item::Kind::kStar &&
               head.SetOf(head.items.size() - 1).IsFull())
          head.items.pop_back();
        std::reverse(head.items.begin(), head.items.end());
      }
      // A rare literal after a star: its occurrences, confirmed around
      // each, rather than the automaton over every byte (InnerLiteral.cpp).
      if (!prog.start_anchored && !prog.end_anchored) c.inner = InnerLiterals(prog);
      impl->strategy = c.inner.empty() ? MakeForwardScan() : MakeInnerLiteral();
      impl->samples = !c.inner.empty();
      // The inner literal road reads backwards from an occurrence no further
      // than the starts it has reported, and forwards from it until the part
      // after the literal accepts or dies: a bounded run when no star comes
      // before a class item there.
      impl->in_order =
          std::all_of(c.inner.begin(), c.inner.end(), [](const InnerLiteralPart& part) {
            const auto& items = part.after.items;
            const auto last_class = std::find_if(items.rbegin(), items.rend(), [](const Item& i) {
              return i.kind == Item::Kind::kClass;
            });
            return part.after_nullable ||
                   std::none_of(items.begin(), last_class.base(),
                                [](const Item& i) { return i.kind == Item::Kind::kStar; });
          });
    }
  }
  impl->may_run = prog.chain && !decided && !prog.end_anchored && !c.fixed_length;
  impl->ChooseTrail();
  impl->find_measures = impl->strategy && impl->strategy->FindMeasures();
  impl_ = std::move(impl);
}

SearchPlan::~SearchPlan() = default;

SearchOutcome SearchPlan::SearchMemory(std::string_view text, SearchCache& cache,
                                       StartObserver* observer,
                                       const SearchRequest& request) const {
  const Impl& impl = *impl_;
  const PlanParts& plan = impl.plan;
  const std::int64_t from = std::max<std::int64_t>(request.from, 1);
  const auto size = static_cast<std::int64_t>(text.size());
  if (from > size) return {};
  if (!plan.prog.chain) {
    ByteSource source(text);
    return StepFrom(source, from, observer, request);
  }
  if (from > 1 && plan.text_start) return Impl::NoneFrom(observer, from, size);
  const std::string_view rest = text.substr(static_cast<std::size_t>(from - 1));
  if (observer == nullptr && !request.extent) {
    // Nothing to report or measure: the strategy's own answer, as above.
    Automata automata(plan, cache);
    const std::int64_t at = impl.strategy->Find(
        plan, automata, reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    if (at != Strategy::kFullRoad) return {at > 0 ? at + from - 1 : 0, false};
  }
  MemoryInput input(rest, observer != nullptr ? plan.tuning.report_block : rest.size());
  return impl.Run(input, cache, observer, request, from - 1, Unknown);
}

bool SearchPlan::Compiled() const { return impl_->plan.prog.chain; }

static_assert(SearchPlan::kInOrderLookBack >= static_cast<std::int64_t>(StartFinder::kSampleSpan),
              "the start finder looks back over the span it samples");

bool SearchPlan::ReadsInOrder() const { return impl_->in_order; }

bool SearchPlan::SamplesText() const { return impl_->samples; }

const char* SearchPlan::StrategyName() const {
  return impl_->strategy ? impl_->strategy->Name() : "step by step";
}

SearchOutcome SearchPlan::Search(std::string_view text, SearchCache& cache, StartObserver* observer,
                                 const SearchRequest& request) const {
  const Impl& impl = *impl_;
  if (observer == nullptr && request.from <= 1 && impl.strategy) {
    // No observer, from the first byte, nothing to measure: the strategy's
    // own answer for a text in memory, with no input or feed around it (the
    // rest of the road is kept out of line: an early match costs a few tens
    // of nanoseconds, and every register saved counts).
    if (!request.extent) {
      Automata automata(impl.plan, cache);
      const std::int64_t at = impl.strategy->Find(
          impl.plan, automata, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      if (at != Strategy::kFullRoad) return {at, false};
    } else if (!request.more_follows) {
      return SearchMeasured(text, cache);
    }
  }
  return SearchMemory(text, cache, observer, request);
}

SearchOutcome SearchPlan::SearchMeasured(std::string_view text, SearchCache& cache) const {
  // The strategy's own answer as above, and the match measured over the
  // whole text as the full road measures it: by what the strategy learnt
  // on the way, else from its first end or its start.
  const Impl& impl = *impl_;
  if (!impl.strategy) {
    SearchRequest request;
    request.extent = true;
    return SearchMemory(text, cache, nullptr, request);
  }
  Automata automata(impl.plan, cache);
  const auto* const data = reinterpret_cast<const std::uint8_t*>(text.data());
  FoundExtent found;
  const std::int64_t at =
      impl.find_measures
          ? impl.strategy->FindMeasured(impl.plan, automata, data, text.size(), found)
          : impl.strategy->Find(impl.plan, automata, data, text.size());
  if (at == Strategy::kFullRoad) {
    SearchRequest request;
    request.extent = true;
    return SearchMemory(text, cache, nullptr, request);
  }
  if (at == 0) return {};
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t length = found.length;
  if (length < 0 && found.first_end > 0)
    length = impl.FromFirstEnd(data, size, at, found.first_end);
  if (length < 0) length = impl.QuickLength(data, size, at);
  if (length < 0) length = impl.LongExtent(data, size, at, cache);
  return {at, false, length};
}

SearchOutcome SearchPlan::Search(std::string_view text, StartObserver* observer) const {
  SearchCache cache;
  return Search(text, cache, observer);
}

SearchOutcome SearchPlan::SearchStream(classlib::TStream& stream, std::int64_t length,
                                       std::size_t block_size, SearchCache& cache,
                                       StartObserver* observer,
                                       const SearchRequest& request) const {
  const Impl& impl = *impl_;
  const std::int64_t from = std::max<std::int64_t>(request.from, 1);
  if (from > length) return {};
  if (!impl.plan.prog.chain) {
    BlockSource source(stream, length, std::max<std::size_t>(block_size, 1));
    return StepFrom(source, from, observer, request);
  }
  if (from > 1 && impl.plan.text_start) return Impl::NoneFrom(observer, from, length);
  const std::size_t carry = RoundUpToPage(impl.plan.tuning.carry);
  const auto block_for = [&](std::int64_t bytes) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(
        bytes, 1, static_cast<std::int64_t>(std::max<std::size_t>(block_size, 1))));
  };
  const std::int64_t rest = length - (from - 1);
  const std::size_t block = block_for(rest);
  StreamInput input(stream, rest, cache.Buffer(carry + block), carry, block, from - 1);
  // The match's first bytes are gone: read them again, from its start on.
  const auto reopen = [&](std::int64_t start) {
    const std::int64_t base = from - 1 + start - 1;
    StreamInput again(stream, length - base, cache.Buffer(carry + block), carry, block, base);
    return MeasureFrom(cache.Extent(impl.plan), again, again.From(1));
  };
  return impl.Run(input, cache, observer, request, from - 1, reopen);
}

SearchOutcome SearchPlan::SearchStream(classlib::TStream& stream, std::int64_t length,
                                       std::size_t block_size, StartObserver* observer) const {
  SearchCache cache;
  return SearchStream(stream, length, block_size, cache, observer);
}

SearchOutcome SearchPlan::SearchForwardOnly(classlib::TStream& stream, std::size_t block_size,
                                            SearchCache& cache, StartObserver* observer,
                                            const SearchRequest& request) const {
  const Impl& impl = *impl_;
  const std::size_t block = std::max<std::size_t>(block_size, 1);
  const std::size_t carry = RoundUpToPage(impl.plan.tuning.carry);
  std::uint8_t* const buffer = cache.Buffer(carry + block);
  // Bytes before `from` are read and left behind.
  const std::int64_t from = std::max<std::int64_t>(request.from, 1);
  for (std::int64_t skip = from - 1; skip > 0;) {
    const std::int64_t n =
        stream.Read(buffer, std::min<std::int64_t>(skip, static_cast<std::int64_t>(block)));
    if (n <= 0) return {};  // the stream ended before `from`
    skip -= n;
  }
  StreamInput input(stream, -1, buffer, carry, block);
  if (!impl.plan.prog.chain) {
    // Read whole; the step road from `from` over what follows.
    ShiftedObserver shifted(observer, from - 1);
    SearchOutcome out = StepFrom(input.AsSource(), 1, shifted.Get(), request);
    if (out.position > 0) out.position += from - 1;
    return out;
  }
  if (from > 1 && impl.plan.text_start)
    return Impl::NoneFrom(observer, from, from - 1 + input.Length());
  return impl.Run(input, cache, observer, request, from - 1, Unknown);
}

SearchOutcome SearchPlan::SearchSource(TSource& source, SearchCache& cache, StartObserver* observer,
                                       const SearchRequest& request) const {
  const Impl& impl = *impl_;
  const std::int64_t from = std::max<std::int64_t>(request.from, 1);
  if (!impl.plan.prog.chain) return StepFrom(source, from, observer, request);
  if (from > source.GetLength()) return {};
  if (from > 1 && impl.plan.text_start) return Impl::NoneFrom(observer, from, source.GetLength());
  const std::size_t block = impl.plan.tuning.source_block;
  const std::size_t carry = RoundUpToPage(impl.plan.tuning.carry);
  SourceInput input(source, cache.Buffer(carry + block), carry, block, from - 1);
  const auto reopen = [&](std::int64_t start) {
    SourceInput again(source, cache.Buffer(carry + block), carry, block, from - 1 + start - 1);
    return MeasureFrom(cache.Extent(impl.plan), again, again.From(1));
  };
  return impl.Run(input, cache, observer, request, from - 1, reopen);
}

SearchOutcome SearchPlan::StepFrom(TSource& source, std::int64_t from, StartObserver* observer,
                                   const SearchRequest& request) const {
  FailureFeed feed(observer, from - 1);
  TTokenMatcher matcher(source, /*remember_failures=*/true);
  SearchOutcome out = StepByStepSearch(impl_->plan.tokens, source, feed, from, matcher);
  if (request.extent && out.position > 0) out.length = matcher.LastEnd() - out.position;
  return out;
}

// --- The cache ---------------------------------------------------------------

SearchCache::SearchCache() = default;
SearchCache::~SearchCache() = default;

void SearchCache::Adopt(const PlanParts& plan) {
  if (serial_ == plan.serial) return;
  for (std::unique_ptr<Dfa>& held : automata_) held.reset();
  extent_.reset();
  serial_ = plan.serial;
}

bool SearchCache::Measured(const PlanParts& plan) const {
  return serial_ == plan.serial && extent_ != nullptr;
}

ExtentScanner& SearchCache::Extent(const PlanParts& plan) {
  Adopt(plan);
  if (!extent_) {
    extent_ = std::make_unique<ExtentScanner>(plan.prog);
  } else {
    extent_->Restart();
  }
  return *extent_;
}

RX_BUILD_PATH Dfa* SearchCache::MakeAutomaton(const PlanParts& plan, Slot slot) {
  if (plan.tuning.dfa_budget == 0) return nullptr;
  Adopt(plan);
  const Program* prog = &plan.prog;
  Dfa::Mode mode = plan.prog.start_anchored ? Dfa::Mode::kAnchored : Dfa::Mode::kUnanchored;
  const StartFinder* finder = &plan.finder;
  switch (slot) {
    case Slot::kForward:
      break;
    case Slot::kBackward:
      prog = &plan.reversed;
      mode = Dfa::Mode::kReverse;
      finder = nullptr;
      break;
    case Slot::kFirstEnd:
      mode = Dfa::Mode::kFirstEnd;
      break;
    case Slot::kHead:
      prog = &plan.head;
      mode = Dfa::Mode::kUnanchored;
      finder = &plan.head_finder;
      break;
    case Slot::kRest:
      prog = &plan.rest;
      mode = Dfa::Mode::kUnanchored;
      finder = &plan.rest_finder;
      break;
    case Slot::kTail:
      prog = &plan.tail;
      mode = Dfa::Mode::kReverseUnanchored;
      finder = nullptr;
      break;
    case Slot::kExtent:
      mode = Dfa::Mode::kAnchored;
      finder = nullptr;
      break;
    case Slot::kInnerBefore:
    case Slot::kInnerBefore1:
    case Slot::kInnerBefore2:
      prog = &plan.inner
                  .at(static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::kInnerBefore))
                  .before_reversed;
      mode = Dfa::Mode::kReverse;
      finder = nullptr;
      break;
    case Slot::kInnerAfter:
    case Slot::kInnerAfter1:
    case Slot::kInnerAfter2:
      prog = &plan.inner
                  .at(static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::kInnerAfter))
                  .after;
      mode = Dfa::Mode::kAnchored;
      finder = nullptr;
      break;
    case Slot::kPiece:
    case Slot::kPiece1:
    case Slot::kPiece2:
    case Slot::kPiece3:
      prog =
          &plan.pieces.at(static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::kPiece))
               .reversed;
      mode = Dfa::Mode::kReverseUnanchored;
      finder = nullptr;
      break;
    case Slot::kPieceAhead:
    case Slot::kPieceAhead1:
    case Slot::kPieceAhead2:
    case Slot::kPieceAhead3: {
      const TailPiece& piece = plan.pieces.at(static_cast<std::size_t>(slot) -
                                              static_cast<std::size_t>(Slot::kPieceAhead));
      prog = &piece.program;
      mode = Dfa::Mode::kUnanchored;
      finder = &piece.forward;
      break;
    }
  }
  std::unique_ptr<Dfa>& held = automata_[static_cast<std::size_t>(slot)];
  if (!held || held->Full())
    held = std::make_unique<Dfa>(*prog, mode, plan.tuning.dfa_budget, finder);
  return held.get();
}

std::uint8_t* SearchCache::Buffer(std::size_t bytes) {
  if (bytes > capacity_ || (capacity_ > (std::size_t{4} << 20) && bytes < capacity_ / 4)) {
    buffer_.reset();
    buffer_.reset(
        static_cast<std::uint8_t*>(::operator new[](bytes, std::align_val_t{kAlignment})));
    capacity_ = bytes;
  }
  return buffer_.get();
}

}  // namespace rx::engine
