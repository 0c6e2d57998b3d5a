// Match extent and search from a position, on every road: the string,
// a seekable stream in small blocks, a forward-only stream, and a source
// of the test's own (through the plan), against a table and against the
// step-by-step matcher's own successful path.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
using testing::CheckedSource;
using testing::ForwardOnlyStream;
using testing::ProgressLog;

struct Found {
  std::int64_t position;
  std::int64_t length;
  friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.position << "/" << f.length;
}

// The component over every road it has, from `from`.
std::vector<Found> AllRoads(TRegularExpression& re, const std::string& text, std::int64_t from) {
  std::vector<Found> out;
  std::int64_t p = re.SearchStringFrom(AnsiString(text), from);
  out.push_back({p, re.LastMatchLength()});
  for (const std::size_t block : {1, 3, 1 << 20}) {
    re.SetStreamBlockSize(block);
    classlib::TStringStream stream(text);
    p = re.SearchStreamFrom(stream, from);
    out.push_back({p, re.LastMatchLength()});
    ForwardOnlyStream pipe(text, 2);
    p = re.SearchStreamFrom(pipe, from);
    out.push_back({p, re.LastMatchLength()});
  }
  engine::SearchCache cache;
  CheckedSource source(text);
  const engine::SearchOutcome o = re.Plan()->SearchSource(source, cache, nullptr, {from, true});
  out.push_back({o.position, o.length});
  return out;
}

// The first match from `from` on, and its extent, by the step-by-step
// matcher.
Found Reference(const TTokenList& list, const std::string& text, std::int64_t from) {
  TStringSource source{AnsiString(text)};
  TTokenMatcher matcher(source, /*remember_failures=*/true);
  for (std::int64_t p = std::max<std::int64_t>(from, 1);
       p <= static_cast<std::int64_t>(text.size()); ++p) {
    matcher.ForgetFailures();
    if (matcher.MatchTokenList(list, p)) return {p, matcher.LastEnd() - p};
  }
  return {0, 0};
}

TEST(MatchExtent, PatternsThatGiveBackCharacters) {
  struct Case {
    const char* pattern;
    const char* text;
    std::int64_t from;
    Found expected;
  };
  const Case cases[] = {
      {"a*ab", "aaab", 1, {1, 4}},
      {"[ab]*b", "abab", 1, {1, 4}},
      {".*b", "abcb", 1, {1, 4}},
      {".*b", "abcbx", 1, {1, 4}},
      {"a*b*a*", "aabbaab", 1, {1, 6}},
      {"a*b*a*", "bbax", 1, {1, 3}},
      {"a*", "b", 1, {1, 0}},
      {"x*", "abc", 2, {2, 0}},
      {"a+b", "xaab", 1, {2, 3}},
      {"ab*c*$", "xabbcc", 1, {2, 5}},
      {"a", "abca", 2, {4, 1}},
      {"^a", "aba", 2, {0, 0}},
      {"^a*", "aab", 1, {1, 2}},
      {"a$", "aba", 1, {3, 1}},
      {"b", "abc", 4, {0, 0}},
      {"b", "abc", 0, {2, 1}},
      {"[ab]*b", "xabab", 3, {3, 3}},
      {"c.*a.*b", "ccabab", 2, {2, 5}},
      // Several stars: the match runs to the last T, whatever piece came
      // last before it; a piece sharing a byte with the one before does
      // not count.
      {"ab.*ba.*ab", "abab", 1, {0, 0}},
      {"ab.*ba.*ab", "abababab", 1, {1, 8}},
      {"ab.*cd.*e", "xabcdeabcdxe", 1, {2, 11}},
      {"ab.*cd.*e", "abecdab", 1, {0, 0}},
      {"a.*b.*c.*d.*e.*f", "abcdefabcdef", 2, {7, 6}},
      {"ab.*c[0-9]+.*de", "ab c12 de c3de x", 1, {1, 14}},
  };
  for (const Case& c : cases) {
    TRegularExpression re(nullptr);
    re.SetCaseSensitive(true);
    re.SetRegularExpression(c.pattern);
    re.BuildTokenList();
    EXPECT_EQ(Reference(re.TokenList(), c.text, c.from), c.expected) << c.pattern;
    for (const Found& f : AllRoads(re, c.text, c.from))
      EXPECT_EQ(f, c.expected) << c.pattern << " on " << c.text << " from " << c.from;
  }
}

