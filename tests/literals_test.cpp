// The literal toolkit of the engine: required-literal extraction against a
// brute-force reading of the matches of small random programs, the choice
// of literal and pair by byte frequency (built in and observed), and the
// three finders (pair, several literals, two-way) against a naive search
// on random texts and literals, at every vector level this processor runs,
// at every alignment of a 64-byte line and on ranges shorter than a vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/ClassRun.h"
#include "RegularExpression/engine/Finders.h"
#include "RegularExpression/engine/LiteralMatcher.h"
#include "RegularExpression/engine/Literals.h"
#include "RegularExpression/engine/PairFinder.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/SampledPair.h"
#include "RegularExpression/engine/TwoWay.h"

namespace rx::engine {
namespace {

using Lit = std::vector<TSetOfChar>;
using Bytes = std::vector<std::uint8_t>;

Program FlattenPattern(const std::string& pattern, bool case_sensitive) {
  TTokenList list;
  const TMetaCharacters meta;
  list.Build(classlib::AnsiString(pattern), meta, case_sensitive);
  return Flatten(list);
}

TSetOfChar SetOf(std::initializer_list<int> bytes) {
  TSetOfChar s;
  for (int b : bytes) s.Include(static_cast<std::uint8_t>(b));
  return s;
}

// A literal of exact bytes, or with both cases of each letter.
Lit LiteralOf(const std::string& text, bool fold = false) {
  Lit lit;
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    TSetOfChar s;
    s.Include(c);
    if (fold && std::isalpha(c) != 0) {
      s.Include(static_cast<std::uint8_t>(std::tolower(c)));
      s.Include(static_cast<std::uint8_t>(std::toupper(c)));
    }
    lit.push_back(s);
  }
  return lit;
}

std::vector<VectorIsa> Levels() {
  std::vector<VectorIsa> out{VectorIsa::kScalar};
  if (BestVectorIsa() >= VectorIsa::kSse2) out.push_back(VectorIsa::kSse2);
  if (BestVectorIsa() >= VectorIsa::kAvx2) out.push_back(VectorIsa::kAvx2);
  return out;
}

bool MatchesAt(const Lit& lit, const std::uint8_t* q, const std::uint8_t* end) {
  if (static_cast<std::size_t>(end - q) < lit.size()) return false;
  for (std::size_t i = 0; i < lit.size(); ++i)
    if (!lit[i].Contains(q[i])) return false;
  return true;
}

// Every start of `lit` in [p, end), naively.
std::vector<std::size_t> NaiveAll(const Lit& lit, const std::uint8_t* p, const std::uint8_t* end) {
  std::vector<std::size_t> out;
  for (const std::uint8_t* q = p; q < end; ++q)
    if (MatchesAt(lit, q, end)) out.push_back(static_cast<std::size_t>(q - p));
  return out;
}

// Every start a finder reports, by searching again one past each.
template <class Find>
std::vector<std::size_t> AllOf(Find find, const std::uint8_t* p, const std::uint8_t* end) {
  std::vector<std::size_t> out;
  for (const std::uint8_t* q = find(p); q != end; q = find(q + 1)) {
    EXPECT_TRUE(q >= p && q < end);
    if (q < p || q >= end) break;
    out.push_back(static_cast<std::size_t>(q - p));
  }
  return out;
}

// A random set of one of the shapes the finders treat apart, drawn mostly
// from `pool` so that texts over the pool hold matches; `masked` keeps to
// one byte or two one bit apart.
TSetOfChar RandomSet(std::mt19937& rng, const Bytes& pool, bool masked = false) {
  const auto pick = [&] { return pool[rng() % pool.size()]; };
  TSetOfChar s;
  switch (rng() % (masked ? 3 : 5)) {
    case 0:
    case 1:
      s.Include(pick());
      break;
    case 2: {  // two bytes one bit apart
      const std::uint8_t b = pick();
      s.Include(b);
      s.Include(static_cast<std::uint8_t>(b ^ (1U << (rng() % 8))));
      break;
    }
    case 3:
      for (int i = 0; i < 3; ++i) s.Include(pick());
      break;
    default:  // a larger set, partly outside the pool
      for (int i = 0; i < 4; ++i) s.Include(pick());
      for (int i = 0; i < 12; ++i) s.Include(static_cast<std::uint8_t>(rng()));
      break;
  }
  return s;
}

Bytes RandomText(std::mt19937& rng, std::size_t size, const Bytes& pool) {
  Bytes out(size);
  for (auto& b : out) b = pool[rng() % pool.size()];
  return out;
}

// Small alphabets with a letter pair, high bytes, NUL and 0xFF.
std::vector<Bytes> Pools() {
  return {{'a', 'b'},
          {'a', 'A', 'b', 'B', ' '},
          {0x00, 0xFF, 0x80, 0x7F, 'k', 'K'},
          {'x', 'y', 'z', 'X', 0xC3, 0xA9, '\n'}};
}

// ---------------------------------------------------------------- extraction

// Every string over `alphabet` of at most `longest` bytes that the
// program's items match whole (anchors aside): a walk over the strings in
// order of their prefixes, carrying the NFA state set as a bit mask and
// leaving out prefixes whose set is empty.
std::vector<std::string> MatchesUpTo(const Program& prog, const std::string& alphabet,
                                     std::size_t longest) {
  const std::size_t n = prog.items.size();
  EXPECT_LT(n, 64U);
  const auto close = [&](std::uint64_t s) {
    for (std::size_t i = 0; i < n; ++i)
      if ((s >> i & 1U) != 0 && prog.items[i].kind == Item::Kind::kStar) s |= std::uint64_t{2} << i;
    return s;
  };
  std::vector<std::string> out;
  std::vector<std::pair<std::string, std::uint64_t>> todo{{"", close(1)}};
  while (!todo.empty()) {
    auto [word, states] = todo.back();
    todo.pop_back();
    if ((states >> n & 1U) != 0) out.push_back(word);
    if (word.size() == longest) continue;
    for (char ch : alphabet) {
      const auto c = static_cast<std::uint8_t>(ch);
      std::uint64_t next = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if ((states >> i & 1U) == 0 || !prog.SetOf(i).Contains(c)) continue;
        next |= std::uint64_t{1} << (prog.items[i].kind == Item::Kind::kClass ? i + 1 : i);
      }
      if (next != 0) todo.emplace_back(word + ch, close(next));
    }
  }
  return out;
}

