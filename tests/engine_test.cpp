// The search engine on what the short generated cases do not reach: long
// texts (skip loops, acceleration that switches itself off, the «.*» head
// searched from both ends, pieces and blocks), the pathological pattern,
// long programs, streams (position afterwards, refusal within one block,
// read errors), the byte searches of the skip loops, and a search started
// from inside a progress handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/ClassRun.h"
#include "RegularExpression/engine/Dfa.h"
#include "RegularExpression/engine/Finders.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "RegularExpression/engine/ShuffleScan.h"
#include "RegularExpression/engine/TwoWay.h"
#include "RegularExpression/engine/Verifier.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;

// Builds `pattern` (default metacharacters) into a token list.
std::unique_ptr<TTokenList> Compile(const std::string& pattern, bool case_sensitive = true) {
  auto list = std::make_unique<TTokenList>();
  const TMetaCharacters meta;
  list->Build(AnsiString(pattern), meta, case_sensitive);
  return list;
}

// Counts the starts reported and can refuse one.
class Observer final : public engine::StartObserver {
 public:
  explicit Observer(std::int64_t refuse_at = 0) : refuse_at_(refuse_at) {}
  bool StartsFailed(std::int64_t first, std::int64_t last) override {
    EXPECT_EQ(first, next);
    next = last + 1;
    batches.push_back(last - first + 1);
    return !(refuse_at_ >= first && refuse_at_ <= last);
  }
  std::int64_t next = 1;
  std::vector<std::int64_t> batches;

 private:
  std::int64_t refuse_at_;
};

std::string RandomText(std::mt19937& rng, std::size_t size, const std::string& alphabet) {
  std::string out(size, ' ');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& c : out) c = alphabet[pick(rng)];
  return out;
}

// Long texts: the default plan against the NFA simulation alone, over
// strings, streams and with an observer.
TEST(Engine, LongTextsAgreeWithTheNfaSimulation) {
  const char* patterns[] = {"abc", "[ab]*c", ".*c", ".*ab*c", "a*a*a*b", "ca*$", "^[ab]*c", "b.a",
                            "[~a]c", ".*[bc]a*$", "aaaaac", "ab*ab*c", "x", ".*x", "[a-c]+x",
                            "c.*a.*b.*c", "a+b+c+$", ".*", ".*aac", ".*b[ab]c",
                            ".*aaaaaaaaaaaaaaaaaac",
                            // several stars: pieces found backwards one by one
                            "ab.*ba.*ca", "ca.*ab.*b", "a.*c.*ab.*c", "b.*a[ab]+c.*ba"};
  std::mt19937 rng(5);
  const engine::SearchPlan::Tuning nfa_only{0, true, 16 << 10};
  for (const char* pattern : patterns) {
    const auto list = Compile(pattern);
    const engine::SearchPlan plan(*list);
    const engine::SearchPlan nfa(*list, nfa_only);
    for (std::size_t size : {std::size_t{70000}, std::size_t{150000}}) {
      std::string text = RandomText(rng, size, "aaaaaaab");
      // A rare byte near one end or the other, or none.
      const int where = static_cast<int>(rng() % 3);
      if (where == 0) text[size / 50] = 'c';
      if (where == 1) text[size - size / 50] = 'c';
      const std::int64_t expected = nfa.Search(text, nullptr).position;
      SCOPED_TRACE(std::string("pattern «") + pattern + "», text of " + std::to_string(size));
      EXPECT_EQ(plan.Search(text, nullptr).position, expected);
      Observer observer;
      EXPECT_EQ(plan.Search(text, &observer).position, expected);
      EXPECT_EQ(observer.next, expected != 0 ? expected : static_cast<std::int64_t>(size) + 1);
      classlib::TStringStream stream(text);
      EXPECT_EQ(plan.SearchStream(stream, stream.GetSize(), 4096, nullptr).position, expected);
    }
  }
}

// Plants `planted` in two texts of three (anywhere, or at the very end),
// then checks the plan against the automaton-free one on the text in
// memory, with an observer, and on streams read in blocks of each size.
// Returns whether the text matches.
bool CheckPlanted(const engine::SearchPlan& plan, const engine::SearchPlan& nfa, std::string text,
                  const std::string& planted, int trial, std::mt19937& rng,
                  std::initializer_list<std::size_t> blocks) {
  if (trial % 3 != 0) {
    const std::size_t at =
        trial % 3 == 1 ? rng() % (text.size() - planted.size()) : text.size() - planted.size();
    text.replace(at, planted.size(), planted);
  }
  const std::int64_t expected = nfa.Search(text, nullptr).position;
  EXPECT_EQ(plan.Search(text, nullptr).position, expected);
  Observer observer;
  EXPECT_EQ(plan.Search(text, &observer).position, expected);
  for (const std::size_t block : blocks) {
    classlib::TStringStream stream(text);
    EXPECT_EQ(plan.SearchStream(stream, stream.GetSize(), block, nullptr).position, expected);
  }
  return expected != 0;
}

