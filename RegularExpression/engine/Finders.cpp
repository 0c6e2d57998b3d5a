// The byte searches behind the skip loops (Finders.h).  Vector versions exist for
// x86-64 (SSE2 is always there, AVX2 is chosen at run time); elsewhere the
// plain loops run.  The nibble lookup ("is byte x in set S") uses two
// 16-entry tables: low_[x & 15] has bit h set when byte (h << 4 | x & 15)
// with h < 8 is a member, high_ the same for h ≥ 8; pshufb looks both up
// (it yields 0 for an index with bit 7 set, which splits the two halves),
// and a third lookup turns h & 7 into its bit.
#include "RegularExpression/engine/Finders.h"

#include "RegularExpression/engine/BuildPath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/SampledPair.h"

#include "RegularExpression/engine/VectorOps.h"

namespace rx::engine {

namespace {

// Plain loops, also the tails of the vector loops.
const std::uint8_t* FindTableScalar(const TSetOfChar& set, const std::uint8_t* p,
                                    const std::uint8_t* end) {
  while (p < end && !set.Contains(*p)) ++p;
  return p;
}

#ifdef RX_ENGINE_X86

// The AVX2 copy of the loops (ByteFinder.inc): every function of this
// region is compiled for AVX2.
RX_TARGET_BEGIN("avx2")
namespace byte_avx2 {
using Ops = vec_avx2::Ops;
#include "RegularExpression/engine/ByteFinder.inc"
}  // namespace byte_avx2
RX_TARGET_END

// The SSE2 copy (always there on x86-64): no byte shuffle, so the sets of
// the nibble look-up take the plain loop.
namespace byte_sse2 {
using Ops = vec_sse2::Ops;
#include "RegularExpression/engine/ByteFinder.inc"
}  // namespace byte_sse2

#endif  // RX_ENGINE_X86

// Estimated frequency of a byte in typical searched data (text, markup,
// code): used only to pick the rarest of several sets.
constexpr int FrequencyOf(int b) {
  constexpr std::string_view kCommon = "etaoinshrdlu";
  constexpr std::string_view kPunctuation = ".,-\"'/<>=_():;";
  if (b == ' ') return 200;
  if (kCommon.find(static_cast<char>(b)) != std::string_view::npos) return 80;
  if (b >= 'a' && b <= 'z') return 30;
  if (b == '\n' || b == '\r' || b == '\t') return 25;
  if (b >= 'A' && b <= 'Z') return 12;
  if (b >= '0' && b <= '9') return 12;
  if (kPunctuation.find(static_cast<char>(b)) != std::string_view::npos) return 10;
  if (b == 0 || b == 0xFF) return 8;
  if (b >= 0x21 && b < 0x7F) return 3;
  return 1;
}

// The same as a table, made by the compiler: a set of many members is
// summed by look-ups.
constexpr std::array<std::uint8_t, 256> kFrequency = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(FrequencyOf(b));
  return t;
}();

int Frequency(std::uint8_t b) { return kFrequency[b]; }

int Rarity(const TSetOfChar& set) {
  int sum = 0;
  for (int w = 0; w < 4; ++w)
    for (std::uint64_t bits = set.Word(w); bits != 0; bits &= bits - 1)
      sum += Frequency(static_cast<std::uint8_t>(64 * w + std::countr_zero(bits)));
  return sum;
}

}  // namespace

namespace {
// Bit i of `nibble` as byte i (0 or 1) of the result.
std::uint32_t Spread(std::uint64_t nibble) {
  return static_cast<std::uint32_t>((nibble & 1) | ((nibble & 2) << 7) | ((nibble & 4) << 14) |
                                    ((nibble & 8) << 21));
}
}  // namespace