// True when `lit` occurs in the match `w` where its constraints allow.
bool OccursAsRequired(const Literal& lit, const Lit& sets, const std::string& w) {
  const std::size_t k = sets.size();
  for (std::size_t o = 0; o + k <= w.size(); ++o) {
    const std::size_t after = w.size() - o - k;
    if (o < lit.min_offset || after < lit.min_after) continue;
    if (lit.fixed_start && o != lit.min_offset) continue;
    if (lit.fixed_end && after != lit.min_after) continue;
    bool ok = true;
    for (std::size_t t = 0; t < k && ok; ++t)
      ok = sets[t].Contains(static_cast<std::uint8_t>(w[o + t]));
    for (std::size_t t = 0; t < o && ok; ++t)
      ok = lit.before.Contains(static_cast<std::uint8_t>(w[t]));
    if (ok) return true;
  }
  return false;
}

// Random chains over the letters a–d with sets of every size class, stars,
// «+», anchors and both case modes; every match over «abcdABCD» up to five
// bytes is enumerated.  Each literal must occur in every match as its
// offsets say; its sets must be exactly the bytes seen there when its
// offset is fixed; the shortest match must be its offsets plus its size;
// and a pattern without stars must have every offset whose bytes form a
// small set covered.
TEST(Literals, ExtractionAgreesWithTheMatchesOfRandomPrograms) {
  static const char* kPieces[] = {"a",     "b",     "c",    "A",  "[ab]",  "[abc]",
                                  "[a-d]", ".",     "[~a]", "a*", "[ab]*", ".*",
                                  "b+",    "[cd]+", "c*",   "d",  "[bd]"};
  static const char* kRuns[] = {"a", "b", "c", "A", "[ab]", "[abc]", "[a-d]", ".", "[~a]", "d"};
  const std::string alphabet = "abcdABCD";
  constexpr std::size_t kLongest = 5;
  std::mt19937 rng(12);
  int with_inner = 0;
  int with_suffix = 0;
  int starless = 0;
  for (int round = 0; round < 300; ++round) {
    const bool no_stars = round % 4 == 0;
    std::string pattern = rng() % 6 == 0 ? "^" : "";
    const std::size_t pieces = 1 + rng() % 5;
    for (std::size_t i = 0; i < pieces; ++i)
      pattern += no_stars ? kRuns[rng() % std::size(kRuns)] : kPieces[rng() % std::size(kPieces)];
    if (rng() % 6 == 0) pattern += "$";
    const bool case_sensitive = rng() % 2 == 0;
    SCOPED_TRACE(pattern + (case_sensitive ? "" : " ignoring case"));
    const Program prog = FlattenPattern(pattern, case_sensitive);
    ASSERT_TRUE(prog.chain);
    const std::vector<Literal> lits = ExtractLiterals(prog);
    const std::vector<std::string> matches = MatchesUpTo(prog, alphabet, kLongest);
    std::size_t shortest = kLongest + 1;
    for (const std::string& w : matches) shortest = std::min(shortest, w.size());
    for (const Literal& lit : lits) {
      const Lit sets = lit.Sets(prog);
      ASSERT_FALSE(sets.empty());
      ASSERT_EQ(sets.size(), lit.Size());
      for (const TSetOfChar& s : sets) EXPECT_TRUE(s.Count() >= 1 && s.Count() <= 3);
      EXPECT_EQ(lit.kind == Literal::Kind::kPrefix, lit.fixed_start);
      EXPECT_EQ(lit.kind == Literal::Kind::kSuffix, lit.fixed_end && !lit.fixed_start);
      with_inner += lit.kind == Literal::Kind::kInner ? 1 : 0;
      with_suffix += lit.kind == Literal::Kind::kSuffix ? 1 : 0;
      for (const std::string& w : matches) EXPECT_TRUE(OccursAsRequired(lit, sets, w)) << w;
      if (shortest > kLongest) continue;
      EXPECT_EQ(lit.min_offset + sets.size() + lit.min_after, shortest);
      for (std::size_t t = 0; t < sets.size(); ++t) {
        TSetOfChar seen;
        for (const std::string& w : matches) {
          if (lit.fixed_start && w.size() >= lit.min_offset + sets.size())
            seen.Include(static_cast<std::uint8_t>(w[lit.min_offset + t]));
          if (!lit.fixed_start && lit.fixed_end)
            seen.Include(static_cast<std::uint8_t>(w[w.size() - lit.min_after - sets.size() + t]));
        }
        if (lit.fixed_start || lit.fixed_end) {
          EXPECT_TRUE(seen == sets[t]) << "offset " << t;
        }
      }
    }
    if (no_stars && shortest <= kLongest) {
      ++starless;
      for (std::size_t t = 0; t < shortest; ++t) {
        TSetOfChar seen;
        for (const std::string& w : matches) seen.Include(static_cast<std::uint8_t>(w[t]));
        if (seen.Count() > 3) continue;
        const bool covered = std::any_of(lits.begin(), lits.end(), [&](const Literal& lit) {
          return lit.min_offset <= t && t < lit.min_offset + lit.Size();
        });
        EXPECT_TRUE(covered) << "offset " << t;
      }
    }
  }
  EXPECT_GT(with_inner, 5);
  EXPECT_GT(with_suffix, 5);
  EXPECT_GT(starless, 5);
}

TEST(Literals, ExtractionOfNamedPatterns) {
  struct Case {
    const char* pattern;
    bool case_sensitive;
    // Each literal as "kind:offset:after:text" with text the smallest member per set.
    std::vector<std::string> expected;
    // Only the first items looked at, as if the program ended there.
    std::size_t max_items = static_cast<std::size_t>(-1);
  };
  const Case cases[] = {
      {"status=5[0-9][0-9]", true, {"P:0:2:status=5"}},
      {"ERROR.*timeout", true, {"P:0:7:ERROR", "S:5:0:timeout"}},
      {"[a-z]+ingq", true, {"S:1:0:ingq"}},
      {"a*b*c", true, {"S:0:0:c"}},
      {".*x[0-9]+y.*z", false, {"I:0:3:X", "I:2:1:Y", "S:3:0:Z"}},
      {"Sherlock", false, {"P:0:0:SHERLOCK"}},
      {"[0-9][0-9]*-[0-9]+q", true, {"I:1:2:-", "S:3:0:q"}},
      {"[a-z]+", true, {}},
      {"ERROR.*timeout", true, {"P:0:0:ERR"}, 3},
      {"ERROR.*timeout", true, {"P:0:2:ERROR", "S:5:0:ti"}, 8},
      {"ERROR.*timeout", true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " within " + std::to_string(c.max_items));
    std::vector<std::string> got;
    const Program prog = FlattenPattern(c.pattern, c.case_sensitive);
    for (const Literal& lit : ExtractLiterals(prog, 3, c.max_items)) {
      std::string text;
      for (const TSetOfChar& s : lit.Sets(prog)) text += static_cast<char>(s.Members()[0]);
      const char kind = lit.kind == Literal::Kind::kPrefix  ? 'P'
                        : lit.kind == Literal::Kind::kInner ? 'I'
                                                            : 'S';
      got.push_back(std::string(1, kind) + ":" + std::to_string(lit.min_offset) + ":" +
                    std::to_string(lit.min_after) + ":" + text);
    }
    EXPECT_EQ(got, c.expected);
  }
  Program open;
  open.chain = false;
  EXPECT_TRUE(ExtractLiterals(open).empty());
}