// Patterns whose start finder also skips by a rare class after a star (the
// digits of «[A-Z][a-z]+[0-9][0-9]+»), checked against the classes around
// it, on texts where that class is rare, near misses abound and matches
// fall at block boundaries.
TEST(Engine, SkipsByAnInnerClassLoseNoMatch) {
  struct Case {
    const char* pattern;
    const char* planted;  // a match, planted in some texts
  } cases[] = {{"[A-Z][a-z]+[0-9][0-9]+", "Abc99"},
               {"[a-z]*x[0-9]", "abx9"},
               {"A[a-z ]*9", "Aa b9"},
               {"[A-Z]a*b*9$", "Bab9"},
               {"B[a-z]*[0-9]", "Bxx9"},
               {"[A-Za-z]+ *9", "Ab  9"},
               // The rare «9» checked against the classes before it.
               {"[a-z]+ab9", "xab9"},
               {"[A-Z]b*ca9x", "Abbca9x"},
               {"[a-z ]*ba9$", " cba9"}};
  std::mt19937 rng(11);
  const engine::SearchPlan::Tuning nfa_only{0, true, 16 << 10};
  for (const Case& c : cases) {
    const auto list = Compile(c.pattern);
    const engine::SearchPlan plan(*list);
    const engine::SearchPlan nfa(*list, nfa_only);
    int matched = 0;
    for (int trial = 0; trial < 60; ++trial) {
      std::string text = RandomText(rng, 3000 + rng() % 3000, "AaBbxx    abcabc..");
      // A few stray digits, and a planted match now and then (at the very
      // end for the end-anchored pattern).
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) text[rng() % text.size()] = '9';
      SCOPED_TRACE(std::string("pattern «") + c.pattern + "», trial " + std::to_string(trial));
      matched += CheckPlanted(plan, nfa, text, c.planted, trial, rng, {7, 64, 1000}) ? 1 : 0;
    }
    EXPECT_GE(matched, 15) << c.pattern << ": too few texts match to tell anything";
  }
}

// Inner literals of common letters after a star («[a-z]+tion»), searched
// as one literal by three or four offsets at once: texts of the literal's
// own letters, dense in near misses, with matches planted anywhere, at the
// very end (the followers of a last inner byte past the end of a stream
// block) and ignoring case, against the automaton without finders.
TEST(Engine, CommonLetterInnerLiteralsLoseNoMatch) {
  struct Case {
    const char* pattern;
    bool case_sensitive;
    const char* planted;
    const char* alphabet;
  } cases[] = {{"[a-z]+tion", true, "xtion", "tionnoit   ."},
               {"[a-z]+ness", true, "xness", "nesssen s "},
               {"[A-Z][a-z]+ings", true, "Kxings", "ingsIGS  "},
               {"[a-z]+ings", false, "KiNGS", "iInNgGsS  "},
               {"[a-z ]*al+y", true, "really", "ally ayll y"},
               {"[a-z]+ion$", true, "lion", "ionnoi  "}};
  std::mt19937 rng(23);
  const engine::SearchPlan::Tuning nfa_only{0, true, 16 << 10};
  for (const Case& c : cases) {
    const auto list = Compile(c.pattern, c.case_sensitive);
    const engine::SearchPlan plan(*list);
    const engine::SearchPlan nfa(*list, nfa_only);
    int matched = 0;
    for (int trial = 0; trial < 60; ++trial) {
      const std::string text = RandomText(rng, 2000 + rng() % 3000, c.alphabet);
      SCOPED_TRACE(std::string("pattern «") + c.pattern + "», trial " + std::to_string(trial));
      matched += CheckPlanted(plan, nfa, text, c.planted, trial, rng, {5, 64, 1000}) ? 1 : 0;
    }
    EXPECT_GE(matched, 15) << c.pattern << ": too few texts match to tell anything";
  }
}

// Texts dense in near misses, where the first-end scan crosses long
// stretches by byte shuffles (ShuffleScan.h): the match falls at every
// byte of a 16-byte block, after a stretch where the initial state jumps
// far and one where it loses its mark, with a cache kept between searches;
// streams find the start in the bytes kept since the last quiet position,
// or hand over to the scan with starts when a thread outlives them.  The
// automata run by one shuffle a byte (up to 16 states), by two (17 to 32,
// up to the last one that fits) and by the table loop (33).
enum class ShuffleLoop { kOne, kTwo, kNone };

struct ShuffleCase {
  const char* pattern;
  const char* planted;
  ShuffleLoop loop;
};

constexpr ShuffleCase kShuffleCases[] = {
    {R"([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)", "10.0.0.1", ShuffleLoop::kOne},
    {"[0-9][0-9]*-[0-9]+q", "12-3q", ShuffleLoop::kOne},
    {"a[0-9]*b[0-9]+c", "a1b23c", ShuffleLoop::kOne},
    {"[0-9]+a[0-9]+b[0-9]+c[0-9]+d[0-9]+e[0-9]+f[0-9]+g[0-9]+h", "1a2b3c4d5e6f7g8h",
     ShuffleLoop::kTwo},
    {"[0-9]+a[0-9]+b[0-9]+c[0-9]+d[0-9]+e[0-9]+f[0-9]+g[0-9]+h[0-9]+i", "1a2b3c4d5e6f7g8h9i",
     ShuffleLoop::kTwo},
    {R"([0-9]+\.[0-9]+s ver=[0-9]+\.[0-9]+\.[0-9]+ client)", "1.5s ver=2.3.4 client",
     ShuffleLoop::kTwo},
    {"[0-9]+a[0-9]+b[0-9]+c[0-9]+d[0-9]+e[0-9]+f[0-9]+g[0-9]+h[0-9]+i[0-9]+j[0-9]+k[0-9]+l[0-9]+m"
     "[0-9]+n[0-9]+op",
     "1a2b3c4d5e6f7g8h9i1j2k3l4m5n6op", ShuffleLoop::kTwo},
    {"[0-9]+a[0-9]+b[0-9]+c[0-9]+d[0-9]+e[0-9]+f[0-9]+g[0-9]+h[0-9]+i[0-9]+j[0-9]+k[0-9]+l[0-9]+m"
     "[0-9]+n[0-9]+o[0-9]+p",
     "1a2b3c4d5e6f7g8h9i1j2k3l4m5n6o7p", ShuffleLoop::kNone}};