RX_BUILD_PATH ByteFinder::ByteFinder(const TSetOfChar& set, VectorIsa isa)
    : count_(set.Count()), isa_(ResolveVectorIsa(isa)), set_(set) {
  // The members are read from the set's words, bit by bit: no list of them
  // is made (an automaton makes a finder for every state that loops).
  const auto lowest = [](const TSetOfChar& s) {
    for (int w = 0; w < 4; ++w)
      if (s.Word(w) != 0) return 64 * w + std::countr_zero(s.Word(w));
    return 256;
  };
  const auto highest = [](const TSetOfChar& s) {
    for (int w = 4; w-- > 0;)
      if (s.Word(w) != 0) return 64 * w + 63 - std::countl_zero(s.Word(w));
    return -1;
  };
  if (count_ == 0) {
    mode_ = Mode::kNone;
  } else if (count_ == 256) {
    mode_ = Mode::kAll;
  } else if (count_ == 1) {
    mode_ = Mode::kOne;
    small_[0] = static_cast<std::uint8_t>(lowest(set));
    small_count_ = 1;
  } else if (count_ <= 3 || count_ >= 253) {
    mode_ = count_ <= 3 ? Mode::kEq : Mode::kNotEq;
    const TSetOfChar m = count_ <= 3 ? set : set.Complement();
    for (int w = 0; w < 4; ++w)
      for (std::uint64_t bits = m.Word(w); bits != 0; bits &= bits - 1)
        small_[small_count_++] = static_cast<std::uint8_t>(64 * w + std::countr_zero(bits));
    if (small_count_ == 2 && mode_ == Mode::kEq &&
        std::popcount(static_cast<unsigned>(small_[0] ^ small_[1])) == 1)
      mode_ = Mode::kBitPair;
  } else if (const int low = lowest(set); highest(set) - low + 1 == count_) {  // one range
    mode_ = Mode::kRange;
    small_[0] = static_cast<std::uint8_t>(low);
    small_[1] = static_cast<std::uint8_t>(highest(set) - low);
  } else {
    mode_ = Mode::kTable;
    // Column h (the bytes h·16 … h·16 + 15) is 16 bits of a word; each
    // nibble of it is spread to four bytes of 0 or 1 (rows 4k … 4k + 3),
    // shifted to bit h & 7 and or-ed into the rows: 64 steps for any set.
    std::uint32_t rows[2][4] = {};
    for (int h = 0; h < 16; ++h) {
      const std::uint64_t column = (set.Word(h >> 2) >> (16 * (h & 3))) & 0xFFFF;
      for (int k = 0; k < 4; ++k) rows[h >> 3][k] |= Spread((column >> (4 * k)) & 15) << (h & 7);
    }
    for (int r = 0; r < 16; ++r) {
      low_[r] = static_cast<std::uint8_t>(rows[0][r >> 2] >> (8 * (r & 3)));
      high_[r] = static_cast<std::uint8_t>(rows[1][r >> 2] >> (8 * (r & 3)));
    }
  }
}

const std::uint8_t* ByteFinder::Find(const std::uint8_t* p, const std::uint8_t* end) const {
  if (p >= end) return end;
  switch (mode_) {
    case Mode::kNone:
      return end;
    case Mode::kAll:
      return p;
    case Mode::kOne: {
      const void* hit = std::memchr(p, small_[0], static_cast<std::size_t>(end - p));
      return hit != nullptr ? static_cast<const std::uint8_t*>(hit) : end;
    }
    case Mode::kBitPair: {
      const auto bit = static_cast<std::uint8_t>(small_[0] ^ small_[1]);
#ifdef RX_ENGINE_X86
      if (isa_ == VectorIsa::kAvx2) return byte_avx2::FindPair(p, end, small_[0], bit, set_);
      if (isa_ == VectorIsa::kSse2) return byte_sse2::FindPair(p, end, small_[0], bit, set_);
#endif
      return FindTableScalar(set_, p, end);
    }
    case Mode::kEq:
#ifdef RX_ENGINE_X86
      if (isa_ == VectorIsa::kAvx2) return byte_avx2::FindEq<false>(p, end, small_, small_count_);
      if (isa_ == VectorIsa::kSse2) return byte_sse2::FindEq<false>(p, end, small_, small_count_);
#endif
      return FindTableScalar(set_, p, end);
    case Mode::kNotEq:
#ifdef RX_ENGINE_X86
      if (isa_ == VectorIsa::kAvx2) return byte_avx2::FindEq<true>(p, end, small_, small_count_);
      if (isa_ == VectorIsa::kSse2) return byte_sse2::FindEq<true>(p, end, small_, small_count_);
#endif
      return FindTableScalar(set_, p, end);
    case Mode::kRange:
#ifdef RX_ENGINE_X86
      if (isa_ == VectorIsa::kAvx2) return byte_avx2::FindRange(p, end, small_[0], small_[1], set_);
      if (isa_ == VectorIsa::kSse2) return byte_sse2::FindRange(p, end, small_[0], small_[1], set_);
#endif
      return FindTableScalar(set_, p, end);
    case Mode::kTable:
#ifdef RX_ENGINE_X86
      if (isa_ == VectorIsa::kAvx2) return byte_avx2::FindTable(p, end, low_, high_, set_);
#endif
      return FindTableScalar(set_, p, end);
  }
  return FindTableScalar(set_, p, end);
}