// ------------------------------------------------------------------ choice

TEST(Literals, ChoiceByFrequency) {
  const ByteFrequency freq;
  // «sherlock» ignoring case: {k,K} and {l,L}, not the common {c,C} (nor
  // {c,C} next to {k,K}: «ck» is a common bigram).
  const LiteralPair sherlock = RarestPair(LiteralOf("sherlock", true), freq);
  EXPECT_EQ(sherlock.first, 7U);
  EXPECT_EQ(sherlock.second, 4U);
  EXPECT_LT(sherlock.rate, freq.Of(SetOf({'k', 'K'})) / 20);
  // One set: the pair is that set twice.
  const LiteralPair one = RarestPair(LiteralOf("q"), freq);
  EXPECT_EQ(one.first, 0U);
  EXPECT_EQ(one.second, 0U);
  EXPECT_DOUBLE_EQ(one.rate, freq.Of('q'));

  // A rare suffix beats a common prefix despite its confirmation cost; a
  // prefix wins among equals.
  const auto pick = [&](const char* pattern, const ByteFrequency& f) {
    const Program prog = FlattenPattern(pattern, true);
    const std::vector<Literal> lits = ExtractLiterals(prog);
    const LiteralChoice choice = ChooseLiteral(lits, prog, f);
    EXPECT_TRUE(choice.found);
    std::string text = lits[choice.index].kind == Literal::Kind::kPrefix ? "P:" : "S:";
    for (const TSetOfChar& s : lits[choice.index].Sets(prog))
      text += static_cast<char>(s.Members()[0]);
    return text;
  };
  EXPECT_EQ(pick("the[0-9]*zqj", freq), "S:zqj");
  EXPECT_EQ(pick("Exception.*in", freq), "P:Exception");
  EXPECT_EQ(pick("ab[0-9]*ab", freq), "P:ab");
  EXPECT_FALSE(ChooseLiteral({}, Program(), freq).found);
  // By set indices the same pair as by the sets.
  const Program sherlock_prog = FlattenPattern("sherlock", false);
  const Literal whole = ExtractLiterals(sherlock_prog).at(0);
  const LiteralPair by_ids = RarestPair(whole.set_ids, sherlock_prog.sets, freq);
  EXPECT_EQ(by_ids.first, 7U);
  EXPECT_EQ(by_ids.second, 4U);
  EXPECT_DOUBLE_EQ(by_ids.rate, sherlock.rate);

  // Observed bytes move the choice: a text full of k makes {k,K} common.
  ByteFrequency seen;
  const std::string ks(100000, 'k');
  seen.Sample(reinterpret_cast<const std::uint8_t*>(ks.data()),
              reinterpret_cast<const std::uint8_t*>(ks.data() + ks.size()));
  EXPECT_GT(seen.Of('k'), 0.4);
  const LiteralPair moved = RarestPair(LiteralOf("sherlock", true), seen);
  EXPECT_NE(moved.first, 7U);
  EXPECT_NE(moved.second, 7U);
  seen.Reset();
  EXPECT_EQ(seen.Observed(), 0U);
  EXPECT_DOUBLE_EQ(seen.Of('k'), ByteFrequency::Table('k'));
}