TEST(MatchExtent, NoMatchAStopAndARebuildLeaveWhatTheRulesSay) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("ab+");
  EXPECT_EQ(re.LastMatchLength(), 0);
  EXPECT_EQ(re.SearchString("xabbb"), 2);
  re.SetRegularExpression("zzz");  // a change does not touch it
  re.BuildTokenList();
  EXPECT_EQ(re.LastMatchLength(), 4);
  EXPECT_EQ(re.SearchString("xabbb"), 0);
  EXPECT_EQ(re.LastMatchLength(), 0);
  re.SetRegularExpression("b");
  ProgressLog log;
  log.answers = {true, false};  // refuses the first Step
  re.SetOnProgress(log.Event());
  EXPECT_EQ(re.SearchString("ab"), 0);
  EXPECT_EQ(re.LastMatchLength(), 0);
}

TEST(MatchExtent, FromReportsStartWithTheSkippedShare) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("c");
  ProgressLog log;
  re.SetOnProgress(log.Event());
  EXPECT_EQ(re.SearchStringFrom("abc", 2), 3);
  EXPECT_EQ(log.Text(), "Start 33, Step 100, Step 100, Finish 100");
  log.lines.clear();
  EXPECT_EQ(re.SearchStringFrom("abc", 1), 3);  // the plain search
  EXPECT_EQ(log.Text(), "Start 0, Step 66, Step 100, Step 100, Finish 100");
  log.lines.clear();
  EXPECT_EQ(re.SearchStringFrom("abc", 9), 0);
  EXPECT_EQ(log.Text(), "Start 100, Finish 100");
  log.lines.clear();
  classlib::TStringStream stream("abcabc");
  EXPECT_EQ(re.SearchStreamFrom(stream, 4), 6);
  EXPECT_EQ(log.Text(), "Start 50, Step 83, Step 100, Step 100, Finish 100");
}

// A loop over every match, as the README shows it.
TEST(MatchExtent, EveryMatchInTurn) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("a*");
  const AnsiString text("baab");
  std::vector<Found> all;
  for (std::int64_t from = 1;;) {
    const std::int64_t at = re.SearchStringFrom(text, from);
    if (at == 0) break;
    const std::int64_t length = re.LastMatchLength();
    all.push_back({at, length});
    from = at + (length > 0 ? length : 1);
  }
  EXPECT_EQ(all, (std::vector<Found>{{1, 0}, {2, 2}, {4, 0}}));
}

// Every match in turn, measured again and again with one component: after
// the first measurement a text in memory (string or stream in place) is
// measured by the anchored automaton, which must give the step-by-step
// matcher's path too: greedy runs that give back characters, a «.*» that
// runs on to the last T, an accepting «.*» that runs to the end, a run
// that ends at the end of the text.
TEST(MatchExtent, RepeatedMeasurementsOfTextsInMemory) {
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {"[0-9]+:[0-9]+", "at 12:345 and 6:7, 89:0x:1"},
      {"a*ab", "aab aaab ab b aaaab"},
      {"[a-z]+=[0-9]+", "svc=a req=8f3 took=12ms x=1"},
      {"W.*E", "W..E..E\nW.E xE"},
      {"c.*a.*b", "ccabab cab cb acab"},
      {"ca.*b.*ab", "cabab cab cab ab caab"},
      {"x.*", "ax\nbxc"},
      {"[A-Z][a-z]+ [a-z]+", "The cat. A dog ran, Big fish"},
      {"a+b*", "aab ab aaa"},
  };
  for (const Case& c : cases) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(c.pattern);
    re.BuildTokenList();
    const std::string text = c.text;
    classlib::TStringStream stream(text);
    for (std::int64_t from = 1;;) {
      const Found expected = Reference(re.TokenList(), text, from);
      const std::int64_t at = re.SearchStringFrom(AnsiString(text), from);
      EXPECT_EQ((Found{at, re.LastMatchLength()}), expected) << c.pattern << " from " << from;
      const std::int64_t in_place = re.SearchStreamFrom(stream, from);
      EXPECT_EQ((Found{in_place, re.LastMatchLength()}), expected) << c.pattern << " from " << from;
      if (expected.position == 0) break;
      from = expected.position + 1;
    }
  }
}