constexpr const char* kShuffleMisses[] = {"12.3.4 ",
                                          "5.6 ",
                                          "7-8 ",
                                          "9-q ",
                                          "a1b2 ",
                                          "1a2b3c4d5e6f7g8h9i1j2k3l4m5n6o ",
                                          "1a2b3c4d5e6f7g ",
                                          "0.0.0 ",
                                          "1.5s ver=2.3.4 ",
                                          "0.25s "};

TEST(Engine, ShuffleScanLosesNoMatchInDenseTexts) {
  std::mt19937 rng(17);
  const engine::SearchPlan::Tuning nfa_only{0, true, 16 << 10};
  for (const ShuffleCase& c : kShuffleCases) {
    const auto list = Compile(c.pattern);
    {
      const engine::Program prog = engine::Flatten(*list);
      engine::Dfa dfa(prog, engine::Dfa::Mode::kFirstEnd, std::size_t{1} << 20, nullptr);
      const auto table = engine::ShuffleTable::Make(dfa);
      ASSERT_EQ(table != nullptr, c.loop != ShuffleLoop::kNone) << c.pattern;
      if (table) {
        EXPECT_EQ(table->StateCount() > engine::ShuffleTable::kOneShuffle,
                  c.loop == ShuffleLoop::kTwo)
            << c.pattern << ": " << table->StateCount() << " states";
      }
    }
    const engine::SearchPlan plan(*list);
    const engine::SearchPlan nfa(*list, nfa_only);
    engine::SearchCache cache;
    for (int trial = 0; trial < 48; ++trial) {
      // Letters without digits first (long jumps) in half the trials,
      // then near misses, a match at a moving offset, near misses.
      std::string text = trial % 2 == 0 ? RandomText(rng, 3000, "xyz uvw") : "";
      while (text.size() < 9000) text += kShuffleMisses[rng() % std::size(kShuffleMisses)];
      const std::size_t at = 5000 + static_cast<std::size_t>(trial) % 40;
      if (trial % 8 != 7) text.replace(at, std::strlen(c.planted), c.planted);
      // A run of digits longer than a stream carries over, in front of the
      // match: the live thread outgrows the bytes kept.
      if (trial % 8 == 5) text.replace(at - 4500, 4490, std::string(4490, '7'));
      const std::int64_t expected = nfa.Search(text, nullptr).position;
      SCOPED_TRACE(std::string("pattern «") + c.pattern + "», trial " + std::to_string(trial));
      EXPECT_EQ(plan.Search(text, cache, nullptr).position, expected);
      // Streams, and a string with an observer: the first-end scan window
      // by window; the observer hears of every start before the match.
      Observer in_memory;
      EXPECT_EQ(plan.Search(text, cache, &in_memory).position, expected);
      EXPECT_EQ(in_memory.next,
                expected != 0 ? expected : static_cast<std::int64_t>(text.size()) + 1);
      for (std::size_t block : {std::size_t{7}, std::size_t{1000}, std::size_t{1} << 16}) {
        classlib::TStringStream stream(text);
        EXPECT_EQ(plan.SearchStream(stream, stream.GetSize(), block, cache, nullptr).position,
                  expected);
        classlib::TStringStream observed(text);
        Observer observer;
        EXPECT_EQ(plan.SearchStream(observed, observed.GetSize(), block, cache, &observer).position,
                  expected);
        EXPECT_EQ(observer.next,
                  expected != 0 ? expected : static_cast<std::int64_t>(text.size()) + 1);
      }
      if (trial % 8 != 7) {
        EXPECT_NE(expected, 0);
      }
    }
  }
}