TEST(Literals, FrequencyTableAndObservation) {
  const ByteFrequency freq;
  double total = 0;
  for (int b = 0; b < 256; ++b) total += freq.Of(static_cast<std::uint8_t>(b));
  EXPECT_NEAR(total, 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(freq.Of(TSetOfChar::All()), 1.0);
  // The orders the choice relies on.
  EXPECT_GT(freq.Of(' '), freq.Of('e'));
  EXPECT_GT(freq.Of('e'), freq.Of('k'));
  EXPECT_GT(freq.Of('k'), freq.Of('K'));
  EXPECT_GT(freq.Of('c'), freq.Of('k'));
  EXPECT_GT(freq.Of('1'), freq.Of('Q'));
  EXPECT_GT(freq.Of('.'), freq.Of('@'));
  EXPECT_GT(freq.Of('Q'), freq.Of(0x85));
  EXPECT_GT(freq.Of('\n'), freq.Of(0x01));

  // Observe counts, halving keeps the window bounded, Sample stays within
  // its budget on a long range.
  ByteFrequency f;
  const std::string text = "zzzz";
  f.Observe(reinterpret_cast<const std::uint8_t*>(text.data()),
            reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
  EXPECT_EQ(f.Observed(), 4U);
  EXPECT_GT(f.Of('z'), freq.Of('z'));
  std::vector<std::uint8_t> big(ByteFrequency::kWindow + 1000, 'q');
  f.Observe(big.data(), big.data() + big.size());
  EXPECT_LE(f.Observed(), ByteFrequency::kWindow);
  EXPECT_GT(f.Of('q'), 0.99);
  ByteFrequency s;
  s.Sample(big.data(), big.data() + big.size(), 4096);
  EXPECT_LE(s.Observed(), 4096U);
  EXPECT_GT(s.Observed(), 2048U);
  s.Reset();
  s.Sample(big.data(), big.data() + big.size(), 10);
  EXPECT_EQ(s.Observed(), 10U);
  s.Sample(big.data(), big.data() + big.size(), 0);
  EXPECT_EQ(s.Observed(), 10U);
}

// ------------------------------------------------------------------ finders

TEST(Literals, FindersRefuseBadLiteralsAndTellTheirShapes) {
  const Lit empty_set{TSetOfChar()};
  EXPECT_THROW(PairFinder(Lit{}, 0, 0), std::invalid_argument);
  EXPECT_THROW(PairFinder(empty_set, 0, 0), std::invalid_argument);
  EXPECT_THROW(PairFinder(LiteralOf("ab"), 0, 2), std::invalid_argument);
  EXPECT_THROW(TwoWay(Lit{}), std::invalid_argument);
  EXPECT_THROW(TwoWay{empty_set}, std::invalid_argument);
  const Lit overlapping{SetOf({'a', 'b'}), SetOf({'b', 'c'})};
  EXPECT_FALSE(TwoWay::Foldable(overlapping));
  EXPECT_THROW(TwoWay{overlapping}, std::invalid_argument);
  EXPECT_TRUE(TwoWay::Foldable(LiteralOf("Sherlock Holmes", true)));
  EXPECT_TRUE(TwoWay::Foldable(Lit{SetOf({'a', 'b'}), SetOf({'c'}), SetOf({'a', 'b'})}));
  // The word-at-a-time check takes exact and case-folded literals only.
  EXPECT_TRUE(LiteralMatcher(LiteralOf("Sherlock Holmes, 221b", true)).Masked());
  EXPECT_TRUE(LiteralMatcher(Lit{SetOf({0x00, 0x80})}).Masked());
  EXPECT_FALSE(LiteralMatcher(Lit{SetOf({'a'}), SetOf({'a', 'b'})}).Masked());
  EXPECT_FALSE(LiteralMatcher(Lit{SetOf({'a', 'b', 'c'})}).Masked());
}

// Frequencies by which every byte but 0xFE is rarer than
// PairFinder::kLoneShare: a finder whose rarest set is one other byte then
// looks for it alone.
ByteFrequency AllButOneRare() {
  ByteFrequency freq;
  const Bytes filler(std::size_t{2} << 20, 0xFE);
  freq.Observe(filler.data(), filler.data() + filler.size());
  return freq;
}

// Random literals (every set shape, lengths 1 … 40) on random texts of
// 0 … 2 000 bytes, every occurrence, both Find and Candidate, every pair of
// offsets the literal allows at random and the rarest pair, and the rarest
// byte looked for alone.
TEST(Literals, PairFinderAgreesWithNaiveSearch) {
  std::mt19937 rng(1);
  std::size_t found = 0;
  int masked_long = 0;
  int lone = 0;
  int widened = 0;
  int stops = 0;
  int sampled = 0;
  const ByteFrequency rare = AllButOneRare();
  for (VectorIsa isa : Levels()) {
    for (const Bytes& pool : Pools()) {
      for (int round = 0; round < 300; ++round) {
        const std::size_t m = 1 + rng() % (round % 3 == 0 ? 40 : 5);
        const bool masked = round % 4 < 2;
        Lit lit;
        for (std::size_t i = 0; i < m; ++i) lit.push_back(RandomSet(rng, pool, masked));
        const std::size_t size = round % 10 == 0 ? rng() % 2000 : rng() % 200;
        const Bytes text = RandomText(rng, size, pool);
        const std::uint8_t* p = text.data();
        const std::uint8_t* end = p + text.size();
        masked_long += masked && m >= 9 ? 1 : 0;
        PairFinder finder = round % 2 == 0 ? PairFinder(lit, rng() % m, rng() % m, isa)
                                           : PairFinder(lit, ByteFrequency(), isa);
        if (round % 3 == 1 && finder.SearchRareSetAlone(rare)) ++lone;
        // The offsets that let through the fewest starts of the text, and
        // its extra ones.
        if (round % 6 == 3) {
          const SampledPair sp = PairBySample(lit, p, end, 1 + rng() % 600);
          if (sp.valid) {
            finder = PairFinder(lit, sp.first, sp.second, isa);
            finder.SetExtras(sp.extras);
            sampled += sp.extras.empty() ? 0 : 1;
          }
        }
        // Widened by the bytes of a text of this pool, where every byte is
        // common.
        if (round % 3 == 2) {
          ByteFrequency counted;
          counted.Observe(p, end);
          if (finder.Widen(counted) > 0) ++widened;
        }
        SCOPED_TRACE("isa " + std::to_string(static_cast<int>(isa)) + " round " +
                     std::to_string(round));
        const std::vector<std::size_t> want = NaiveAll(lit, p, end);
        found += want.size();
        EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Find(q, end); }, p, end), want);
        const Lit pair_only = [&] {
          Lit l(m, TSetOfChar::All());
          l[finder.First()] = lit[finder.First()];
          l[finder.Second()] = lit[finder.Second()];
          for (int i = 0; i < finder.Extra(); ++i)
            l[finder.ExtraOffset(i)] = lit[finder.ExtraOffset(i)];
          return l;
        }();
        EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Candidate(q, end); }, p, end),
                  NaiveAll(pair_only, p, end));
        // Counting the false candidates: each stop is a candidate that is
        // no match, and the matches between the stops are Find's.
        std::vector<std::size_t> matches;
        for (const std::uint8_t* q = p; q < end;) {
          std::uint32_t misses = 1 + rng() % 3;
          const std::uint8_t* const c = finder.FindCounting(q, end, misses);
          if (c == end) break;
          if (misses == 0) {
            EXPECT_TRUE(MatchesAt(pair_only, c, end)) << c - p;
            EXPECT_FALSE(MatchesAt(lit, c, end)) << c - p;
            ++stops;
          } else {
            matches.push_back(static_cast<std::size_t>(c - p));
          }
          q = c + 1;
        }
        EXPECT_EQ(matches, want);
      }
    }
  }
  EXPECT_GT(stops, 1000);
  EXPECT_GT(sampled, 100);
  EXPECT_GT(found, 10000U);
  EXPECT_GT(masked_long, 100);
  EXPECT_GT(lone, 100);
  EXPECT_GT(widened, 100);
}

// Literals of common letters, whose pair the table takes for common, are
// widened to three or four offsets (exact, ignoring case, with a set of
// three bytes that is never an extra one).  Each is planted at every
// offset of a range longer than two rounds, in a text of near misses:
// the literal with one of its bytes changed at every position in turn, in
// the other case where case matters.  Find must return each planted one
// and nothing else, Candidate every start whose tested bytes fit.
TEST(Literals, PairFinderWidenedFindsCommonLettersAtEveryOffset) {
  struct Case {
    Lit lit;
    const char* planted;
    int extra;  // offsets Widen adds by the built-in table
  };
  const Case cases[] = {
      {LiteralOf("tion"), "tion", 2},
      {LiteralOf("ness"), "ness", 2},
      {LiteralOf("ings", true), "InGs", 2},
      {LiteralOf("tion", true), "TION", 2},
      {Lit{SetOf({'a'}), SetOf({'l', 'n', 't'}), SetOf({'l'}), SetOf({'y'})}, "anly", 1}};
  const ByteFrequency table;
  for (VectorIsa isa : Levels()) {
    for (const Case& c : cases) {
      PairFinder finder(c.lit, table, isa);
      ASSERT_FALSE(finder.SearchRareSetAlone(table));
      ASSERT_EQ(finder.Widen(table), c.extra);
      EXPECT_EQ(finder.Widen(table), 0);  // once only
      const std::size_t m = c.lit.size();
      // Near misses: every byte of the literal in turn replaced by a
      // letter outside its set, or in its other case when case matters.
      Bytes misses;
      for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t i = 0; i < m; ++i) {
          auto b = static_cast<std::uint8_t>(c.planted[i]);
          if (i == k) {
            const auto other = static_cast<std::uint8_t>(b ^ 0x20);
            b = c.lit[i].Contains(other) ? static_cast<std::uint8_t>('z') : other;
          }
          misses.push_back(b);
        }
        misses.push_back(' ');
      }
      Bytes text;
      while (text.size() < 200) text.insert(text.end(), misses.begin(), misses.end());
      const Lit tested = [&] {
        Lit l(m, TSetOfChar::All());
        l[finder.First()] = c.lit[finder.First()];
        l[finder.Second()] = c.lit[finder.Second()];
        for (int i = 0; i < finder.Extra(); ++i)
          l[finder.ExtraOffset(i)] = c.lit[finder.ExtraOffset(i)];
        return l;
      }();
      for (std::size_t at = 0; at + m <= text.size(); ++at) {
        Bytes t = text;
        std::memcpy(t.data() + at, c.planted, m);
        const std::uint8_t* p = t.data();
        const std::uint8_t* end = p + t.size();
        SCOPED_TRACE("isa " + std::to_string(static_cast<int>(isa)) + " «" + c.planted + "» at " +
                     std::to_string(at));
        const std::vector<std::size_t> want = NaiveAll(c.lit, p, end);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Find(q, end); }, p, end), want);
        EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Candidate(q, end); }, p, end),
                  NaiveAll(tested, p, end));
      }
    }
  }
  // A rare pair is left as it is.
  PairFinder rare(LiteralOf("sherlock", true), table);
  EXPECT_EQ(rare.Widen(table), 0);
}