RX_BUILD_PATH StartFinder::StartFinder(const Program& prog, const Knobs& knobs) : knobs_(knobs) {
  knobs_.dense_watch = std::max<std::uint32_t>(knobs_.dense_watch, 1);
  const auto& items = prog.items;
  // Leading class items, of which the first few are candidates: further
  // ones would rarely be rarer and make the search read further ahead.
  constexpr std::size_t kCandidates = 64;
  std::size_t fixed = 0;
  while (fixed < items.size() && fixed < kCandidates && items[fixed].kind == Item::Kind::kClass)
    ++fixed;
  TSetOfChar set;
  if (fixed > 0) {
    int best = -1;
    for (std::size_t j = 0; j < fixed; ++j) {
      const int r = Rarity(prog.SetOf(j));
      if (best < 0 || r < best) {
        best = r;
        offset_ = j;
        set = prog.SetOf(j);
      }
    }
  } else {
    // Stars first: the first byte consumed belongs to one of them or to the
    // first class after them.
    for (std::size_t j = 0; j < items.size(); ++j) {
      set |= prog.SetOf(j);
      if (items[j].kind == Item::Kind::kClass || set.IsFull()) break;
    }
    offset_ = 0;
  }
  useful_ = !set.IsFull();
  finder_ = ByteFinder(set);

  // The literals at a fixed offset from the start, cut to kPrefixMax sets.
  // One of a single byte set adds nothing to the byte above.
  constexpr std::size_t kMaxOffset = 64;
  // Only literals that start within kMaxOffset items (no star before) and
  // their first kPrefixMax sets are used: the items past those are not read.
  for (const engine::Literal& l : ExtractLiterals(prog, 3, kMaxOffset + kPrefixMax)) {
    if (!l.fixed_start || l.min_offset > kMaxOffset) continue;
    Fixed f;
    f.offset = l.min_offset;
    const std::size_t m = std::min(l.Size(), kPrefixMax);
    for (std::size_t i = 0; i < m; ++i) f.sets.push_back(prog.sets[l.set_ids[i]]);
    if (m >= 2) fixed_.push_back(std::move(f));
  }
  // The leading run of classes as one literal, its large sets too, when it
  // holds two small sets or more and fits: the pair may then be taken from
  // two of its pieces, or be a small set with a large one (the «.» of
  // «took=[0-9][0-9]\.», whose distance from the «=» tells what the «=»
  // alone cannot, on a log where «took=» is on every line), and a start
  // the pair lets through is checked against every set before it reaches
  // the automaton (the «0x» of «0x[0-9A-F]…» on every line of a trace).
  // (Only a run seen to its end: the first kCandidates items are looked at.)
  if (fixed <= kPrefixMax && (fixed == items.size() || items[fixed].kind == Item::Kind::kStar)) {
    std::size_t small = 0;
    bool large = false;
    bool empty = false;
    for (std::size_t j = 0; j < fixed; ++j) {
      const int members = prog.SetOf(j).Count();
      small += members >= 1 && members <= 3 ? 1 : 0;
      large = large || members > 3;
      empty = empty || members == 0;
    }
    if (small >= 2 && large && !empty) {
      Fixed f;
      f.offset = 0;
      for (std::size_t j = 0; j < fixed; ++j) f.sets.push_back(prog.SetOf(j));
      fixed_.clear();
      fixed_.push_back(std::move(f));
    }
  }
  if (!fixed_.empty()) {
    const ByteFrequency& table = BuiltInFrequency();
    std::size_t best = 0;
    double rate = 2;
    LiteralPair pair;
    for (std::size_t i = 0; i < fixed_.size(); ++i) {
      const LiteralPair lp = RarestPair(fixed_[i].sets, table);
      if (lp.rate < rate) {
        rate = lp.rate;
        pair = lp;
        best = i;
      }
    }
    auto prefix = std::make_shared<PairFinder>(fixed_[best].sets, pair.first, pair.second);
    prefix->SearchRareSetAlone(table);
    prefix_ = std::move(prefix);
    prefix_offset_ = fixed_[best].offset;
    useful_ = true;
    whole_ = fixed_.size() == 1 && fixed_[0].offset == 0 && fixed_[0].sets.size() == items.size() &&
             std::all_of(items.begin(), items.end(),
                         [](const Item& i) { return i.kind == Item::Kind::kClass; });
    offset_ = 0;
    for (const Fixed& f : fixed_) offset_ = std::max(offset_, f.offset + f.sets.size() - 1);
    return;  // the literal judges more than an inner item would
  }

  // The rarest class after a star among the first items, when it is much
  // rarer than the leading set, by the byte-frequency table (finer than
  // Rarity among letters: «q» against «g» in «[a-z]+ingq»).
  const ByteFrequency& table = BuiltInFrequency();
  TSetOfChar before;
  std::size_t classes_before = 0;
  bool star_seen = false;
  double best = -1;
  TSetOfChar inner;
  std::size_t inner_item = 0;
  std::size_t inner_offset = 0;
  TSetOfChar inner_before;
  for (std::size_t j = 0; j < items.size() && j < kCandidates; ++j) {
    if (items[j].kind == Item::Kind::kClass && star_seen && !before.IsFull()) {
      const double r = table.Of(prog.SetOf(j));
      if (best < 0 || r < best) {
        best = r;
        inner = prog.SetOf(j);
        inner_offset = classes_before;
        inner_item = j;
        inner_before = before;
      }
    }
    if (items[j].kind == Item::Kind::kStar) {
      star_seen = true;
    } else {
      ++classes_before;
    }
    before |= prog.SetOf(j);
  }
  if (best < 0) return;
  // The class items right after the inner one and right before it, back
  // to the star: every match holds them next to its inner byte, and the
  // run of them is searched as one literal.
  std::size_t follower_count = 0;
  std::size_t preceder_count = 0;
  std::array<TSetOfChar, kFollowers> followers;
  std::array<TSetOfChar, kFollowers> preceders;
  for (std::size_t j = inner_item + 1; j < items.size() && items[j].kind == Item::Kind::kClass;
       ++j) {
    if (follower_count == kFollowers) break;
    followers[follower_count++] = prog.SetOf(j);
  }
  for (std::size_t j = inner_item; j-- > 0 && items[j].kind == Item::Kind::kClass;) {
    if (preceder_count == kFollowers) break;
    preceders[preceder_count++] = prog.SetOf(j);
  }
  std::vector<TSetOfChar> run;
  if (preceder_count + follower_count > 0) {
    run.reserve(preceder_count + 1 + follower_count);
    for (std::size_t i = preceder_count; i-- > 0;) run.push_back(preceders[i]);
    run.push_back(inner);
    for (std::size_t i = 0; i < follower_count; ++i) run.push_back(followers[i]);
    // A class of no byte (a hand-built list that never matches) leaves the
    // search to the byte loop.
    if (std::any_of(run.begin(), run.end(), [](const TSetOfChar& t) { return t.IsEmpty(); }))
      run.clear();
  }
  // The inner item pays when what it lets through, its byte or the run
  // around it (the rounds test up to four of its offsets at once), is much
  // rarer than the leading set: «tion» in «[A-Z][a-z]+tion» comes once in
  // tens of thousands of bytes of prose, where each of its letters and the
  // capital come every few dozen.
  // (The run's rate is estimated only where the byte alone does not pay.)
  const double leading = useful_ ? table.Of(set) : 1;
  inner_useful_ = !useful_ || 2 * best <= leading ||
                  (!run.empty() && 2 * PairFinder::ExpectedRate(run, table) <= leading);
  if (!inner_useful_) return;
  // Held apart: most programs have no inner item, and their finders stay
  // small (a plan holds three, made and copied with it).
  auto made = std::make_shared<Inner>();
  Inner& in = *made;
  in.inner_offset_ = inner_offset;
  in.before_ = inner_before;
  in.inner_ = ByteFinder(inner);
  in.follower_count_ = follower_count;
  in.preceder_count_ = preceder_count;
  std::copy_n(followers.begin(), follower_count, in.followers_);
  std::copy_n(preceders.begin(), preceder_count, in.preceders_);
  // The run's finder is made on its first search (MakeLiteral).
  in.run_ = std::move(run);
  in_ = std::move(made);
}

