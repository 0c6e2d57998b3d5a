// The inner literal road: match starts found from a rare literal that the
// pattern requires after one or more stars.  See InnerLiteral.h and
// Strategy.h.
//
// For a program A L B on a text in memory, the occurrences of L are found
// in increasing order, each at q judged as follows.  Every start below
// `floor` is known to fail and has been reported.  The reversed A runs
// backwards from q down to floor at most (it dies at the first byte no
// item of A takes, so it reads a few bytes for a literal after digits);
// the lowest position where it accepts is the lowest start s ≥ floor from
// which A reaches q (q itself when A can match nothing).  Then B runs
// forwards, anchored at q + |L|, until it accepts or dies.  When both
// succeed, s is the answer: a start s′ in [floor, s) that matched through
// a later occurrence q′ would have its thread of A alive at q, and for
// these chains an older thread that is not as far along as a younger one
// can take the younger one's path where they cross (Dfa.h), so A would
// reach q from s′ too, and s would not be the lowest.  (A may so span back
// over occurrences judged before; the backward run reads over them.)
//
// The floor moves on by barriers: a byte outside `before` cannot lie
// inside A's part of a match, so a start at or before a barrier can only
// use an occurrence of L that begins at or before it.  Once every
// occurrence below the next one has been judged and failed, every start up
// to the last barrier below that next occurrence fails.  The search for a
// barrier reads backwards from the next occurrence to the bytes already
// looked at, so every byte is read at most once that way.  With an
// observer the text is searched in pieces of the report block, and the
// floor is reported after each piece and each occurrence: the reports are
// those of the step-by-step matcher, start after start in order.  Where
// no barrier comes for several pieces (A takes nearly every byte), the
// forward scan goes on from the floor, so that reports keep coming.
//
// Measurement within the search keeps the road from costing more than the
// forward scan: after kDenseAfter occurrences of a literal closer together
// than kDenseSpacing bytes on average, the next literal (the next rarest)
// takes over from the floor on; when the last is that dense too, or the
// backward and forward runs have read more than kWorkFactor times the bytes
// the search has passed, the exact search of the whole program goes on
// from the floor.  A search of a long text that passes its first stretch
// orders the literals by a sample of it (ByteFrequency::Sample), the table
// having guessed them.
//
// Texts read in blocks, a plan without automata or without backward
// search, are left to the forward scan strategy as a whole.
#include <algorithm>
#include <array>
#include <memory>

#include "RegularExpression/engine/BuildPath.h"
#include "RegularExpression/engine/Scanner.h"

#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