// The shuffle loops themselves, each on every instruction set the
// processor runs, with and without states marked for jumps, against the automaton stepped
// byte by byte: a run ends
// in the state the bytes lead to, stops at the first block that meets a
// special state (never one later, never one earlier), and reports the last
// block end in the initial state.
TEST(Engine, ShuffleLoopsStepLikeTheAutomaton) {
  std::mt19937 rng(23);
  for (const ShuffleCase& c : kShuffleCases) {
    if (c.loop == ShuffleLoop::kNone) continue;
    const auto list = Compile(c.pattern);
    const engine::Program prog = engine::Flatten(*list);
    for (const auto& [isa, plain] :
         {std::pair{engine::VectorIsa::kSse2, false}, std::pair{engine::VectorIsa::kSse2, true},
          std::pair{engine::VectorIsa::kAvx2, false}, std::pair{engine::VectorIsa::kAvx2, true}}) {
      if (engine::ResolveVectorIsa(isa) != isa) continue;
      engine::Dfa dfa(prog, engine::Dfa::Mode::kFirstEnd, std::size_t{1} << 20, nullptr);
      // Where `plain`, every state loses its jump mark, as on a text where
      // jumps stay short, and the loop crosses the misses; else the block
      // that passes through a marked state, even one it leaves again, is
      // given back.
      std::vector<std::int32_t> reach{dfa.Start()};
      for (std::size_t i = 0; plain && i < reach.size(); ++i) {
        if ((dfa.Flags(reach[i]) & engine::Dfa::kAccel) != 0) {
          bool dropped = false;
          for (int k = 0; k < 64 && !dropped; ++k) dropped = dfa.CountJump(reach[i], 0);
          ASSERT_TRUE(dropped);
        }
        if ((dfa.Flags(reach[i]) & engine::Dfa::kAccept) != 0) continue;
        for (int cls = 0; cls < dfa.ClassCount(); ++cls) {
          const std::int32_t t = dfa.Next(reach[i], cls);
          if (std::find(reach.begin(), reach.end(), t) == reach.end()) reach.push_back(t);
        }
      }
      const auto table = engine::ShuffleTable::Make(dfa, isa);
      ASSERT_NE(table, nullptr) << c.pattern;
      const auto special = [&dfa](std::int32_t id) {
        return (dfa.Flags(id) &
                (engine::Dfa::kAccept | engine::Dfa::kDead | engine::Dfa::kAccel)) != 0;
      };
      for (int trial = 0; trial < 8; ++trial) {
        std::string text;
        while (text.size() < 4000) text += kShuffleMisses[rng() % std::size(kShuffleMisses)];
        // A planted match at a moving offset, then more text.
        text.insert(1000 + static_cast<std::size_t>(trial) * 5, c.planted);
        const auto* const begin = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto* const end = begin + text.size();
        SCOPED_TRACE(std::string("pattern «") + c.pattern + "», trial " + std::to_string(trial) +
                     ", level " + std::to_string(static_cast<int>(isa)) +
                     (plain ? ", no marks" : ", marks"));
        const std::uint8_t* p = begin;
        std::int32_t s = dfa.Start();
        int runs = 0;
        while (end - p >= 16) {
          // The expected stop: block by block by the automaton.
          std::int32_t want = s;
          const std::uint8_t* stop = p;
          const std::uint8_t* want_quiet = nullptr;
          while (end - stop >= 16) {
            std::int32_t t = want;
            bool met = false;
            for (int i = 0; i < 16; ++i) {
              t = dfa.Next(t, dfa.Classes()[stop[i]]);
              met = met || special(t);
            }
            if (met) break;
            want = t;
            stop += 16;
            if (want == dfa.Start()) want_quiet = stop;
          }
          std::int32_t got = s;
          const std::uint8_t* quiet = nullptr;
          const std::uint8_t* const at = table->Run(got, p, end, quiet);
          ASSERT_EQ(at - begin, stop - begin);
          ASSERT_EQ(got, want);
          ASSERT_EQ(quiet, want_quiet);
          runs += at > p ? 1 : 0;
          // One byte past the stop by the automaton; an accepting state
          // starts over.
          s = dfa.Next(want, dfa.Classes()[*stop]);
          if ((dfa.Flags(s) & engine::Dfa::kAccept) != 0) s = dfa.Start();
          p = stop + 1;
        }
        if (plain) {
          EXPECT_GT(runs, 0) << "the loop never crossed a block";
        }
      }
    }
  }
}

TEST(Engine, PathologicalPatternFinishesWithTheRightAnswer) {
  TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  re.SetRegularExpression("a*a*a*a*a*a*b");
  const std::string as(200 * 1024, 'a');
  EXPECT_EQ(re.SearchString(AnsiString(as)), 0);
  EXPECT_EQ(re.SearchString(AnsiString(as + "b")), 1);
  EXPECT_EQ(re.SearchString(AnsiString("c" + as + "b")), 2);
  classlib::TStringStream stream(as);
  re.SetStreamBlockSize(4096);
  EXPECT_EQ(re.SearchStream(stream), 0);
  // The NFA simulation alone is linear too.
  const auto list = Compile("a*a*a*a*a*a*b");
  const engine::SearchPlan nfa(*list, {0, true, 16 << 10});
  EXPECT_EQ(nfa.Search(as, nullptr).position, 0);
  EXPECT_EQ(nfa.Search(as + "b", nullptr).position, 1);
  // With a handler: one Step report per start position.
  std::int64_t steps = 0;
  re.SetOnProgress(TRegExprProgressEvent::Function(
      [&steps](classlib::TObject*, TRegExprStage stage, std::uint8_t) {
        steps += stage == resSearchExpressionStep ? 1 : 0;
        return true;
      }));
  EXPECT_EQ(re.SearchString(AnsiString(as)), 0);
  EXPECT_EQ(steps, static_cast<std::int64_t>(as.size()));
}