// What a widened finder is expected to let through is what Widen makes of
// it: the pair's rate times each extra offset's share, counted twice (the
// letters of a word go together); a rare pair is not widened, and its rate
// is the pair's.
TEST(Literals, ExpectedRateFollowsWiden) {
  const ByteFrequency table;
  for (const Lit& lit : {LiteralOf("tion"), LiteralOf("ness"), LiteralOf("ings", true),
                         LiteralOf("sherlock", true), LiteralOf("ab"), LiteralOf("e")}) {
    PairFinder finder(lit, table);
    finder.Widen(table);
    const LiteralPair pair = RarestPair(lit, table);
    double want = pair.rate;
    for (int i = 0; i < finder.Extra(); ++i)
      want *= std::min(1.0, 2 * table.Of(lit[finder.ExtraOffset(i)]));
    EXPECT_DOUBLE_EQ(PairFinder::ExpectedRate(lit, table), want) << lit.size();
  }
  EXPECT_LT(PairFinder::ExpectedRate(LiteralOf("tion"), table),
            RarestPair(LiteralOf("tion"), table).rate / 50);
}

// The start finder judges by what tells most: an inner run of common
// letters that together are rare, where the capital in front comes more
// often than any one of them; the whole leading run of classes when it
// holds two small sets or more beside a large one (the finder then reads
// as far ahead as the run, and a program of such classes only is the
// finder's literal alone); the pieces of small sets otherwise.
TEST(Literals, StartFinderTakesWhatTellsMost) {
  struct Case {
    const char* pattern;
    bool inner;
    std::size_t lookahead;  // how far past a start the finder reads
    bool whole;
  };
  const Case cases[] = {{"[A-Z][a-z]+tion", true, 0, false},
                        {"[A-Z][a-z]+ings", true, 0, false},
                        {"[A-Z][a-z]+t", false, 0, false},
                        {"[a-z]+tion", true, 0, false},
                        {R"(took=[0-9][0-9]\.[0-9]+s)", false, 8, false},
                        {"took=[0-9]+s", false, 5, false},
                        {"0x[0-9A-F][0-9A-F][0-9A-F]", false, 4, true},
                        {"[0-9][0-9]-[0-9][0-9]:[0-9]", false, 6, true},
                        {"[0-9][0-9]-[0-9][0-9]", false, 2, false},
                        {"a.b", false, 2, true},
                        {"ab.*c", false, 1, false}};
  for (const Case& c : cases) {
    const Program prog = FlattenPattern(c.pattern, true);
    const StartFinder finder(prog);
    EXPECT_EQ(finder.InnerItem(), c.inner) << c.pattern;
    EXPECT_EQ(finder.Lookahead(), c.lookahead) << c.pattern;
    EXPECT_EQ(finder.Whole(), c.whole) << c.pattern;
  }
}

// A prefix literal whose false candidates stay dense whatever offsets are
// chosen (a «0x» with hex digits after it on every line, digits half the
// time) is searched by all its positions at once from the second such
// judgement on, and still finds every start the literal allows, in order,
// across pieces; one whose candidates the choice makes rare never is.
TEST(Literals, StartFinderTurnsToEveryPositionWhenCandidatesStayDense) {
  if (!ClassRun::Suits({SetOf({'0'}), SetOf({'x'})})) GTEST_SKIP() << "no AVX2";
  // Four hex digits in lower case, a letter among them.
  std::uint32_t seed = 12345;
  const auto hex4 = [&seed] {
    std::string out;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245U + 12345U;
      out += "0123456789abcdef"[(seed >> 16) % 16];
    }
    if (out.find_first_of("abcdef") == std::string::npos)
      out[(seed >> 20) % 4] = static_cast<char>('a' + (seed >> 24) % 6);
    return out;
  };
  std::string text;
  while (text.size() < 40000) text += "dev 0x" + hex4() + ": reg 0x" + hex4() + "\n";
  text.replace(30000, 6, "0x12AB");
  text.replace(35000, 6, "0x9F0C");
  const auto* const data = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t* const end = data + text.size();
  struct Case {
    const char* pattern;
    bool every;
  };
  for (const Case& c :
       {Case{"0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F]", true}, Case{"0x12[0-9A-F][0-9A-F]", false}}) {
    const Program prog = FlattenPattern(c.pattern, true);
    ASSERT_TRUE(StartFinder(prog).Whole()) << c.pattern;
    const StartFinder finder(prog, StartFinder::Knobs{1024, 4});
    Lit lit;
    for (std::size_t i = 0; i < prog.items.size(); ++i) lit.push_back(prog.SetOf(i));
    const std::vector<std::size_t> want = NaiveAll(lit, data, end);
    ASSERT_EQ(want.size(), c.every ? 2U : 1U) << c.pattern;
    StartFinder::Cursor cursor;
    std::vector<std::size_t> got;
    // Pieces of 4 KiB, the last bytes of each carried into the next.
    const std::size_t m = lit.size();
    for (const std::uint8_t* piece = data; piece < end;) {
      const std::uint8_t* const stop = std::min(end, piece + 4096);
      cursor.NewPiece(piece);
      const std::uint8_t* p = piece;
      for (;;) {
        const std::uint8_t* const q = finder.Next(cursor, p, stop);
        if (q + m > stop) {
          p = q;
          break;
        }
        if (LiteralMatcher(lit).Matches(q)) got.push_back(static_cast<std::size_t>(q - data));
        p = q + 1;
      }
      piece = stop == end ? end : p;
    }
    EXPECT_EQ(got, want) << c.pattern;
    EXPECT_EQ(cursor.every != nullptr, c.every) << c.pattern;
  }
}