namespace {

// Occurrences judged before their density is measured, and the mean
// distance below which they are too dense for the next literal to be tried.
constexpr std::int64_t kDenseAfter = 16;
constexpr std::int64_t kDenseSpacing = 1024;
// The last literal gives way to the forward scan only when denser still.
constexpr std::int64_t kLastSpacing = 64;
// Bytes the confirming runs may read per byte passed, and in all besides.
constexpr std::int64_t kWorkFactor = 4;
constexpr std::int64_t kWorkSlack = 64 << 10;
// With an observer, the most bytes the floor may lag behind the search, in
// report pieces and at least.
constexpr std::int64_t kLagPieces = 4;
constexpr std::int64_t kLagLeast = 64 << 10;
// Texts from this long on order the literals by a sample of their bytes,
// taken once the search has passed their first kSampleAfter bytes.
constexpr std::int64_t kSampleFrom = 256 << 10;
constexpr std::int64_t kSampleAfter = 64 << 10;
constexpr std::size_t kSampleBudget = 16 << 10;

// The items [from, to) of `prog` as a program of their own (neither
// anchored), with the same sets and byte classes.
Program Slice(const Program& prog, std::size_t from, std::size_t to) {
  Program out;
  out.sets = prog.sets;
  out.byte_class = prog.byte_class;
  out.class_count = prog.class_count;
  out.class_byte = prog.class_byte;
  out.items.assign(prog.items.begin() + static_cast<std::ptrdiff_t>(from),
                   prog.items.begin() + static_cast<std::ptrdiff_t>(to));
  out.nullable = std::all_of(out.items.begin(), out.items.end(),
                             [](const Item& i) { return i.kind == Item::Kind::kStar; });
  return out;
}

// The lowest 1-based start p within [text, text + length) from which the
// program reversed in `dfa` (reverse mode) matches up to the very end,
// reading backwards from the end; 0 when none (an empty match at the end is
// not counted), -1 when the automaton's cache filled up.  `read` counts the
// bytes read.
std::int64_t LowestBefore(Dfa& dfa, const std::uint8_t* text, std::int64_t length,
                          std::int64_t& read) {
  return ReverseLowestStart(dfa, text, length, &read);
}

// 1 when the program of `dfa` (anchored) matches a prefix of [p, end), 0
// when it does not, -1 when the automaton's cache filled up.  Reads until
// it accepts or dies; `read` counts the bytes read.
int MatchesFrom(Dfa& dfa, const std::uint8_t* p, const std::uint8_t* end, std::int64_t& read) {
  std::int32_t s = dfa.Start();
  if ((dfa.Flags(s) & Dfa::kAccept) != 0) return 1;
  const std::uint8_t* const cls = dfa.Classes();
  const std::uint8_t* const begin = p;
  int out = 0;
  for (; p < end; ++p) {
    s = dfa.Next(s, cls[*p]);
    if (s < 0) {
      out = -1;
      break;
    }
    const std::uint8_t f = dfa.Flags(s);
    if ((f & Dfa::kAccept) != 0) {
      out = 1;
      break;
    }
    if ((f & Dfa::kDead) != 0) break;
  }
  read += p - begin;
  return out;
}

// The exact search of the whole program from 0-based `floor` on, every
// start below it known to fail and reported.
SearchOutcome Finish(SearchContext& context, const std::uint8_t* data, std::int64_t floor) {
  const std::int64_t n = context.input.Length();
  if (floor >= n) return context.feed.Failed(n);
  if (!context.feed.Active()) {
    // Where the first match from floor on ends, then its leftmost start
    // backwards from there (ForwardScan.cpp).
    Dfa* const first_end = context.FirstEnd();
    Dfa* const backward = first_end != nullptr ? context.Backward() : nullptr;
    if (backward != nullptr) {
      const std::int64_t end = FirstMatchEnd(*first_end, data + floor, n - floor);
      if (end == -1) return {0, false};
      if (end >= 0) {
        const std::int64_t start = ReverseLowestStart(*backward, data + floor, end);
        if (start > 0) return {floor + start, false};
      }
    }
  }
  return ScanForward(context, floor + 1);
}

class InnerLiteral final : public Strategy {
 public:
  SearchOutcome Search(SearchContext& context) const override {
    const PlanParts& plan = context.plan;
    const std::uint8_t* const data = context.input.Whole();
    if (data == nullptr || plan.tuning.dfa_budget == 0 || !plan.tuning.reverse ||
        plan.inner.empty())
      return forward_->Search(context);
    const std::int64_t n = context.input.Length();
    FailureFeed& feed = context.feed;
    const std::size_t count = plan.inner.size();

    // The literals in the order to try them: the table's; on a long text,
    // once the first stretch of it has gone by with no match, that of a
    // sample of it (each then searched by the pair the sample finds
    // rarest).  An early match so costs no sample of the whole text.
    std::array<std::size_t, kInnerCandidates> order{};
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // Made only when taken: its table is large, and an early match needs none.
    std::unique_ptr<ByteFrequency> sample;
    const bool long_text = n >= kSampleFrom;
    // Orders the literals from the k-th on by the sample.
    const auto resample = [&](std::size_t k) {
      sample = std::make_unique<ByteFrequency>();
      sample->Sample(data, data + n, kSampleBudget);
      std::array<double, kInnerCandidates> rate{};
      for (std::size_t i = 0; i < count; ++i)
        rate[i] = RarestPair(plan.inner[i].sets, *sample).rate;
      std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(k),
                       order.begin() + static_cast<std::ptrdiff_t>(count),
                       [&](std::size_t a, std::size_t b) { return rate[a] < rate[b]; });
    };