RX_BUILD_PATH const PairFinder* StartFinder::Inner::MakeLiteral() const {
  // Once for every thread that searches the plan; the others wait for it.
  std::call_once(once_, [this] {
    const ByteFrequency& table = BuiltInFrequency();
    PairFinder& finder = literal_.emplace(run_, table);
    if (!finder.SearchRareSetAlone(table)) finder.Widen(table);
    ready_.store(&finder, std::memory_order_release);
  });
  return &*literal_;
}

const std::uint8_t* StartFinder::InnerHit(const std::uint8_t* from, const std::uint8_t* end) const {
  const Inner& in = *in_;
  const PairFinder* const literal = in.Literal();
  if (literal == nullptr) return InnerHitByByte(from, end);
  // The literal begins preceder_count_ bytes before the inner byte, inside
  // the piece (see InnerHitByByte).  Whole literals first; only after the
  // last of them can an inner byte whose followers run past the end be the
  // first hit.
  const auto before = static_cast<std::ptrdiff_t>(in.preceder_count_);
  const std::uint8_t* const q = literal->Find(from - before, end);
  if (q != end) return q + before;
  const auto size = static_cast<std::ptrdiff_t>(literal->Size());
  const std::uint8_t* const rest = end - from > size - before ? end - (size - before) + 1 : from;
  return InnerHitByByte(rest, end);
}

