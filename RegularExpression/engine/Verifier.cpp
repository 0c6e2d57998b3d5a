// The anchored check of one start.  See Verifier.h.
#include "RegularExpression/engine/Verifier.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

namespace rx::engine {

Verifier::Verifier(const Program& prog) : prog_(prog), marks_(prog.items.size() + 1) {}

bool Verifier::AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out) {
  return AddStarClosure(prog_, marks_, s, out);
}

Verifier::Result Verifier::Check(const std::uint8_t* text, std::int64_t length, std::int64_t start,
                                 std::uint64_t budget) {
  auto next_epoch = [this] { marks_.NextRound(); };
  const std::uint32_t n = prog_.Accept();
  next_epoch();
  cur_.clear();
  bool accepting = AddClosure(0, cur_);
  std::uint64_t& spent = steps_;
  spent = 0;
  for (std::int64_t pos = start;; ++pos) {
    if (accepting && (!prog_.end_anchored || pos == length + 1)) return Result::kMatch;
    if (pos > length) return Result::kFail;
    const std::uint8_t byte = text[pos - 1];
    next_epoch();
    next_.clear();
    accepting = false;
    for (const std::uint32_t s : cur_) {
      if (s == n) continue;
      const Item& item = prog_.items[s];
      if (!prog_.sets[item.set].Contains(byte)) continue;
      accepting |= AddClosure(item.kind == Item::Kind::kClass ? s + 1 : s, next_);
    }
    spent += cur_.size() + 1;
    if (next_.empty()) return Result::kFail;
    cur_.swap(next_);
    if (spent > budget) return Result::kGaveUp;
  }
}

namespace {

// Whether two sets share a byte.
bool Meets(const TSetOfChar& a, const TSetOfChar& b) {
  std::uint64_t both = 0;
  for (int i = 0; i < 4; ++i) both |= a.Word(i) & b.Word(i);
  return both != 0;
}

}  // namespace