// Programs longer than the one-by-one threshold, where the verifier either
// decides or gives up and hands over to the forward scan.
TEST(Engine, LongProgramsAgreeWithTheNfaSimulation) {
  std::string literal;
  for (int i = 0; i < 600; ++i) literal += "ab";  // 1200 items
  std::string starred;
  for (int i = 0; i < 550; ++i) starred += "a*b";  // 1100 items
  const std::string half = literal.substr(0, literal.size() / 2);
  struct Case {
    std::string pattern, text;
  } cases[] = {
      {literal, "xx" + literal + "yy"},
      {literal, "x" + half + "x" + literal},
      {literal, half + half + half},  // long partial matches, no match
      {literal + "$", literal + literal},
      {"^" + literal, literal},
      {starred, std::string(500, 'b') + starred},
      {starred, std::string(1500, 'a')},
      {"c" + literal, "c" + half + half + "c" + literal},
  };
  for (const Case& c : cases) {
    const auto list = Compile(c.pattern);
    const engine::SearchPlan plan(*list);
    const engine::SearchPlan nfa(*list, {0, true, 16 << 10});
    const std::int64_t expected = nfa.Search(c.text, nullptr).position;
    SCOPED_TRACE("pattern of " + std::to_string(c.pattern.size()) + " on " +
                 std::to_string(c.text.size()) + " bytes");
    EXPECT_EQ(plan.Search(c.text, nullptr).position, expected);
    // A cache too small for the first-end automaton: the one-by-one checks
    // and the scan with starts answer instead.
    const engine::SearchPlan tight(*list, {4096, true, 16 << 10});
    EXPECT_EQ(tight.Search(c.text, nullptr).position, expected);
    Observer observer;
    EXPECT_EQ(plan.Search(c.text, &observer).position, expected);
    EXPECT_EQ(observer.next,
              expected != 0 ? expected : static_cast<std::int64_t>(c.text.size()) + 1);
  }
  // The first case is found at its place.
  const auto list = Compile(literal);
  EXPECT_EQ(engine::SearchPlan(*list).Search("xx" + literal, nullptr).position, 3);
}

// The first search of a short program with a cache checks the starts its
// finder lets through one by one (EarlyStart), within its first bytes and
// a budget of steps: it decides as the automata do, or knows nothing and
// leaves the text to them; the next search with the cache takes them.
TEST(Engine, EarlyStartsAgreeWithTheNfaSimulation) {
  const char* patterns[] = {"ab",    "[ab]*c",  "a*a*b", "a[ab]+b", "b.a",     "[~a]c",
                            "a+b+c", "ab*ab*c", "x",     "[a-c]+x", "a.b.c",   "a*b*c*d",
                            "ba*",   "c[ab]*",  "aab",   "[bc]+a+", "a[~b]*b", "xa*b"};
  std::mt19937 rng(11);
  const engine::SearchPlan::Tuning nfa_only{0, true, 16 << 10};
  int decided = 0;
  int unknown = 0;
  for (const char* pattern : patterns) {
    const auto list = Compile(pattern);
    const engine::SearchPlan plan(*list);
    const engine::SearchPlan nfa(*list, nfa_only);
    const engine::Program prog = engine::Flatten(*list);
    const engine::StartFinder finder(prog);
    for (int trial = 0; trial < 80; ++trial) {
      const std::size_t size = 1 + rng() % (trial < 40 ? 48 : 3000);
      std::string text = RandomText(rng, size, trial % 2 != 0 ? "aaaaaaab" : "abcx");
      if (trial % 5 == 0) text[rng() % size] = 'd';
      const std::int64_t expected = nfa.Search(text, nullptr).position;
      SCOPED_TRACE(std::string("pattern «") + pattern + "», text «" + text.substr(0, 64) + "»");
      const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
      const auto length = static_cast<std::int64_t>(size);
      // Unbounded, the checks alone decide every text.
      EXPECT_EQ(engine::EarlyStart(prog, finder, data, length, length, ~std::uint64_t{0}),
                expected);
      // Bounded, they decide or say that they do not know.
      const std::int64_t bounded = engine::EarlyStart(prog, finder, data, length, 16, 40);
      (bounded >= 0 ? decided : unknown) += 1;
      EXPECT_TRUE(bounded == expected || bounded == -1) << bounded << " for " << expected;
      // The plan's first search and the next one with the same cache.
      engine::SearchCache cache;
      EXPECT_EQ(plan.Search(text, cache, nullptr).position, expected);
      EXPECT_EQ(plan.Search(text, cache, nullptr).position, expected);
    }
  }
  // Both outcomes of the bounded checks were met.
  EXPECT_GT(decided, 100);
  EXPECT_GT(unknown, 100);
}

// H «.*» T with a fixed H on long texts: the first T after the first H
// raced against the last T backwards from the end, for a literal T (found
// by its finder) and for other T (by the automaton), wherever the two lie.
TEST(Engine, DotStarInsideRacesLoseNoMatch) {
  const char* patterns[] = {"ab.*cd", "ab.*cdc", "a[bx].*dd", "ab.*c[de]+", "ab.*c.d", "xab.*dc"};
  std::mt19937 rng(17);
  const engine::SearchPlan::Tuning nfa_only{0, true, 16 << 10};
  for (const char* pattern : patterns) {
    const auto list = Compile(pattern);
    const engine::SearchPlan plan(*list);
    ASSERT_STREQ(plan.StrategyName(), ".* inside") << pattern;
    const engine::SearchPlan nfa(*list, nfa_only);
    for (int trial = 0; trial < 24; ++trial) {
      std::string text = RandomText(rng, 3000 + rng() % 40000, "aaxxbbe ");
      const std::size_t size = text.size();
      // H somewhere early or not at all, T after it near or far, before
      // it, near the end, or nowhere.
      if (trial % 6 != 5) text.replace(rng() % 300, 3, "xab");
      const std::size_t t = trial % 4 == 0   ? 400 + rng() % 200
                            : trial % 4 == 1 ? 5000 + rng() % (size - 5100)
                            : trial % 4 == 2 ? size - 10 - rng() % 300
                                             : size;
      if (t < size) text.replace(t, 4, trial % 3 == 0 ? "cdcd" : "ddcd");
      if (trial % 5 == 0) text.replace(rng() % 100, 4, "cdcd");
      const std::int64_t expected = nfa.Search(text, nullptr).position;
      SCOPED_TRACE(std::string("pattern «") + pattern + "», trial " + std::to_string(trial));
      engine::SearchCache cache;
      EXPECT_EQ(plan.Search(text, cache, nullptr).position, expected);
      EXPECT_EQ(plan.Search(text, cache, nullptr).position, expected);
      EXPECT_EQ(plan.Search(text, nullptr).position, expected);
    }
  }
}