const std::uint8_t* StartFinder::InnerHitByByte(const std::uint8_t* from,
                                                const std::uint8_t* end) const {
  const Inner& in = *in_;
  // Every byte found starts the next search one further, so a piece is read
  // once however many bytes of the set it holds.
  for (;;) {
    const std::uint8_t* const hit = in.inner_.Find(from, end);
    if (hit == end) return end;
    // The preceders lie at or after the start of the search (the inner
    // byte is looked for at least as many bytes on as there are classes
    // before it), so inside the piece.
    std::size_t i = 0;
    while (i < in.preceder_count_ &&
           in.preceders_[i].Contains(hit[-1 - static_cast<std::ptrdiff_t>(i)]))
      ++i;
    std::size_t j = 0;
    while (j < in.follower_count_ && hit + 1 + j < end && in.followers_[j].Contains(hit[1 + j]))
      ++j;
    // Followers past the end of the piece are not known yet: a hit.
    if (i == in.preceder_count_ && (j == in.follower_count_ || hit + 1 + j == end)) return hit;
    from = hit + 1;
  }
}

const std::uint8_t* StartFinder::FindPrefix(const PairFinder& f, std::size_t offset,
                                            const std::uint8_t* p, const std::uint8_t* end) const {
  // The literal's first byte stands `offset` bytes after the start; starts
  // from end − offset − m + 1 on cannot be judged inside the piece.
  const std::size_t ahead = offset + f.Size() - 1;
  if (end - p <= static_cast<std::ptrdiff_t>(ahead)) return p;
  const std::uint8_t* const q = f.Find(p + offset, end);
  return q != end ? q - offset : end - ahead;
}