std::int64_t EarlyStart(const Program& prog, const StartFinder& finder, const std::uint8_t* text,
                        std::int64_t length, std::int64_t max_start, std::uint64_t budget,
                        std::int64_t* unjudged, bool use_finder) {
  const std::uint32_t n = prog.Accept();
  assert(n <= kEarlyItems && !prog.start_anchored && !prog.end_anchored);
  // Bit s: NFA state s holds a thread.  A star's state leads on to the
  // next one without a byte: the closure shifts the star bits up until
  // nothing changes.
  std::uint64_t stars = 0;
  for (std::uint32_t s = 0; s < n; ++s)
    if (prog.items[s].kind == Item::Kind::kStar) stars |= std::uint64_t{1} << s;
  const auto closure = [stars](std::uint64_t m) {
    for (;;) {
      const std::uint64_t more = m | ((m & stars) << 1);
      if (more == m) return m;
      m = more;
    }
  };
  const std::uint64_t accept = std::uint64_t{1} << n;
  const std::uint64_t initial = closure(1);
  // Led by a class and a star of the same set S («[a-z]+…»): a start s that
  // fails with byte s in S fails for s + 1 too (a match from s + 1 begins
  // with bytes of S, which the star takes from s on just as well), and so
  // on to the end of the run of S: a run is checked once, not once a byte.
  const bool lead_run = n >= 2 && prog.items[0].kind == Item::Kind::kClass &&
                        prog.items[1].kind == Item::Kind::kStar &&
                        prog.items[0].set == prog.items[1].set;
  const TSetOfChar* const lead = lead_run ? &prog.SetOf(0) : nullptr;
  const bool useful = use_finder && finder.Useful();
  // One NFA step on `byte` from the threads `live`, counted in `spent`.
  const auto step = [&prog, &closure, accept](std::uint64_t live, std::uint8_t byte,
                                              std::uint64_t& spent) {
    std::uint64_t next = 0;
    for (std::uint64_t m = live & ~accept; m != 0; m &= m - 1) {
      const auto s = static_cast<std::uint32_t>(std::countr_zero(m));
      const Item& item = prog.items[s];
      if (prog.sets[item.set].Contains(byte))
        next |= item.kind == Item::Kind::kClass ? std::uint64_t{2} << s : std::uint64_t{1} << s;
      ++spent;
    }
    return next == 0 ? 0 : closure(next);
  };
  std::uint64_t spent = 0;
  if (!useful && lead != nullptr && n >= 3 && prog.items[2].kind == Item::Kind::kClass &&
      !Meets(*lead, prog.SetOf(2))) {
    // «S+T…» with T and S apart: a match from the first byte of a run of
    // S takes the whole run (the star cannot stop on a byte of S that T
    // would need), so the run's starts stand or fall with the byte past
    // it, which T must take, and the rest of the program anchored after
    // that byte.  Each run costs a tight look at its bytes.
    const TSetOfChar& then = prog.SetOf(2);
    const std::array<std::uint64_t, 4> words = {lead->Word(0), lead->Word(1), lead->Word(2),
                                                lead->Word(3)};
    const auto in_lead = [&words](std::uint8_t c) {
      return ((words[c >> 6] >> (c & 63)) & 1) != 0;
    };
    const std::uint64_t after = closure(std::uint64_t{8});  // the items past T
    const std::uint8_t* const end = text + length;
    const std::uint8_t* const last = text + std::min(length, max_start);  // past the starts
    // Runs are read up to `budget` bytes past the last start.
    const std::int64_t room = length - std::min(length, max_start);
    const std::uint8_t* const stop =
        last + static_cast<std::int64_t>(std::min(budget, static_cast<std::uint64_t>(room)));
    const auto give_up = [unjudged, text](const std::uint8_t* at) {
      if (unjudged != nullptr) *unjudged = at - text + 1;
      return std::int64_t{-1};
    };
    for (const std::uint8_t* p = text;;) {
      while (p < last && !in_lead(*p)) ++p;
      if (p == end) return 0;
      if (p >= last) return give_up(p);  // (a run may end past the last start)
      const std::uint8_t* const first = p;
      ++p;
      while (p < stop && in_lead(*p)) ++p;
      if (p == end) return 0;  // no byte for T: no start from here on matches
      if (p == stop) return give_up(first);
      if (then.Contains(*p)) {
        std::uint64_t live = after;
        for (const std::uint8_t* q = p + 1; live != 0; ++q) {
          if ((live & accept) != 0) return first - text + 1;
          if (q == end) break;
          live = step(live, *q, spent);
          if (++spent > budget) return give_up(first);
        }
      }
      ++p;  // the byte past the run is not in S: no start there
    }
  }
  // The finder reads no further than the starts looked at need (and their
  // prefix literal): past them the automata read the text anyway.
  const std::int64_t limit = std::min<std::int64_t>(
      length, max_start + static_cast<std::int64_t>(StartFinder::kPrefixMax));
  for (std::int64_t first = 1; first <= length; ++first) {
    if (useful && first <= limit) first = finder.Next(text + first - 1, text + limit) - text + 1;
    if (!useful && lead != nullptr)  // a start is a byte of S
      while (first <= length && first <= max_start && !lead->Contains(text[first - 1])) ++first;
    if (first > length) break;  // the finder read to the end: no start is left
    if (first > max_start) {
      if (unjudged != nullptr) *unjudged = first;
      return -1;
    }
    std::uint64_t live = initial;
    for (std::int64_t pos = first;; ++pos) {
      if ((live & accept) != 0) return first;
      if (pos > length) break;
      const std::uint8_t byte = text[pos - 1];
      live = step(live, byte, spent);
      if (live == 0) break;
      if (++spent > budget) {
        if (unjudged != nullptr) *unjudged = first;
        return -1;
      }
    }
    if (lead != nullptr && lead->Contains(text[first - 1])) {
      // The starts up to the first byte past the run fail (see above).
      std::int64_t past = first + 1;
      while (past <= length && lead->Contains(text[past - 1])) ++past;
      first = past;  // not in S: no start there either
    }
  }
  return 0;
}

}  // namespace rx::engine