// The first set tested alone because the bytes counted lack it, though the
// table takes it for common: «abc» (by «b») and «Kb» ignoring case (by
// {k,K}) on a text of «a» with near misses (a «b» or «k» not followed by the
// rest) every few hundred bytes and the literal planted once, at every
// level; a set of more than three bytes is never tested alone.
TEST(Literals, PairFinderTestsAFirstSetAloneWhenTheBytesCountedLackIt) {
  Bytes text(20000, 'a');
  ByteFrequency counted;
  counted.Sample(text.data(), text.data() + text.size(), 4096);
  for (std::size_t i = 300; i < text.size(); i += 301) text[i] = i % 2 == 0 ? 'b' : 'k';
  struct Case {
    Lit lit;
    const char* planted;
  };
  const Case cases[] = {{LiteralOf("abc"), "abc"}, {LiteralOf("kb", true), "Kb"}};
  for (VectorIsa isa : Levels()) {
    for (const Case& c : cases) {
      EXPECT_FALSE(PairFinder(c.lit, ByteFrequency(), isa).SearchRareSetAlone(ByteFrequency()));
      PairFinder finder(c.lit, counted, isa);
      ASSERT_TRUE(finder.SearchRareSetAlone(counted));
      EXPECT_TRUE(finder.Lone());
      for (std::size_t at : {std::size_t{0}, std::size_t{77}, std::size_t{12345},
                             text.size() - std::strlen(c.planted)}) {
        Bytes t = text;
        std::memcpy(t.data() + at, c.planted, std::strlen(c.planted));
        const std::uint8_t* p = t.data();
        const std::uint8_t* end = p + t.size();
        SCOPED_TRACE("isa " + std::to_string(static_cast<int>(isa)) + " at " + std::to_string(at));
        EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Find(q, end); }, p, end),
                  NaiveAll(c.lit, p, end));
        EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Candidate(q, end); }, p, end),
                  NaiveAll(c.lit, p, end));
      }
    }
    const Lit digits{SetOf({'0', '1', '2', '3'}), SetOf({'x'})};
    EXPECT_FALSE(PairFinder(digits, 0, 1, isa).SearchRareSetAlone(counted));
  }
}

// The offsets chosen on a sample of a log, whose every line begins with a
// stamp: «2024-03-05T00:3» by a pair that lets no start through (the «3»
// and a byte before it at a distance no line holds them), where the pair
// by byte shares lets one through on many lines; «00:0» (on every line at
// every distance but none) with the extra offsets that reduce it most.
// Every offset is inside the literal, every extra one a single byte, and
// the finder they make finds what the naive search finds.
TEST(Literals, PairBySampleCountsTheStartsOfTheTextItself) {
  std::string log;
  for (int line = 0; line < 400; ++line) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "2024-03-05T00:%02d:%02d.%03dZ GET /a status=200\n", line / 60,
                  line % 60, line * 7 % 1000);
    log += buf;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(log.data());
  const std::uint8_t* end = p + log.size();
  const Lit date = LiteralOf("2024-03-05T00:3");
  const SampledPair sp = PairBySample(date, p, end);
  ASSERT_TRUE(sp.valid);
  EXPECT_EQ(sp.starts, kSampleStarts);
  EXPECT_EQ(sp.through, 0U);
  EXPECT_TRUE(sp.first == 14 || sp.second == 14);
  EXPECT_TRUE(sp.extras.empty());
  const LiteralPair by_shares = RarestPair(date, ByteFrequency());
  const Lit shares_pair = [&] {
    Lit l(date.size(), TSetOfChar::All());
    l[by_shares.first] = date[by_shares.first];
    l[by_shares.second] = date[by_shares.second];
    return l;
  }();
  EXPECT_GT(NaiveAll(shares_pair, p, end).size(), 100U);
  // A preferred pair stays unless another lets strictly fewer through.
  const SampledPair over = PairBySample(date, p, end, kSampleStarts, &by_shares);
  EXPECT_EQ(over.through, 0U);
  EXPECT_TRUE(over.first == 14 || over.second == 14);
  const LiteralPair good{10, 14, 0};
  const SampledPair kept = PairBySample(date, p, end, kSampleStarts, &good);
  EXPECT_EQ(kept.first, 10U);
  EXPECT_EQ(kept.second, 14U);
  // A literal whose pairs all let through the stamp of every line.
  const Lit stamp = LiteralOf("-05T00:00:1");
  const SampledPair widened = PairBySample(stamp, p, end, 100000);
  ASSERT_TRUE(widened.valid);
  EXPECT_EQ(widened.starts, log.size() - stamp.size() + 1);
  EXPECT_FALSE(widened.extras.empty());
  for (std::size_t x : widened.extras) {
    EXPECT_LT(x, stamp.size());
    EXPECT_NE(x, widened.first);
    EXPECT_NE(x, widened.second);
  }
  for (VectorIsa isa : Levels()) {
    PairFinder finder(stamp, widened.first, widened.second, isa);
    finder.SetExtras(widened.extras);
    EXPECT_EQ(finder.Extra(), static_cast<int>(widened.extras.size()));
    EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Find(q, end); }, p, end),
              NaiveAll(stamp, p, end));
  }
  // No start, or none at all.
  EXPECT_FALSE(PairBySample(date, p, p + 3).valid);
  EXPECT_FALSE(PairBySample(Lit{}, p, end).valid);
  // Extra offsets a finder refuses: too many, outside, already searched,
  // or of a set of three bytes.
  PairFinder finder(LiteralOf("abcdef"), 0, 1);
  EXPECT_THROW(finder.SetExtras({2, 3, 4}), std::invalid_argument);
  EXPECT_THROW(finder.SetExtras({6}), std::invalid_argument);
  EXPECT_THROW(finder.SetExtras({1}), std::invalid_argument);
  PairFinder three(Lit{SetOf({'a'}), SetOf({'b'}), SetOf({'x', 'y', 'z'})}, 0, 1);
  EXPECT_THROW(three.SetExtras({2}), std::invalid_argument);
  EXPECT_EQ(three.Extra(), 0);
}