// Chains whose stars have no choice are measured by a walk over their
// items (RunExtent.h), not by an automaton: generated texts with runs
// shorter and longer than the walk's bytes looked up one by one, runs that
// end at the very end of the text, matches across the blocks of a stream
// read in blocks of 1, 3 or 64 bytes, and from later positions.
TEST(MatchExtent, ChainsWhoseStarsHaveNoChoiceOnEveryRoad) {
  const char* const patterns[] = {"[0-9]+:[0-9]+", "[a-z]+=[0-9]*", "[A-Z][a-z]+ [a-z]+",
                                  "a+b*:",         "[~ ]+ ",        "A[a-z]*"};
  std::mt19937 rng(3);
  const std::string alphabet = "az09:= AB";
  for (const char* pattern : patterns) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(pattern);
    re.BuildTokenList();
    for (int t = 0; t < 20; ++t) {
      std::string text;
      for (std::size_t n = rng() % 24; n > 0; --n)
        text += rng() % 6 == 0 ? std::string(30 + rng() % 80, alphabet[rng() % alphabet.size()])
                               : std::string(1, alphabet[rng() % alphabet.size()]);
      for (std::int64_t from = 1; from <= static_cast<std::int64_t>(text.size()) + 1;
           from += 1 + static_cast<std::int64_t>(rng() % 9)) {
        const Found expected = Reference(re.TokenList(), text, from);
        const std::string label =
            std::string(pattern) + " on «" + text + "» from " + std::to_string(from);
        for (const Found& f : AllRoads(re, text, from)) ASSERT_EQ(f, expected) << label;
        for (const std::size_t block : {1, 3, 64}) {
          re.SetStreamBlockSize(block);
          testing::BlockStream blocks(text);
          const std::int64_t at = re.SearchStreamFrom(blocks, from);
          ASSERT_EQ((Found{at, re.LastMatchLength()}), expected) << label << " block " << block;
        }
      }
    }
  }
}

// A stream in memory with no handler is measured during the search, over
// its bytes in place: by the strategy when it learns the extent on the way
// (a «.*» that runs to the last T), else, for a chain whose stars have no
// choice, by a walk of the stars after its last class item from where the
// first match to end ends, else by the walk or the automaton from the
// match's start.  Runs after that end shorter and longer than the walk's
// window, several stars in a row, runs to the very end of the text.
TEST(MatchExtent, StreamsInPlaceAreMeasuredAsTheStepByStepMatcherMeasures) {
  const char* const patterns[] = {"[0-9]+:[0-9]+", "[a-z]+=[0-9]*[a-z]*",
                                  "x[0-9]*y*",     "[A-Z][a-z]+ [a-z]+",
                                  "a+b*",          "[0-9][0-9]*",
                                  "a*b+c*",        "W.*E",
                                  ".*ab",          "a[a-z]*b*"};
  std::mt19937 rng(11);
  const std::string alphabet = "abcxyWE09:= AZB";
  for (const char* pattern : patterns)
    for (const bool case_sensitive : {true, false}) {
      TRegularExpression re(nullptr);
      re.SetCaseSensitive(case_sensitive);
      re.SetRegularExpression(pattern);
      re.BuildTokenList();
      for (int t = 0; t < 60; ++t) {
        std::string text;
        for (std::size_t n = rng() % 12; n > 0; --n)
          text += rng() % 4 == 0 ? std::string(1 + rng() % 70, alphabet[rng() % alphabet.size()])
                                 : std::string(1, alphabet[rng() % alphabet.size()]);
        const Found expected = Reference(re.TokenList(), text, 1);
        classlib::TMemoryStream stream;
        stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
        const std::int64_t at = re.SearchStream(stream);
        ASSERT_EQ((Found{at, re.LastMatchLength()}), expected)
            << pattern << (case_sensitive ? "" : " ignoring case") << " on «" << text << "»";
      }
    }
}