// A literal of classes goes to the literal road when it is one class, the
// two-way search folds it, the start finder checks it whole, or ClassRun
// expects it dense (its pair rate); the plan judges the last without making
// the ClassRun.
TEST(Engine, DenseClassLiteralsTakeTheLiteralRoad) {
  const char* sets[] = {"a", "e", "[a-z]", "[0-9]", "[aeiou]", "[a-c]", "q", "[ -~]", "[ts]", "."};
  std::mt19937 rng(23);
  int literal = 0;
  int other = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::string pattern;
    const std::size_t n = 2 + rng() % 5;
    for (std::size_t i = 0; i < n; ++i) pattern += sets[rng() % std::size(sets)];
    const auto list = Compile(pattern);
    const engine::Program prog = engine::Flatten(*list);
    std::vector<TSetOfChar> literal_sets;
    for (std::size_t i = 0; i < prog.items.size(); ++i) literal_sets.push_back(prog.SetOf(i));
    const bool dense = engine::ClassRun::Suits(literal_sets) &&
                       engine::ClassRun(literal_sets).PairRate(engine::BuiltInFrequency()) >
                           engine::ClassRun::kDenseRate;
    const bool expected =
        engine::TwoWay::Foldable(prog) || engine::StartFinder(prog).Whole() || dense;
    const std::string strategy = engine::SearchPlan(*list).StrategyName();
    EXPECT_EQ(strategy == "literal", expected) << pattern << ": " << strategy;
    (expected ? literal : other) += 1;
  }
  EXPECT_GT(literal, 40);
  EXPECT_GT(other, 20);  // both roads are reached
}

// H «.*» T with H of classes: the plan takes H's start finder for the
// whole program (GoingOn), which must skip exactly as the program's own.
TEST(Engine, HeadFinderServesTheWholeProgram) {
  const char* heads[] = {"ab", "ERROR", "[0-9][0-9]:", "a[a-z]c", "x", "[ab]", "[a-z][0-9]", "abc"};
  const char* tails[] = {"c", "timeout", "[a-z]+x", "b*c"};
  std::mt19937 rng(29);
  for (const char* head : heads) {
    for (const char* tail : tails) {
      const std::string pattern = std::string(head) + ".*" + tail;
      const engine::Program prog = engine::Flatten(*Compile(pattern));
      const engine::Program h = engine::Flatten(*Compile(head));
      const engine::StartFinder own(prog);
      const engine::StartFinder taken = engine::StartFinder(h).GoingOn();
      SCOPED_TRACE("pattern «" + pattern + "»");
      EXPECT_FALSE(taken.Whole());
      EXPECT_EQ(taken.Useful(), own.Useful());
      EXPECT_EQ(taken.Lookahead(), own.Lookahead());
      EXPECT_EQ(taken.Literal(), own.Literal());
      for (int trial = 0; trial < 20; ++trial) {
        const std::string text = RandomText(rng, 1 + rng() % 3000, "abcxERO01:");
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::uint8_t* const end = data + text.size();
        engine::StartFinder::Cursor a;
        engine::StartFinder::Cursor b;
        a.NewPiece(data);
        b.NewPiece(data);
        for (const std::uint8_t* p = data; p < end; ++p) {
          ASSERT_EQ(taken.Next(p, end) - data, own.Next(p, end) - data);
          const std::uint8_t* const q = own.Next(a, p, end);
          ASSERT_EQ(taken.Next(b, p, end) - data, q - data);
          p = q;
        }
      }
    }
  }
}

// A stream over a string that counts the bytes it hands out and can fail.
class CountingStream : public classlib::TMemoryStream {
 public:
  explicit CountingStream(const std::string& text, std::int64_t fail_after = -1)
      : fail_after_(fail_after) {
    Write(text.data(), static_cast<std::int64_t>(text.size()));
    SetPosition(0);
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (fail_after_ >= 0 && read + count > fail_after_) throw std::runtime_error("device gone");
    const std::int64_t n = TMemoryStream::Read(buffer, count);
    read += n;
    return n;
  }
  // Read counts and fails: the bytes are not shown in place.
  std::optional<std::span<const unsigned char>> MemoryView() const override { return std::nullopt; }
  std::int64_t read = 0;

 private:
  std::int64_t fail_after_;
};

