// The searches for the rest after a «.*»: the part T of «.*T» or of
// H «.*» T.  See Strategy.h.
//
// Forwards (ScanRest), T is searched as a program of its own, unanchored,
// with its start finder (a literal T is found at memory speed), window
// after window from where it was asked to begin, carrying the bytes its
// finder cannot judge yet into the next window, as the forward scan does.
// Asked for the first occurrence it stops there; asked for the last (to
// measure a match that runs to it) it starts again one byte after each
// occurrence found, until the end of the text.
//
// Backwards (LastOccurrence over bytes in memory, LastRestBackwards over a
// text that can be read anywhere again), the reversed T runs in the
// reverse-unanchored automaton from the end: its first accepting byte is
// the start of the last T.  A short T of classes only needs no automaton:
// LastRestBackwards searches each block with the plan's ReverseFinder
// (ReverseFinder.h), the first Size() − 1 bytes of the block read before
// kept after it, so that a T across two blocks is seen; LastNearEnd
// compares it at the last few hundred starts.  The blocks read backwards
// are of 4 KiB first, each next one twice the last, up to 1 MiB.  The
// pieces of H «.*» P₁ «.*» … «.*» Pₙ are found so one after the other, the
// last Pₙ first, each next one among the bytes before the one found.
#include <algorithm>
#include <optional>
#include <vector>

#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

namespace {
constexpr std::size_t kFirstBack = 4096;
constexpr std::size_t kLastBack = std::size_t{1} << 20;
}  // namespace