// A match that began long before the block that decided it, on a stream
// that cannot seek and so cannot be read again: said so with -1; a
// seekable stream reads it again.
TEST(MatchExtent, LongMatchesOnStreams) {
  const std::string text = "x" + std::string(20000, 'a') + "b" + "aaab";
  TRegularExpression re(nullptr);
  re.SetRegularExpression("a+b");
  re.SetStreamBlockSize(1000);
  classlib::TStringStream stream(text);
  EXPECT_EQ(re.SearchStream(stream), 2);
  EXPECT_EQ(re.LastMatchLength(), 20001);
  ForwardOnlyStream pipe(text, 1000);
  EXPECT_EQ(re.SearchStream(pipe), 2);
  EXPECT_EQ(re.LastMatchLength(), -1);
  re.SetRegularExpression("a+");  // decided at once: measured while read
  ForwardOnlyStream decided(text, 1000);
  EXPECT_EQ(re.SearchStream(decided), 2);
  EXPECT_EQ(re.LastMatchLength(), 20000);
}

// A stream need not outlive its search, so its match is measured during
// the search: a seekable stream is read on to the match's end, and a stream
// without end is not read without end (the answer comes all the same).
TEST(MatchExtent, AStreamIsMeasuredDuringItsSearchAndAnEndlessOneIsNotReadForever) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("ab*");
  const std::string text = "xa" + std::string(std::size_t{8} << 20, 'b');
  {
    classlib::TStringStream stream(text);
    EXPECT_EQ(re.SearchStream(stream), 2);
  }  // gone before its length is asked for
  EXPECT_EQ(re.LastMatchLength(), static_cast<std::int64_t>(text.size()) - 1);

  // Not measured when the caller wants the position alone: the stream is
  // read no further than the answer needs.
  re.SetMeasureMatchLength(false);
  classlib::TStringStream unmeasured(text);
  EXPECT_EQ(re.SearchStream(unmeasured), 2);
  EXPECT_LT(unmeasured.GetPosition(), std::int64_t{1} << 20);
  EXPECT_EQ(re.LastMatchLength(), -1);
  EXPECT_EQ(re.SearchString(AnsiString(text)), 2);  // a string is measured when asked
  EXPECT_EQ(re.LastMatchLength(), static_cast<std::int64_t>(text.size()) - 1);
  re.SetMeasureMatchLength(true);

  // «y.*» on an endless forward-only stream: answered, and measured as
  // unknown after a bounded read-ahead.
  class Endless : public classlib::TStream {
   public:
    bool CanSeek() const override { return false; }
    std::int64_t Read(void* buffer, std::int64_t count) override {
      std::memset(buffer, 'y', static_cast<std::size_t>(count));
      delivered += count;
      return count;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, classlib::TSeekOrigin) override { return 0; }
    void SetSize(std::int64_t) override {}
    std::int64_t delivered = 0;
  } endless;
  re.SetRegularExpression("y.*");
  EXPECT_EQ(re.SearchStream(endless), 1);
  EXPECT_LT(endless.delivered, std::int64_t{8} << 20);
  EXPECT_EQ(re.LastMatchLength(), -1);
  // The same for matches that run to the last of a T that never stops.
  for (const char* pattern : {"y.*y", ".*y", "y.*y*y"}) {
    re.SetRegularExpression(pattern);
    endless.delivered = 0;
    EXPECT_EQ(re.SearchStream(endless), 1) << pattern;
    EXPECT_LT(endless.delivered, std::int64_t{8} << 20) << pattern;
    EXPECT_EQ(re.LastMatchLength(), -1) << pattern;
  }
}

}  // namespace
}  // namespace rx