namespace {

// True when two finders search the same literal by the same offsets the
// same way.
bool SameSearch(const PairFinder& a, std::size_t a_offset, const PairFinder& b,
                std::size_t b_offset) {
  if (a_offset != b_offset || a.First() != b.First() || a.Second() != b.Second() ||
      a.Lone() != b.Lone() || a.Extra() != b.Extra() || !(a.Sets() == b.Sets()))
    return false;
  for (int i = 0; i < a.Extra(); ++i)
    if (a.ExtraOffset(i) != b.ExtraOffset(i)) return false;
  return true;
}

}  // namespace

void StartFinder::Choose(Cursor& cursor, const std::uint8_t* from, const std::uint8_t* to,
                         bool dense) const {
  cursor.decided = true;
  ByteFrequency freq;
  freq.Sample(from, to, 4096);
  std::size_t best = 0;
  double rate = 2;
  LiteralPair pair;
  for (std::size_t i = 0; i < fixed_.size(); ++i) {
    const LiteralPair lp = RarestPair(fixed_[i].sets, freq);
    if (lp.rate < rate) {
      rate = lp.rate;
      pair = lp;
      best = i;
    }
  }
  const std::vector<TSetOfChar>& sets = fixed_[best].sets;
  auto chosen = std::make_unique<PairFinder>(sets, pair.first, pair.second);
  // Unless a set is rare enough to be searched alone: the offsets that
  // let through the fewest starts of the text itself.  The shares take
  // bytes as independent, which those of a log are not: every byte of a
  // date is on every line, and so is every pair of them at the literal's
  // distance but a few.
  // A sample of fewer bytes than kLeastSample (or than the span on small
  // knobs) tells too little: the pair by shares stays.
  const auto least = std::min<std::uint64_t>(kLeastSample, knobs_.sample_span);
  if (static_cast<std::uint64_t>(to - from) >= least &&
      (dense || !chosen->SearchRareSetAlone(freq))) {
    const SampledPair sampled =
        PairBySample(sets, from, to, kSampleStarts, dense ? nullptr : &pair);
    if (sampled.valid) {
      chosen = std::make_unique<PairFinder>(sets, sampled.first, sampled.second);
      chosen->SetExtras(sampled.extras);
      if (chosen->Extra() == 0) chosen->SearchRareSetAlone(freq);
    }
  }
  const PairFinder& current = cursor.chosen ? *cursor.chosen : *prefix_;
  const std::size_t current_offset = cursor.chosen ? cursor.chosen_offset : prefix_offset_;
  if (SameSearch(*chosen, fixed_[best].offset, current, current_offset)) return;  // it stands
  cursor.chosen = std::move(chosen);
  cursor.chosen_offset = fixed_[best].offset;
}