TEST(Engine, StreamIsLeftJustPastTheLastByteRead) {
  std::string text(10000, 'x');
  text.replace(1500, 6, "needle");
  text.replace(3837, 6, "needle");  // across the boundary of the blocks ending at 3840 and 7936
  TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  re.SetStreamBlockSize(1024);
  re.SetRegularExpression("needle");
  CountingStream stream(text);
  EXPECT_EQ(re.SearchStream(stream), 1501);
  // Blocks of 256, 512, 1024, 1024 …: the end of the block holding the match.
  EXPECT_EQ(stream.GetPosition(), 1792);
  EXPECT_EQ(stream.read, 1792);
  text.replace(1500, 6, "xxxxxx");
  CountingStream across(text);
  re.SetStreamBlockSize(4096);
  EXPECT_EQ(re.SearchStream(across), 3838);
  EXPECT_EQ(across.GetPosition(), 7936);  // 256 + 512 + … + 4096
  re.SetRegularExpression("absent");
  CountingStream none(text);
  EXPECT_EQ(re.SearchStream(none), 0);
  EXPECT_EQ(none.GetPosition(), 10000);
}

TEST(Engine, RefusalStopsAStreamWithinOneBlock) {
  const std::string text(1 << 20, 'x');
  TRegularExpression re(nullptr);
  re.SetRegularExpression("abc");
  re.SetStreamBlockSize(4096);
  int reports = 0;
  re.SetOnProgress(TRegExprProgressEvent::Function(
      [&reports](classlib::TObject*, TRegExprStage, std::uint8_t) { return ++reports < 10; }));
  CountingStream stream(text);
  EXPECT_EQ(re.SearchStream(stream), 0);
  EXPECT_EQ(reports, 10);
  EXPECT_EQ(stream.read, 256);  // the first block, of 256 bytes
}

TEST(Engine, ObserverHearsOfFailedStartsBlockByBlock) {
  const auto list = Compile("abc");
  const engine::SearchPlan plan(*list, {std::size_t{1} << 20, true, 16});
  const std::string text(10000, 'x');
  Observer observer;
  EXPECT_EQ(plan.Search(text, &observer).position, 0);
  EXPECT_EQ(observer.next, 10001);
  ASSERT_FALSE(observer.batches.empty());
  for (std::int64_t b : observer.batches) EXPECT_LE(b, 16);
  // A refusal ends the search at once.
  Observer refusing(40);
  const engine::SearchOutcome out = plan.Search(text, &refusing);
  EXPECT_TRUE(out.stopped);
  EXPECT_LE(refusing.next, 49);
  // «.*y»: the outcome of start 1 is known only at the end of the text.
  const auto dotstar = Compile(".*y");
  Observer late;
  EXPECT_EQ(
      engine::SearchPlan(*dotstar, {std::size_t{1} << 20, true, 16}).Search(text, &late).position,
      0);
  EXPECT_EQ(late.batches, std::vector<std::int64_t>{10000});
}

TEST(Engine, ReadErrorsReachTheCallerUnchanged) {
  const std::string text(100000, 'x');
  TRegularExpression re(nullptr);
  re.SetRegularExpression("needle");
  re.SetStreamBlockSize(4096);
  CountingStream failing(text, 50000);
  EXPECT_THROW(re.SearchStream(failing), std::runtime_error);
  // A stream that holds fewer bytes than the size it gives: the stream's
  // own read error.
  class Short : public classlib::TStream {
   public:
    explicit Short(std::string text) : text_(std::move(text)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
      const std::int64_t n =
          std::min<std::int64_t>(count, static_cast<std::int64_t>(text_.size()) - pos_);
      if (n <= 0) return 0;
      std::memcpy(buffer, text_.data() + pos_, static_cast<std::size_t>(n));
      pos_ += n;
      return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override {
      pos_ = origin == classlib::TSeekOrigin::soBeginning ? offset
             : origin == classlib::TSeekOrigin::soCurrent ? pos_ + offset
                                                          : GetSize() + offset;
      return pos_;
    }
    std::int64_t GetSize() override { return static_cast<std::int64_t>(text_.size()) + 10; }
    void SetSize(std::int64_t) override {}

   private:
    std::string text_;
    std::int64_t pos_ = 0;
  } short_stream(text);
  EXPECT_THROW(re.SearchStream(short_stream), classlib::EReadError);
}

TEST(Engine, SearchFromInsideAHandlerUsesItsOwnAutomaton) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("b+c");
  std::vector<std::int64_t> inner;
  re.SetOnProgress(
      TRegExprProgressEvent::Function([&](classlib::TObject*, TRegExprStage stage, std::uint8_t) {
        if (stage == resSearchExpressionStep && inner.size() < 3) {
          const TRegExprProgressEvent keep = re.OnProgress();
          re.SetOnProgress(nullptr);
          inner.push_back(re.SearchString("xxbbc"));
          re.SetOnProgress(keep);
        }
        return true;
      }));
  EXPECT_EQ(re.SearchString("aaaaabc"), 6);
  EXPECT_EQ(inner, (std::vector<std::int64_t>{3, 3, 3}));
}