    // Every start below floor (0-based) fails and has been reported.
    std::int64_t floor = 0;
    const std::int64_t piece =
        feed.Active() ? static_cast<std::int64_t>(plan.tuning.report_block) : n;
    const std::int64_t lag = feed.Active() ? std::max(kLagPieces * piece, kLagLeast) : n;
    for (std::size_t k = 0; k < count;) {
      const std::size_t which = order[k];
      const InnerLiteralPart& part = plan.inner[which];
      std::unique_ptr<PairFinder> own;  // by the sample, once taken
      const PairFinder* find = &*part.find;
      const auto own_finder = [&] {
        own = std::make_unique<PairFinder>(part.sets, *sample);
        own->SearchRareSetAlone(*sample);
        find = own.get();
      };
      if (sample) own_finder();
      Dfa* const before = context.InnerBefore(which);
      Dfa* const after = part.after_nullable ? nullptr : context.InnerAfter(which);
      if (before == nullptr || (after == nullptr && !part.after_nullable))
        return Finish(context, data, floor);
      const auto m = static_cast<std::int64_t>(part.sets.size());
      const bool last_literal = k + 1 == count;
      const bool before_full = part.before.IsFull();
      std::int64_t pos = floor + static_cast<std::int64_t>(part.min_offset);
      const std::int64_t began = pos;
      std::int64_t scanned = floor;      // bytes below this were looked at for barriers …
      std::int64_t barrier = floor - 1;  // … and this is the last of them (or floor − 1)
      std::int64_t found = 0;
      std::int64_t work = 0;
      bool next_literal = true;  // how the loop below ends: with the next literal or this one
      for (;;) {
        if (pos + m > n) return feed.Failed(n);
        if (long_text && !sample && pos >= kSampleAfter) {
          resample(k);
          if (order[k] != which) {  // a rarer literal by the sample, from the floor on
            next_literal = false;
            break;
          }
          own_finder();
        }
        std::int64_t limit = std::min(n, pos + piece + m - 1);
        if (long_text && !sample) limit = std::min(limit, kSampleAfter + m - 1);
        const std::int64_t q = find->Find(data + pos, data + limit) - data;
        const bool none = q == limit;
        // The lowest start of an occurrence not yet judged.
        const std::int64_t next = none ? limit - m + 1 : q;
        // A part before that takes every byte has no barrier: nothing to
        // read for one (it read the whole text byte by byte).
        for (std::int64_t i = next - 1; !before_full && i >= scanned; --i) {
          if (!part.before.Contains(data[i])) {
            barrier = i;
            break;
          }
        }
        scanned = std::max(scanned, next);
        floor = std::max(floor, barrier + 1);
        if (!feed.Upto(floor)) return {0, true};
        // No barrier for long (A takes almost every byte): the forward
        // scan reports failed starts as it goes, this road could not.
        if (next - floor > lag) return Finish(context, data, floor);
        if (none) {
          if (limit == n) return feed.Failed(n);
          pos = next;
          continue;
        }
        ++found;
        const std::int64_t r = LowestBefore(*before, data + floor, q - floor, work);
        if (r < 0) return Finish(context, data, floor);
        const std::int64_t s = r > 0 ? floor + r - 1 : part.before_nullable ? q : -1;
        if (s >= 0) {
          const int ok =
              part.after_nullable ? 1 : MatchesFrom(*after, data + q + m, data + n, work);
          if (ok < 0) return Finish(context, data, floor);
          if (ok > 0) return feed.Matched(s + 1);
        }
        pos = q + 1;
        const std::int64_t passed = pos - began;
        if (work > kWorkFactor * passed + kWorkSlack) return Finish(context, data, floor);
        if (found >= kDenseAfter &&
            passed < (last_literal ? kLastSpacing : kDenseSpacing) * found) {
          if (last_literal) return Finish(context, data, floor);
          break;  // the next literal, from the floor on
        }
      }
      if (next_literal) ++k;
    }
    return Finish(context, data, floor);
  }
  const char* Name() const override { return "inner literal"; }

 private:
  std::unique_ptr<Strategy> forward_ = MakeForwardScan();
};

}  // namespace