void StartFinder::Judge(Cursor& cursor, const std::uint8_t* q) const {
  // The count began at watch_from, unless a new piece began since.
  const auto at = [](const std::uint8_t* x) { return reinterpret_cast<std::uintptr_t>(x); };
  if (cursor.piece == nullptr || at(cursor.piece) > at(q)) {  // no piece known: nothing to read
    cursor.misses_left = cursor.watch;
    cursor.watch_from = q;
    return;
  }
  const std::uint8_t* lo = cursor.watch_from;
  if (lo == nullptr || at(lo) < at(cursor.piece) || at(lo) > at(q)) lo = cursor.piece;
  const auto span = static_cast<std::uint64_t>(q - lo);
  if (span < std::uint64_t{cursor.watch} * kDenseSpan) {
    // Too many: choose again from the bytes where they came (at least a
    // sample's worth back, inside the piece).
    constexpr std::ptrdiff_t kLeast = 4096;
    const std::uint8_t* from = q - lo >= kLeast            ? lo
                               : q - cursor.piece > kLeast ? q - kLeast
                                                           : cursor.piece;
    // Each judgement in a row that finds them too many counts twice as
    // many before the next (a text where every choice lets through as
    // many pays for a logarithmic number of choices); one that finds them
    // few enough starts over.
    // The last judgement found them too many as well: far too many now
    // (a «0x» on every line, hex digits after it that are digits half the
    // time) and the literal is searched by all its positions from here on.
    const bool again = cursor.watch > knobs_.dense_watch;
    Choose(cursor, from, q, true);
    if (again && span < std::uint64_t{cursor.watch} * kEverySpan) {
      const std::vector<TSetOfChar>& sets = (cursor.chosen ? *cursor.chosen : *prefix_).Sets();
      if (ClassRun::Suits(sets)) cursor.every = std::make_unique<const ClassRun>(sets);
    }
    if (cursor.watch < (std::uint32_t{1} << 30)) cursor.watch *= 2;
  } else {
    cursor.watch = knobs_.dense_watch;
  }
  cursor.misses_left = cursor.watch;
  cursor.watch_from = q;
}

const std::uint8_t* StartFinder::NextCounted(Cursor& cursor, const std::uint8_t* p,
                                             const std::uint8_t* end) const {
  // The false candidates are counted, and their rate judged every `watch`
  // of them.
  for (;;) {
    const PairFinder& f = cursor.chosen ? *cursor.chosen : *prefix_;
    const std::size_t offset = cursor.chosen ? cursor.chosen_offset : prefix_offset_;
    const std::size_t ahead = offset + f.Size() - 1;
    if (end - p <= static_cast<std::ptrdiff_t>(ahead)) return p;
    if (cursor.every) {  // whole literals only: nothing false to count
      const std::uint8_t* const q = cursor.every->Find(p + offset, end);
      return q != end ? q - offset : end - ahead;
    }
    const std::uint8_t* const q = f.FindCounting(p + offset, end, cursor.misses_left);
    if (cursor.misses_left != 0) return q != end ? q - offset : end - ahead;
    Judge(cursor, q);
    p = q - offset + 1;  // q is no match
  }
}

const std::uint8_t* StartFinder::NextLiteral(Cursor& cursor, const std::uint8_t* p,
                                             const std::uint8_t* end) const {
  for (;;) {
    // After the choice from the bytes seen: apart, so that this stays
    // small enough to be inlined into the calls of an early match.
    if (cursor.decided) return NextCounted(cursor, p, end);
    const PairFinder& f = cursor.chosen ? *cursor.chosen : *prefix_;
    const std::size_t offset = cursor.chosen ? cursor.chosen_offset : prefix_offset_;
    // Before the choice from the bytes seen: skip at most what is left of
    // the span with the built-in one.
    const std::size_t ahead = offset + f.Size() - 1;
    const std::uint64_t span = knobs_.sample_span;
    const std::uint64_t left = span - cursor.skipped;
    if (end - p <= static_cast<std::ptrdiff_t>(ahead) ||
        static_cast<std::uint64_t>(end - p) - ahead <= left) {
      const std::uint8_t* const q = FindPrefix(f, offset, p, end);
      cursor.skipped += static_cast<std::uint64_t>(q - p);
      return q;
    }
    const std::uint8_t* const limit = p + left;  // starts [p, limit) judged in this round
    const std::uint8_t* const q = FindPrefix(f, offset, p, limit + ahead);
    if (q < limit) {
      cursor.skipped += static_cast<std::uint64_t>(q - p);
      return q;
    }
    cursor.skipped = span;
    const std::uint8_t* const from =
        static_cast<std::uint64_t>(limit - cursor.piece) > span ? limit - span : cursor.piece;
    Choose(cursor, from, limit, false);
    cursor.watch = knobs_.dense_watch;
    cursor.misses_left = cursor.watch;
    cursor.watch_from = limit;
    p = limit;
  }
}