// The byte searches against a plain loop, for every kind of set, at every
// alignment, in buffers of exactly the searched size (so that a read past
// the end is caught by the sanitizer build), with the loops of every vector
// level this processor runs.
TEST(Engine, ByteFinderFindsWhatAPlainLoopFinds) {
  std::mt19937 rng(3);
  std::vector<TSetOfChar> sets;
  auto of = [](std::initializer_list<int> bytes) {
    TSetOfChar s;
    for (int b : bytes) s.Include(static_cast<std::uint8_t>(b));
    return s;
  };
  sets.push_back(TSetOfChar());
  sets.push_back(TSetOfChar::All());
  sets.push_back(of({'q'}));
  sets.push_back(of({'x', 'X'}));
  sets.push_back(of({0, 0x80, 0xFF}));
  sets.push_back(of({'a'}).Complement());
  sets.push_back(of({'a', 'b', 'c'}).Complement());
  TSetOfChar range;
  for (int b = 'A'; b <= 'Z'; ++b) range.Include(static_cast<std::uint8_t>(b));
  sets.push_back(range);
  TSetOfChar scattered;
  for (int b = 0; b < 256; b += 7) scattered.Include(static_cast<std::uint8_t>(b));
  sets.push_back(scattered);
  sets.push_back(scattered.Complement());
  for (const engine::VectorIsa isa :
       {engine::VectorIsa::kScalar, engine::VectorIsa::kSse2, engine::VectorIsa::kAvx2}) {
    for (const TSetOfChar& set : sets) {
      const engine::ByteFinder finder(set, isa);
      for (int trial = 0; trial < 300; ++trial) {
        const std::size_t size = rng() % 200;
        std::vector<std::uint8_t> buffer(size);
        // Mostly bytes outside the set, so that hits come late or never.
        for (std::uint8_t& b : buffer) {
          b = static_cast<std::uint8_t>(rng());
          for (int k = 0; k < 4 && set.Contains(b); ++k) b = static_cast<std::uint8_t>(rng());
        }
        const std::size_t from = size == 0 ? 0 : rng() % (size + 1);
        const std::uint8_t* begin = buffer.data() + from;
        const std::uint8_t* end = buffer.data() + size;
        const std::uint8_t* expected = begin;
        while (expected < end && !set.Contains(*expected)) ++expected;
        ASSERT_EQ(finder.Find(begin, end), expected)
            << "set of " << set.Count() << ", size " << size << ", level " << static_cast<int>(isa);
      }
    }
  }
}

// Byte classes: two bytes share a class exactly when every item set holds
// both or neither; classes are numbered in the order of their lowest byte,
// which is the one class_byte names.
// Interning: «[ab]*a» then six «[ab]» has 2^7 reachable thread sets (which
// of the last seven bytes were «a»), each exactly one state; a state's
// threads, kept in the automaton's key storage, stay as they were made
// while that storage grows.
TEST(Engine, AutomatonStatesAreInternedOnceAndKeepTheirThreads) {
  const auto list = Compile("[ab]*a[ab][ab][ab][ab][ab][ab]");
  const engine::Program prog = engine::Flatten(*list);
  engine::Dfa dfa(prog, engine::Dfa::Mode::kFirstEnd, std::size_t{1} << 24, nullptr);
  using Threads = std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>;
  const auto threads = [&dfa](std::int32_t s) {
    const engine::Dfa::State& st = dfa.Info(s);
    Threads t;
    for (std::size_t i = 0; i < st.nfa.size(); ++i) t.first.push_back(st.nfa[i]);
    for (std::size_t i = 0; i < st.ends.size(); ++i) t.second.push_back(st.ends[i]);
    return t;
  };
  std::map<std::int32_t, Threads> made;
  std::vector<std::int32_t> todo{dfa.Start()};
  made[todo[0]] = threads(todo[0]);
  while (!todo.empty()) {
    const std::int32_t s = todo.back();
    todo.pop_back();
    for (int c = 0; c < dfa.ClassCount(); ++c) {
      const std::int32_t t = dfa.Next(s, c);
      ASSERT_GE(t, 0);
      if (made.emplace(t, threads(t)).second) todo.push_back(t);
    }
  }
  EXPECT_EQ(made.size(), 128U);
  std::set<Threads> distinct;
  for (const auto& [id, kept] : made) {
    EXPECT_EQ(threads(id), kept) << "state " << id;
    distinct.insert(kept);
  }
  EXPECT_EQ(distinct.size(), made.size());
}

TEST(Engine, ByteClassesPartitionByMembership) {
  // The last one has more sets than fit in a word of set bits.
  std::string many;
  for (int b = 0x80; b < 0xD0; ++b) many += static_cast<char>(b);
  const std::string patterns[] = {"", "the", "[a-z]+ ", "[^a]x.[0-9][a-f]*[A-Z]",
                                  many + "[a-c]*[b-e]"};
  for (const std::string& pattern : patterns) {
    const auto list = Compile(pattern, pattern != "the");
    const engine::Program prog = engine::Flatten(*list);
    SCOPED_TRACE(std::to_string(prog.sets.size()) + " sets");
    std::vector<int> lowest(256, -1);
    int next = 0;
    for (int b = 0; b < 256; ++b) {
      const int c = prog.byte_class[static_cast<std::size_t>(b)];
      if (lowest[static_cast<std::size_t>(c)] < 0) {
        EXPECT_EQ(c, next++);
        lowest[static_cast<std::size_t>(c)] = b;
      }
      for (int a = 0; a < b; a += 7) {
        bool same = true;
        for (const TSetOfChar& set : prog.sets)
          same = same && set.Contains(static_cast<unsigned char>(a)) ==
                             set.Contains(static_cast<unsigned char>(b));
        EXPECT_EQ(same, prog.byte_class[static_cast<std::size_t>(a)] == c) << a << " " << b;
      }
    }
    EXPECT_EQ(prog.class_count, next);
    ASSERT_EQ(prog.class_byte.size(), static_cast<std::size_t>(next));
    for (int c = 0; c < next; ++c)
      EXPECT_EQ(prog.class_byte[static_cast<std::size_t>(c)], lowest[static_cast<std::size_t>(c)]);
  }
}

}  // namespace
}  // namespace rx
