// The two ways a match's end is found without an automaton: the backward
// literal search for the last T (ReverseFinder, against a naive search at
// every vector level this processor runs, on texts full of T, with T
// overlapping itself and at both ends), and the walk over the items of a
// chain whose stars have no choice (RunExtent, against the step-by-step
// matcher's successful path, on whole texts and on texts cut short).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/ReverseFinder.h"
#include "RegularExpression/engine/RunExtent.h"

namespace rx::engine {
namespace {

using Lit = std::vector<TSetOfChar>;

TSetOfChar SetOf(const std::string& bytes) {
  TSetOfChar s;
  for (const char c : bytes) s.Include(static_cast<unsigned char>(c));
  return s;
}

TSetOfChar Range(unsigned char low, unsigned char high) {
  TSetOfChar s;
  for (int c = low; c <= high; ++c) s.Include(static_cast<unsigned char>(c));
  return s;
}

const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::int64_t NaiveLast(const Lit& lit, const std::string& text) {
  for (std::size_t q = text.size() + 1; q-- > 0;) {
    if (q + lit.size() > text.size()) continue;
    bool all = true;
    for (std::size_t i = 0; i < lit.size() && all; ++i)
      all = lit[i].Contains(static_cast<unsigned char>(text[q + i]));
    if (all) return static_cast<std::int64_t>(q);
  }
  return -1;
}

std::vector<VectorIsa> Levels() {
  std::vector<VectorIsa> out = {VectorIsa::kScalar};
  if (BestVectorIsa() >= VectorIsa::kSse2) out.push_back(VectorIsa::kSse2);
  if (BestVectorIsa() >= VectorIsa::kAvx2) out.push_back(VectorIsa::kAvx2);
  return out;
}

// A set of every shape the finder tests differently: one byte, a letter in
// both cases, two or three bytes, a range, and an irregular set.
TSetOfChar RandomSet(std::mt19937& rng) {
  const std::string alphabet = "abAB:09x";
  const auto pick = [&] { return alphabet[rng() % alphabet.size()]; };
  switch (rng() % 6) {
    case 0:
      return SetOf(std::string(1, pick()));
    case 1:
      return SetOf(rng() % 2 != 0 ? "aA" : "bB");
    case 2:
      return SetOf(std::string{pick(), pick()});
    case 3:
      return SetOf(std::string{pick(), pick(), pick()});
    case 4:
      return rng() % 2 != 0 ? Range('0', '9') : Range('a', 'b');
    default:
      return SetOf("ab:0x");
  }
}

TEST(ReverseFinder, FindsTheLastOccurrenceLikeANaiveSearch) {
  std::mt19937 rng(5);
  const std::string alphabet = "abAB:09x";
  for (int round = 0; round < 400; ++round) {
    Lit lit(1 + rng() % 5);
    for (TSetOfChar& s : lit) s = RandomSet(rng);
    // Short texts (below a vector), and long ones where the last T may be
    // far from the end or missing.
    const std::size_t size = round % 3 == 0 ? rng() % 40 : rng() % 700;
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
      text += rng() % 4 == 0 ? alphabet[rng() % alphabet.size()] : 'x';
    for (const VectorIsa isa : Levels()) {
      const ReverseFinder finder(lit, isa);
      ASSERT_EQ(finder.Last(Bytes(text), text.size()), NaiveLast(lit, text))
          << "round " << round << " level " << static_cast<int>(isa) << " text «" << text << "»";
    }
  }
}

TEST(ReverseFinder, EdgesOfTheText) {
  struct Case {
    Lit lit;
    std::string text;
  };
  const std::string far(1000, 'y');
  const Case cases[] = {
      {{SetOf("a"), SetOf("a")}, "aaaa"},                       // T overlaps itself
      {{SetOf("a"), SetOf("b"), SetOf("a")}, "abababa" + far},  // overlapping, far from the end
      {{SetOf("e"), SetOf("n"), SetOf("d")}, far + "end"},      // at the very end
      {{SetOf("e"), SetOf("n"), SetOf("d")}, "end" + far},      // at the very start
      {{SetOf("e"), SetOf("n"), SetOf("d")}, far + "en"},       // cut short at the end
      {{SetOf("e"), SetOf("n"), SetOf("d")}, "nd" + far},       // cut short at the start
      {{SetOf("eE"), SetOf("nN"), SetOf("dD")}, "enD" + far + "ENd" + far},  // ignoring case
      {{Range('0', '9'), SetOf(":")}, far + "7:" + far},
      {{SetOf("abcdefghijklmnopq")}, far + "q" + far},  // no vector test
      {{TSetOfChar(), SetOf("a")}, "aaaa"},             // an empty set: nothing matches
      {{SetOf("y")}, far},
  };
  for (const Case& c : cases) {
    for (const VectorIsa isa : Levels()) {
      const ReverseFinder finder(c.lit, isa);
      // Every end of the text, so that T sits at every place of a vector.
      for (std::size_t cut = 0; cut <= c.text.size(); cut += cut < 70 ? 1 : 97) {
        const std::string text = c.text.substr(0, cut);
        ASSERT_EQ(finder.Last(Bytes(text), text.size()), NaiveLast(c.lit, text))
            << "«" << text << "» level " << static_cast<int>(isa);
      }
    }
  }
}

// --- RunExtent -------------------------------------------------------------

Program FlattenPattern(const std::string& pattern) {
  TTokenList list;
  list.Build(classlib::AnsiString(pattern), TMetaCharacters(), true);
  return Flatten(list);
}

TEST(RunExtent, TakesOnlyChainsWhoseStarsHaveNoChoice) {
  for (const char* p :
       {"[0-9]+:[0-9]+", "[a-z]+=[0-9]+", "[A-Z][a-z]+ [a-z]+", "a*b*c", "ab*", "a"})
    EXPECT_TRUE(RunExtent::Of(FlattenPattern(p)).has_value()) << p;
  for (const char* p : {"a*ab", "[ab]*b", "a*b*a", ".*x", "a.*b", "[a-z]*[0-9]*[a-c]", "x*x"})
    EXPECT_FALSE(RunExtent::Of(FlattenPattern(p)).has_value()) << p;
}

TEST(RunExtent, MeasuresLikeTheStepByStepMatcher) {
  std::mt19937 rng(9);
  const std::vector<std::string> pieces = {"a",  "b",      ":",      "[0-9]", "[a-z]", "a+",
                                           "b*", "[0-9]+", "[a-z]*", ":*",    "[~a]",  "[~0-9]*"};
  const std::string alphabet = "ab:0z";
  int measured = 0;
  for (int round = 0; round < 600; ++round) {
    std::string pattern;
    for (std::size_t k = 1 + rng() % 4; k > 0; --k) pattern += pieces[rng() % pieces.size()];
    TTokenList list;
    list.Build(classlib::AnsiString(pattern), TMetaCharacters(), true);
    const Program prog = Flatten(list);
    if (!prog.chain || prog.end_anchored) continue;
    if (!RunExtent::Of(prog)) continue;
    std::string text;
    // Runs longer than the bytes looked up one by one, now and then.
    for (std::size_t n = rng() % 30; n > 0; --n)
      text += rng() % 8 == 0 ? std::string(40 + rng() % 60, alphabet[rng() % alphabet.size()])
                             : std::string(1, alphabet[rng() % alphabet.size()]);
    TStringSource source{classlib::AnsiString(text)};
    TTokenMatcher matcher(source, /*remember_failures=*/false);
    for (std::int64_t p = 1; p <= static_cast<std::int64_t>(text.size()); ++p) {
      matcher.ForgetFailures();
      if (!matcher.MatchTokenList(list, p)) continue;
      const std::int64_t length = matcher.LastEnd() - p;
      const std::uint8_t* at = Bytes(text) + (p - 1);
      const auto rest = static_cast<std::size_t>(static_cast<std::int64_t>(text.size()) - p + 1);
      const std::size_t cut = rng() % (rest + 1);
      // Every vector level of the test of the first 32 bytes.
      for (const VectorIsa isa : Levels()) {
        const std::optional<RunExtent> runs = RunExtent::Of(prog, isa);
        std::string label = "«";
        label.append(pattern).append("» on «").append(text).append("» at ");
        label.append(std::to_string(p)).append(" level ");
        label.append(std::to_string(static_cast<int>(isa)));
        ASSERT_EQ(runs->Length(at, rest, true), length) << label;
        ++measured;
        // Cut short with more to come: the length when the match ends
        // before the cut, "cannot tell" when it goes on past it, either at
        // the cut (a last class item knows it ends there, a star does not).
        const std::int64_t got = runs->Length(at, cut, false);
        const auto c = static_cast<std::int64_t>(cut);
        if (length < c) {
          ASSERT_EQ(got, length) << label << " cut at " << cut;
        } else if (length > c) {
          ASSERT_EQ(got, -1) << label << " cut at " << cut;
        } else {
          ASSERT_TRUE(got == -1 || got == length) << label << " cut at " << cut;
        }
      }
    }
  }
  EXPECT_GT(measured, 1000);
}

}  // namespace
}  // namespace rx::engine