std::int64_t StartFinder::First(const std::uint8_t* text, const std::uint8_t* end,
                                std::size_t m) const {
  const std::uint8_t* q = nullptr;
  if (prefix_) {
    // The starts of the first span, where a cursor searches by the
    // built-in choice too (NextLiteral); past it, a cursor that has
    // skipped them, as it would have.
    const std::size_t ahead = prefix_offset_ + prefix_->Size() - 1;
    const auto n = static_cast<std::uint64_t>(end - text);
    const std::uint64_t span = knobs_.sample_span;
    if (n <= ahead || n - ahead <= span) {
      q = FindPrefix(*prefix_, prefix_offset_, text, end);
    } else {
      const std::uint8_t* const limit = text + span;
      q = FindPrefix(*prefix_, prefix_offset_, text, limit + ahead);
      if (q >= limit) {
        Cursor cursor;
        cursor.NewPiece(text);
        cursor.skipped = span;
        q = NextLiteral(cursor, limit, end);
      }
    }
  } else {
    Cursor cursor;
    cursor.NewPiece(text);
    q = Next(cursor, text, end);
  }
  return static_cast<std::size_t>(end - q) >= m ? q - text + 1 : 0;
}

const std::uint8_t* StartFinder::Next(const std::uint8_t* p, const std::uint8_t* end) const {
  if (prefix_) return FindPrefix(*prefix_, prefix_offset_, p, end);
  if (end - p <= static_cast<std::ptrdiff_t>(offset_)) return p;
  const std::uint8_t* hit = finder_.Find(p + offset_, end);
  return hit - offset_;  // at `end`: the starts from end − offset on are not judged yet
}

const std::uint8_t* StartFinder::Next(Cursor& cursor, const std::uint8_t* p,
                                      const std::uint8_t* end) const {
  // The calls measured before the inner item is judged, and the bytes a
  // call must save on average to keep it.
  constexpr std::uint32_t kSampled = 32;
  constexpr std::uint64_t kWorthwhile = 256;
  if (prefix_) return NextLiteral(cursor, p, end);
  if (!inner_useful_ || cursor.off) return Next(p, end);

  // E: the first inner byte at or after p + m.  The first at or after
  // cursor.from is cursor.hit, so it is also the first at or after any
  // `from` in between.
  const std::uint8_t* from =
      end - p > static_cast<std::ptrdiff_t>(in_->inner_offset_) ? p + in_->inner_offset_ : end;
  if (cursor.hit == nullptr || from < cursor.from || from > cursor.hit) {
    cursor.from = from;
    cursor.hit = InnerHit(from, end);
    cursor.low = cursor.hit;
    cursor.barrier = nullptr;
  }
  // The barrier: the last byte outside S before E, read backwards no
  // lower than p.  A start at or below it would have to consume it before
  // the inner item.
  if (cursor.barrier == nullptr && cursor.low > p) {
    const std::uint8_t* r = cursor.low;
    while (r > p && in_->before_.Contains(r[-1])) --r;
    cursor.low = r > p ? r - 1 : p;
    if (r > p) cursor.barrier = r - 1;
  }
  const std::uint8_t* const q =
      cursor.barrier != nullptr && cursor.barrier >= p ? cursor.barrier + 1 : p;

  const std::uint8_t* const next = Next(q, end);
  if (cursor.sampled < kSampled) {
    cursor.gained += static_cast<std::uint64_t>(next - Next(p, end));
    if (++cursor.sampled == kSampled) cursor.off = cursor.gained < kSampled * kWorthwhile;
  }
  return next;
}

}  // namespace rx::engine