// The highest 0-based start within `data` of an occurrence of the program
// reversed in `dfa` (reverse-unanchored), reading data[size − 1] down to
// data[0] on from state `s` (dfa.Start() at the end of the text); -1 when
// there is none yet (`s` is where the reading stands), -2 when the
// automaton's cache filled up.
std::int64_t LastOccurrence(Dfa& dfa, const std::uint8_t* data, std::size_t size, std::int32_t& s) {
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

// The same over a whole text.
std::int64_t LastOccurrence(Dfa& dfa, const std::uint8_t* data, std::size_t size) {
  std::int32_t s = dfa.Start();  // first: it may add the first state to the tables
  return LastOccurrence(dfa, data, size, s);
}

// The highest 0-based start of T (`literal`) among the last kNearEnd + 1 (Strategy.h)
// starts of the text; -1 when the whole text was looked at and T is not
// in it, -3 when T is not in that stretch (the rest is not looked at).
std::int64_t LastNearEnd(const LiteralMatcher& literal, const std::uint8_t* data,
                         std::size_t size) {
  const std::size_t m = literal.Size();
  if (size < m) return -1;
  const std::size_t lowest = size - m > kNearEnd ? size - m - kNearEnd : 0;
  // The first set is tested alone before the whole literal is compared.
  const TSetOfChar& first = literal.Sets().front();
  for (std::size_t q = size - m + 1; q-- > lowest;)
    if (first.Contains(data[q]) && literal.Matches(data + q)) return static_cast<std::int64_t>(q);
  return lowest == 0 ? -1 : -3;
}

namespace {

// ScanRest for `prog`, whose automaton `automaton()` gives.
template <typename Automaton>
std::int64_t ScanFor(SearchContext& context, const Program& prog, Automaton automaton, Window w,
                     bool last, std::int64_t keep) {
  const PlanParts& plan = context.plan;
  const std::size_t hold = plan.tuning.carry;
  std::optional<ForwardScanner> scan;
  scan.emplace(prog, automaton(), w.first);
  std::int64_t found = 0;
  for (;;) {
    const ForwardScanner::Status st = scan->Feed(w.data, w.size, w.last ? 0 : hold);
    if (st == ForwardScanner::Status::kMatch) {
      found = scan->Match();
      if (!last) return found;
      // On from the byte after its start (occurrences may overlap); those
      // bytes are still held, since the scan kept every live start's.
      const std::int64_t next = found + 1;
      w = context.input.Held(next);
      if (w.first != next) return found;  // cannot happen: see the keep below
      scan.emplace(prog, automaton(), next);
      continue;
    }
    if (w.last && scan->Position() == w.first + static_cast<std::int64_t>(w.size)) break;
    // The bytes of every live start are kept (they are few: the finder
    // judges all but the last few bytes of a window), and those from
    // `keep` on while they fit in the carry.
    const std::int64_t at = scan->Position();
    std::int64_t from = std::min(scan->LowestLive(), at);
    if (keep > 0 && at - keep <= static_cast<std::int64_t>(hold / 2)) from = std::min(from, keep);
    w = context.input.From(at, from);
  }
  const std::int64_t length = context.input.End();
  if (scan->End(length) == ForwardScanner::Status::kMatch) found = scan->Match();
  return found;
}

}  // namespace

std::int64_t ScanRest(SearchContext& context, Window w, bool last, std::int64_t keep) {
  return ScanFor(
      context, context.plan.rest, [&context] { return context.Rest(); }, w, last, keep);
}

std::int64_t ScanPiece(SearchContext& context, std::size_t i, Window w, bool last,
                       std::int64_t keep) {
  return ScanFor(
      context, context.plan.pieces[i].program, [&context, i] { return context.PieceAhead(i); }, w,
      last, keep);
}

std::int64_t LastRestBackwards(SearchContext& context, std::int64_t limit,
                               const LiteralMatcher* literal, std::int64_t* last_t) {
  Input& input = context.input;
  if (!input.CanReadBefore()) return -2;
  const PlanParts& plan = context.plan;
  const std::int64_t length = input.Length();
  std::size_t piece = PieceCount(plan) - 1;  // the piece looked for
  const ReverseFinder* finder = PieceFinder(plan, piece);
  std::vector<std::uint8_t> block;
  // With the finder: the first Size() − 1 bytes of the block read last
  // (later in the text), put after the next one, for a piece across the two.
  std::vector<std::uint8_t> carry;
  std::size_t want = kFirstBack;
  std::int64_t end = length + 1;  // bytes from `end` on have been read
  Dfa* dfa = nullptr;
  std::int32_t state = 0;
  while (end > 1) {
    if (limit >= 0 && length + 1 - end >= limit) return -3;
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), end - 1));
    block.resize(n + carry.size());
    if (!input.ReadBefore(end, block.data(), n)) return -2;
    const std::int64_t base = end - 1 - static_cast<std::int64_t>(n);  // 0-based of block[0]
    std::copy(carry.begin(), carry.end(), block.begin() + static_cast<std::ptrdiff_t>(n));
    // The bytes of the block the piece looked for may lie in: all of it,
    // then those before the start of the piece found after it.
    std::size_t usable = block.size();
    for (;;) {
      std::int64_t found = -3;
      if (finder != nullptr) {
        found = finder->Last(block.data(), usable);
      } else {
        if (dfa == nullptr && literal != nullptr && plan.pieces.empty() &&
            (base == 0 || n > kNearEnd + literal->Size()))
          found = LastNearEnd(*literal, block.data(), n);
        if (found == -3) {
          if (dfa == nullptr) {
            dfa = context.PieceReversed(piece);
            if (dfa == nullptr) return -2;
            state = dfa->Start();  // a literal look was of this first block only
          }
          found = LastOccurrence(*dfa, block.data(), usable, state);
          if (found == -2) return -2;
        }
      }
      if (found < 0) break;
      if (last_t != nullptr && piece + 1 == PieceCount(plan)) *last_t = base + found;
      if (piece == 0) return base + found;
      // The piece before ends by the start of this one.
      --piece;
      finder = PieceFinder(plan, piece);
      dfa = nullptr;
      usable = static_cast<std::size_t>(found);
    }
    if (finder != nullptr) {
      carry.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(finder->Size() - 1, usable)));
    } else {
      carry.clear();
    }
    end = base + 1;
    want = std::min(want * 2, kLastBack);
  }
  return -1;
}

}  // namespace rx::engine
