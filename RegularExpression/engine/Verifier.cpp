// The anchored check of one start.  See Verifier.h.
#include "RegularExpression/engine/Verifier.h"

#include <algorithm>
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

std::int64_t EarlyStart(const Program& prog, const StartFinder& finder, const std::uint8_t* text,
                        std::int64_t length, std::int64_t max_start, std::uint64_t budget) {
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
  const bool useful = finder.Useful();
  // The finder reads no further than the starts looked at need (and their
  // prefix literal): past them the automata read the text anyway.
  const std::int64_t limit = std::min<std::int64_t>(
      length, max_start + static_cast<std::int64_t>(StartFinder::kPrefixMax));
  std::uint64_t spent = 0;
  for (std::int64_t first = 1; first <= length; ++first) {
    if (useful && first <= limit) first = finder.Next(text + first - 1, text + limit) - text + 1;
    if (first > length) break;  // the finder read to the end: no start is left
    if (first > max_start) return -1;
    std::uint64_t live = initial;
    for (std::int64_t pos = first;; ++pos) {
      if ((live & accept) != 0) return first;
      if (pos > length) break;
      const std::uint8_t byte = text[pos - 1];
      std::uint64_t next = 0;
      for (std::uint64_t m = live & ~accept; m != 0; m &= m - 1) {
        const auto s = static_cast<std::uint32_t>(std::countr_zero(m));
        const Item& item = prog.items[s];
        if (prog.sets[item.set].Contains(byte))
          next |= item.kind == Item::Kind::kClass ? std::uint64_t{2} << s : std::uint64_t{1} << s;
        ++spent;
      }
      if (next == 0) break;
      live = closure(next);
      if (++spent > budget) return -1;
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