RX_BUILD_PATH std::vector<InnerLiteralPart> InnerLiterals(const Program& prog) {
  std::vector<InnerLiteralPart> out;
  if (!prog.chain || prog.never || prog.start_anchored || prog.end_anchored) return out;
  const ByteFrequency& table = BuiltInFrequency();
  // The literals as Literals.h defines them (runs of class items of at
  // most three bytes), in one pass that keeps only those whose two rarest
  // shares (each distinct set's share computed once) do not rule them out:
  // a long program has many literals of a few common sets.
  std::vector<double> share(prog.sets.size());
  std::vector<char> small(prog.sets.size());
  for (std::size_t i = 0; i < share.size(); ++i) {
    share[i] = table.Of(prog.sets[i]);
    const int members = prog.sets[i].Count();
    small[i] = members >= 1 && members <= 3 ? 1 : 0;
  }
  struct Candidate {
    std::size_t item = 0;
    std::size_t size = 0;
    std::size_t min_offset = 0;
    TSetOfChar before;
    double rate = 1;
  };
  std::vector<Candidate> inner;
  double prefix_rate = 2;
  Candidate prefix;  // the rarest literal before any star, by the table
  const std::size_t n = std::min(prog.items.size(), kInnerItems);
  std::size_t classes_before = 0;
  bool star_before = false;
  TSetOfChar before;
  for (std::size_t i = 0; i < n;) {
    const Item& item = prog.items[i];
    if (item.kind == Item::Kind::kStar || small[item.set] == 0) {
      classes_before += item.kind == Item::Kind::kClass ? 1 : 0;
      star_before = star_before || item.kind == Item::Kind::kStar;
      before |= prog.SetOf(i);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && prog.items[j].kind == Item::Kind::kClass && small[prog.items[j].set] != 0) ++j;
    const std::size_t size = std::min(j - i, kInnerLiteralMax);
    // The product of the two lowest shares bounds the pair's rate from below.
    double low = 2;
    double second = 2;
    for (std::size_t k = i; k < i + size; ++k) {
      const double x = share[prog.items[k].set];
      if (x < low) {
        second = low;
        low = x;
      } else if (x < second) {
        second = x;
      }
    }
    const double bound = size == 1 ? low : low * second;
    if (bound <= (star_before ? kInnerKeptRate : prefix_rate)) {
      std::vector<std::uint32_t> ids;
      ids.reserve(size);
      for (std::size_t k = i; k < i + size; ++k) ids.push_back(prog.items[k].set);
      const double rate = RarestPair(ids, prog.sets, table).rate;
      if (!star_before) {
        if (rate < prefix_rate) prefix = {i, size, classes_before, before, rate};
        prefix_rate = std::min(prefix_rate, rate);
      } else {
        inner.push_back({i, size, classes_before, before, rate});
      }
    }
    for (std::size_t k = i; k < j; ++k) before |= prog.SetOf(k);
    classes_before += j - i;
    i = j;
  }
  // The rarest decides whether the road pays at all: most programs stop
  // here, before the sort (whose buffer is an allocation).
  const auto rarer = [](const Candidate& a, const Candidate& b) { return a.rate < b.rate; };
  const auto rarest = std::min_element(inner.begin(), inner.end(), rarer);
  if (rarest == inner.end() || rarest->rate > kInnerRareRate) return out;
  std::stable_sort(inner.begin(), inner.end(), rarer);
  // A prefix literal that the table expects rarer still is tried first;
  // the inner ones stay behind it, for a text on which the prefix turns
  // out common (the same path on every line of a log, a rare status
  // after it): the sample of a long text, or its density, decides.
  if (inner[0].rate * kConfirmCost >= prefix_rate) inner.insert(inner.begin(), prefix);
  for (const Candidate& c : inner) {
    if (out.size() == kInnerCandidates || c.rate > kInnerKeptRate) break;
    InnerLiteralPart part;
    std::vector<std::uint32_t> ids;
    for (std::size_t k = c.item; k < c.item + c.size; ++k) {
      ids.push_back(prog.items[k].set);
      part.sets.push_back(prog.SetOf(k));
    }
    const LiteralPair pair = RarestPair(ids, prog.sets, table);
    part.find.emplace(part.sets, pair.first, pair.second);
    part.find->SearchRareSetAlone(table);
    part.min_offset = c.min_offset;
    part.before = c.before;
    part.before_reversed = Slice(prog, 0, c.item).Reversed();
    part.before_nullable = part.before_reversed.nullable;
    part.after = Slice(prog, c.item + c.size, prog.items.size());
    part.after_nullable = part.after.nullable;
    part.rate = c.rate;
    out.push_back(std::move(part));
  }
  return out;
}

std::unique_ptr<Strategy> MakeInnerLiteral() { return std::make_unique<InnerLiteral>(); }

}  // namespace rx::engine