// A match placed so that it ends on the range's last byte, at every start
// alignment 0 … 63 and range length up to 100 (shorter than one vector
// included), and the same range cut one byte short; an empty range.
TEST(Literals, FindersAtEveryAlignmentAndLength) {
  const Lit lit = LiteralOf("sherlock", true);
  alignas(64) std::uint8_t buffer[64 + 128];
  for (VectorIsa isa : Levels()) {
    const PairFinder pair(lit, ByteFrequency(), isa);
    PairFinder lone(LiteralOf("SherLOCK"), ByteFrequency(), isa);
    ASSERT_TRUE(lone.SearchRareSetAlone(AllButOneRare()));
    const TwoWay two_way(lit, ByteFrequency(), isa);
    for (std::size_t align = 0; align < 64; ++align) {
      for (std::size_t len = 0; len <= 100; ++len) {
        std::memset(buffer, 'x', sizeof buffer);
        std::uint8_t* p = buffer + align;
        std::uint8_t* end = p + len;
        const bool fits = len >= lit.size();
        if (fits) std::memcpy(end - lit.size(), "SherLOCK", lit.size());
        const std::uint8_t* want = fits ? end - lit.size() : end;
        SCOPED_TRACE("align " + std::to_string(align) + " len " + std::to_string(len));
        EXPECT_EQ(pair.Find(p, end), want);
        EXPECT_EQ(lone.Find(p, end), want);
        EXPECT_EQ(two_way.Find(p, end), want);
        if (fits) {
          EXPECT_EQ(pair.Find(p, end - 1), end - 1);
          EXPECT_EQ(lone.Find(p, end - 1), end - 1);
          EXPECT_EQ(two_way.Find(p, end - 1), end - 1);
        }
      }
    }
    EXPECT_EQ(pair.Find(buffer, buffer), buffer);
    EXPECT_EQ(lone.Find(buffer, buffer), buffer);
    EXPECT_EQ(pair.Candidate(buffer, buffer), buffer);
    EXPECT_EQ(two_way.Find(buffer, buffer), buffer);
  }
}

// Texts made of pieces of the literal itself and of whole copies with one
// byte changed (so the windows keep almost matching) and random bytes, with
// exact and folded literals of up to 60 bytes over two or three letters,
// where periodic literals are common; both kinds of shift and long left
// parts must be reached.
TEST(Literals, TwoWayAgreesWithNaiveSearch) {
  std::mt19937 rng(4);
  int periodic = 0;
  int aperiodic = 0;
  int long_left = 0;
  std::size_t found = 0;
  for (VectorIsa isa : Levels()) {
    for (int round = 0; round < 1500; ++round) {
      const bool fold = round % 2 == 1;
      const std::string letters = round % 3 == 0 ? "ab" : "abc";
      std::string word(1 + rng() % (round % 5 == 0 ? 60 : 12), 'a');
      for (char& c : word) c = letters[rng() % letters.size()];
      if (round % 4 == 0)
        word += std::string(word.begin(),
                            word.begin() + static_cast<std::ptrdiff_t>(rng() % word.size()));
      // The largest letter last puts the critical position there, so the
      // left part is long.
      if (round % 3 == 2) word += 'd';
      const Lit lit = LiteralOf(word, fold);
      Bytes text;
      const std::size_t size = rng() % 400;
      while (text.size() < size) {
        const unsigned what = rng() % 4;
        if (what == 0) {  // the literal with one byte changed, or none
          const std::size_t at = text.size();
          for (char c : word) text.push_back(static_cast<std::uint8_t>(c));
          text[at + rng() % word.size()] = static_cast<std::uint8_t>("abcdA"[rng() % 5]);
        } else if (what == 1) {
          const std::size_t from = rng() % word.size();
          const std::size_t len = 1 + rng() % (word.size() - from);
          for (std::size_t i = 0; i < len; ++i) {
            char c = word[from + i];
            if (fold && rng() % 2 == 0) c = static_cast<char>(std::toupper(c));
            text.push_back(static_cast<std::uint8_t>(c));
          }
        } else {
          text.push_back(static_cast<std::uint8_t>("abcAB"[rng() % (fold ? 5 : 3)]));
        }
      }
      const std::uint8_t* p = text.data();
      const std::uint8_t* end = p + text.size();
      const TwoWay finder(lit, ByteFrequency(), isa);
      (finder.Periodic() ? periodic : aperiodic) += 1;
      long_left += finder.Critical() >= 16 ? 1 : 0;
      SCOPED_TRACE(word + (fold ? " ignoring case" : ""));
      const std::vector<std::size_t> want = NaiveAll(lit, p, end);
      found += want.size();
      EXPECT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Find(q, end); }, p, end), want);
    }
  }
  EXPECT_GT(found, 5000U);
  EXPECT_GT(periodic, 100);
  EXPECT_GT(aperiodic, 100);
  EXPECT_GT(long_left, 100);
}

// ClassRun against the naive search: literals of 1 to 64 sets of every
// shape it tests apart (one byte, a range, any other set, with NUL and high
// bytes), few or many distinct, in texts over small pools, from every
// start, with ends that cut the last block anywhere.
TEST(Literals, ClassRunAgreesWithNaiveSearch) {
  std::mt19937 rng(64);
  std::size_t found = 0;
  int long_literals = 0;
  for (VectorIsa isa : Levels()) {
    for (int round = 0; round < 600; ++round) {
      const std::vector<Bytes> pools = Pools();
      const Bytes& pool = pools[rng() % pools.size()];
      // A few distinct sets, reused along the literal.
      std::vector<TSetOfChar> distinct;
      const std::size_t kinds = 1 + rng() % ClassRun::kMaxSets;
      while (distinct.size() < kinds) {
        TSetOfChar s;
        switch (rng() % 3) {
          case 0:
            s = RandomSet(rng, pool);
            break;
          case 1: {  // a range
            const std::uint8_t lo = pool[rng() % pool.size()];
            const auto hi = static_cast<std::uint8_t>(
                std::min<unsigned>(255U, lo + static_cast<unsigned>(rng() % 40U)));
            for (unsigned b = lo; b <= hi; ++b) s.Include(static_cast<std::uint8_t>(b));
            break;
          }
          default:  // most of the pool
            for (const std::uint8_t b : pool)
              if (rng() % 4 != 0) s.Include(b);
            if (s.IsEmpty()) s.Include(pool[0]);
        }
        distinct.push_back(s);
      }
      const std::size_t m = round % 7 == 0 ? 40 + rng() % 25 : 1 + rng() % 12;
      long_literals += m >= 40 ? 1 : 0;
      Lit lit;
      for (std::size_t i = 0; i < m; ++i) lit.push_back(distinct[rng() % distinct.size()]);
      const Bytes text = RandomText(rng, rng() % 300, pool);
      const ClassRun finder(lit, isa);
      const std::uint8_t* p = text.data();
      for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}}) {
        const std::uint8_t* end = p + (text.size() > cut ? text.size() - cut : 0);
        const std::vector<std::size_t> want = NaiveAll(lit, p, end);
        found += want.size();
        ASSERT_EQ(AllOf([&](const std::uint8_t* q) { return finder.Find(q, end); }, p, end), want)
            << "round " << round << ", cut " << cut;
      }
    }
  }
  EXPECT_GT(found, 3000U);
  EXPECT_GT(long_literals, 100);
}

TEST(Literals, ClassRunRefusesWhatItCannotSearch) {
  const TSetOfChar digit = SetOf({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  EXPECT_THROW(ClassRun(Lit{}), std::invalid_argument);
  EXPECT_THROW(ClassRun(Lit(65, digit)), std::invalid_argument);
  EXPECT_THROW(ClassRun(Lit{digit, TSetOfChar()}), std::invalid_argument);
  Lit nine;
  for (int i = 0; i < 9; ++i) nine.push_back(SetOf({'a' + i}));
  EXPECT_THROW(ClassRun{nine}, std::invalid_argument);
  EXPECT_FALSE(ClassRun::Suits(Lit{digit}));  // a single set is no literal here
  EXPECT_FALSE(ClassRun::Suits(Lit(65, digit)));
  EXPECT_FALSE(ClassRun::Suits(Lit(10, digit), VectorIsa::kSse2));
  if (BestVectorIsa() >= VectorIsa::kAvx2) {
    EXPECT_TRUE(ClassRun::Suits(Lit(10, digit)));
    // Every position costs: 64 of them are past what keeps memory speed.
    EXPECT_FALSE(ClassRun::Suits(Lit(64, digit)));
  }
}

// Long literals: the periodic worst case (n − 1 «x» then «y» in N «x» then
// «y»), a 1 000-byte literal planted in prose-like bytes, and an overlap
// of a periodic literal with itself.
// The critical factorisation one comparison at a time, as the method is
// usually written, for the set-up's faster scan to agree with.
std::pair<std::size_t, std::size_t> TextbookMaximalSuffix(const std::string& x, bool reverse) {
  std::size_t ms = static_cast<std::size_t>(-1);
  std::size_t j = 0;
  std::size_t k = 1;
  std::size_t p = 1;
  while (j + k < x.size()) {
    const auto a = static_cast<unsigned char>(x[j + k]);
    const auto b = static_cast<unsigned char>(x[ms + k]);
    if (reverse ? a > b : a < b) {
      j += k;
      k = 1;
      p = j - ms;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      ms = j;
      j = ms + 1;
      k = p = 1;
    }
  }
  return {ms + 1, p};
}

TEST(Literals, TwoWayFactorisationIsTheTextbookOne) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4000; ++round) {
    // Words over two or three letters, often a repeated block with a tail,
    // of up to a few hundred bytes: long equal runs of the scan.
    const std::string letters = round % 2 == 0 ? "ab" : "abc";
    std::string block(1 + rng() % 9, 'a');
    for (char& c : block) c = letters[rng() % letters.size()];
    std::string word;
    const std::size_t copies = 1 + rng() % 40;
    for (std::size_t i = 0; i < copies; ++i) word += block;
    for (std::size_t tail = rng() % 4; tail > 0; --tail) word += letters[rng() % letters.size()];
    const auto forward = TextbookMaximalSuffix(word, false);
    const auto backward = TextbookMaximalSuffix(word, true);
    const auto critical = forward.first >= backward.first ? forward : backward;
    const bool periodic =
        word.compare(0, critical.first, word, critical.second, critical.first) == 0;
    const TwoWay finder(LiteralOf(word));
    SCOPED_TRACE(word);
    ASSERT_EQ(finder.Critical(), critical.first);
    ASSERT_EQ(finder.Periodic(), periodic);
    ASSERT_EQ(finder.Shift(), periodic
                                  ? critical.second
                                  : std::max(critical.first, word.size() - critical.first) + 1);
  }
}

TEST(Literals, TwoWayOnLongLiterals) {
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{1000}, std::size_t{100000}}) {
    const std::string word = std::string(n - 1, 'x') + "y";
    const std::string text = std::string(3 * n, 'x') + "y";
    const TwoWay finder(LiteralOf(word));
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(finder.Find(p, p + text.size()), p + 2 * n + 1);
    // Folded: the text in capitals.
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const TwoWay folded(LiteralOf(word, true));
    const auto* u = reinterpret_cast<const std::uint8_t*>(upper.data());
    EXPECT_EQ(folded.Find(u, u + upper.size()), u + 2 * n + 1);
  }
  std::mt19937 rng(6);
  std::string prose(200000, ' ');
  for (char& c : prose) c = "etaoin shrdlu"[rng() % 13];
  const std::string word = prose.substr(150000, 1000);
  const TwoWay finder(LiteralOf(word));
  const auto* p = reinterpret_cast<const std::uint8_t*>(prose.data());
  const std::size_t want = prose.find(word);
  EXPECT_EQ(finder.Find(p, p + prose.size()), p + want);
  // The same literal as a program's items, by set indices, ignoring case.
  const Program prog = FlattenPattern(word, false);
  const std::vector<Literal> lits = ExtractLiterals(prog);
  ASSERT_EQ(lits.size(), 1U);
  ASSERT_TRUE(TwoWay::Foldable(lits[0].set_ids, prog.sets));
  const TwoWay by_ids(lits[0].set_ids, prog.sets);
  std::string upper = prose;
  std::transform(upper.begin() + 140000, upper.end(), upper.begin() + 140000, ::toupper);
  const auto* u = reinterpret_cast<const std::uint8_t*>(upper.data());
  EXPECT_EQ(by_ids.Find(u, u + upper.size()), u + want);
  EXPECT_THROW(TwoWay(std::vector<std::uint32_t>{0, 1000}, prog.sets), std::invalid_argument);
  // And straight from the program's items, with no copy of the indices.
  ASSERT_TRUE(TwoWay::Foldable(prog));
  const TwoWay by_items(prog);
  EXPECT_EQ(by_items.Find(u, u + upper.size()), u + want);
  EXPECT_EQ(by_items.Critical(), by_ids.Critical());
  EXPECT_EQ(by_items.Shift(), by_ids.Shift());
  EXPECT_FALSE(TwoWay::Foldable(FlattenPattern("a[ab]", true)));
  const std::string abab = "abababab";
  const TwoWay periodic(LiteralOf("ababab"));
  EXPECT_TRUE(periodic.Periodic());
  EXPECT_EQ(periodic.Shift(), 2U);
  const auto* q = reinterpret_cast<const std::uint8_t*>(abab.data());
  EXPECT_EQ(AllOf([&](const std::uint8_t* from) { return periodic.Find(from, q + abab.size()); }, q,
                  q + abab.size()),
            (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace rx::engine
