// The search plan against the step-by-step matcher on generated cases.
//
// Patterns are drawn from literals, quoted characters, sets with ranges and
// complements, anchors and both repeats, under both case modes, three code
// pages and metacharacter sets with moved roles; texts from a small
// alphabet, so that matches, near misses and repeats over long runs all
// occur.  Every case is searched
//   - by the matcher itself, start by start (the reference result),
//   - by the component over a source class of the test's own (the
//     step-by-step search loop: the reference report sequence),
//   - by the component over the string and over streams read in blocks of
//     1, 2, 3, 7 and 64 bytes (the plan),
// and all must agree on the result and on every report, also when the
// handler refuses one of them.  Plans with other knobs (no automaton, an
// automaton whose cache is full at once, no backward search, reports after
// every byte) are checked against the reference at the observer level.
// Hand-built token lists outside the builder's shapes go through the
// step-by-step fallback and must agree too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "classlib/CodePage.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
using testing::CheckedSource;
using testing::ProgressLog;

// The leftmost start at which `list` matches `text`, start by start.  The
// failure memo is left out while the pattern has few repeats and the text is
// short, so that the reference is the matcher's plain backtracking.
std::int64_t Reference(const TTokenList& list, const std::string& text) {
  int repeats = 0;
  for (const TTokenList* l = &list; l != nullptr;) {
    const TTokenList* next = nullptr;
    for (std::int32_t i = 0; i < l->Count(); ++i)
      if (l->Tokens(i).TokenType() == ttRepeat) {
        ++repeats;
        next = l->Tokens(i).TokenList();
      }
    l = next;
  }
  TStringSource source{AnsiString(text)};
  TTokenMatcher matcher(source, /*remember_failures=*/repeats > 3 || text.size() > 200);
  // Whether a list matches at a position does not depend on the start, so
  // a long text keeps what failed from one start to the next.
  const bool long_text = text.size() > 200;
  for (std::int64_t p = 1; p <= static_cast<std::int64_t>(text.size()); ++p) {
    if (!long_text) matcher.ForgetFailures();
    if (matcher.MatchTokenList(list, p)) return p;
  }
  return 0;
}

// The first match at or after `from` and the characters it covers, by the
// matcher: the end of its successful path.
std::pair<std::int64_t, std::int64_t> ReferenceFrom(const TTokenList& list, const std::string& text,
                                                    std::int64_t from) {
  TStringSource source{AnsiString(text)};
  TTokenMatcher matcher(source, /*remember_failures=*/true);
  for (std::int64_t p = from; p <= static_cast<std::int64_t>(text.size()); ++p) {
    if (text.size() <= 200) matcher.ForgetFailures();
    if (matcher.MatchTokenList(list, p)) return {p, matcher.LastEnd() - p};
  }
  return {0, 0};
}

// Records the observer's calls and checks that they come in order.
class Observer final : public engine::StartObserver {
 public:
  explicit Observer(std::int64_t refuse_at = 0) : refuse_at_(refuse_at) {}
  bool StartsFailed(std::int64_t first, std::int64_t last) override {
    EXPECT_FALSE(refused) << "no report after a refusal";
    EXPECT_EQ(first, next_) << "reports must follow each other without gaps";
    EXPECT_LE(first, last);
    next_ = last + 1;
    ++calls;
    refused = refuse_at_ >= first && refuse_at_ <= last;
    return !refused;
  }
  bool refused = false;
  std::int64_t next_ = 1;  // the first start not yet reported
  int calls = 0;

 private:
  std::int64_t refuse_at_;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }

  std::string Pattern(const TMetaCharacters& meta) {
    // Pieces that make structure likely; single characters that make
    // everything else possible (metacharacters in odd places included).
    const std::string any(1, static_cast<char>(meta.AnyChar()));
    const std::string open(1, static_cast<char>(meta.CharSetOpen()));
    const std::string close(1, static_cast<char>(meta.CharSetClose()));
    const std::string range(1, static_cast<char>(meta.CharSetRange()));
    const std::string comp(1, static_cast<char>(meta.CharSetComplement()));
    const std::string quote(1, static_cast<char>(meta.QuoteChar()));
    const std::string star(1, static_cast<char>(meta.Repeat0OrMoreTimes()));
    const std::string plus(1, static_cast<char>(meta.Repeat1OrMoreTimes()));
    const std::string start(1, static_cast<char>(meta.StartOfLine()));
    const std::string end(1, static_cast<char>(meta.EndOfLine()));
    const std::vector<std::string> pieces = {"a",
                                             "b",
                                             "c",
                                             "A",
                                             "B",
                                             any,
                                             star,
                                             plus,
                                             start,
                                             end,
                                             quote,
                                             open,
                                             close,
                                             comp,
                                             range,
                                             open + "ab" + close,
                                             open + comp + "a" + close,
                                             open + "a" + range + "c" + close,
                                             open + comp + close,
                                             quote + star,
                                             quote + any,
                                             "\xE4",
                                             "\xC4",
                                             open + close,
                                             any + star,
                                             "a" + plus,
                                             open + "A" + range + "b" + close + star};
    std::string out;
    const int n = Below(9);
    for (int i = 0; i < n; ++i)
      out += pieces[static_cast<std::size_t>(Below(static_cast<int>(pieces.size())))];
    return out;
  }

  std::string Text() {
    static const char kAlphabet[] = "aaabbcAB.*-\xE4\xC4";
    std::string out;
    // Now and then past every default threshold of the plan (the carried
    // tail, the pieces of the «.*» head, a source's block).
    const int n = Chance(1) ? 4097 + Below(1200) : Chance(10) ? Below(200) : Below(24);
    for (int i = 0; i < n; ++i) out += kAlphabet[Below(static_cast<int>(sizeof kAlphabet - 1))];
    return out;
  }

  // A metacharacter set with some roles moved (onto letters of the texts
  // too); refused moves are skipped.
  void MoveRoles(TMetaCharacters& meta) {
    static const char kTargets[] = "#%?!@ab-.";
    const int moves = 1 + Below(3);
    for (int i = 0; i < moves; ++i) {
      const int role = Below(10);
      const auto c = static_cast<unsigned char>(kTargets[Below(9)]);
      try {
        testing::SetRole(meta, role, c);
      } catch (const classlib::Exception&) {
        // in use by another role: keep the set as it is
      }
    }
  }

 private:
  std::mt19937 rng_;
};

struct Run {
  std::int64_t result;
  std::vector<std::string> reports;
};

enum class Road { kOwnSource, kString, kStream, kBlockStream };

Run Search(TRegularExpression& re, Road road, const std::string& text, std::size_t block,
           const std::vector<bool>& answers) {
  ProgressLog log;
  log.answers = answers;
  re.SetOnProgress(log.Event());
  std::int64_t result = -1;
  switch (road) {
    case Road::kOwnSource: {
      CheckedSource source(text);
      result = re.DoSearch(source);
      break;
    }
    case Road::kString:
      result = re.SearchString(AnsiString(text));
      break;
    case Road::kStream: {
      classlib::TStringStream stream(text);
      re.SetStreamBlockSize(block);
      result = re.SearchStream(stream);
      break;
    }
    case Road::kBlockStream: {
      testing::BlockStream stream(text);
      re.SetStreamBlockSize(block);
      result = re.SearchStream(stream);
      break;
    }
  }
  re.SetOnProgress(nullptr);
  return {result, log.lines};
}

// One generated case through every road of the component.
void CheckComponent(TRegularExpression& re, const std::string& text, std::int64_t expected,
                    Generator& gen, const std::string& label) {
  // The extent on every road, and a search from a later position.  The
  // matcher searches again only where `expected` does not tell.
  const auto size = static_cast<int>(text.size());
  const std::int64_t length =
      expected == 0 ? 0 : ReferenceFrom(re.TokenList(), text, expected).second;
  ASSERT_EQ(re.SearchString(AnsiString(text)), expected) << label << " (no handler)";
  ASSERT_EQ(re.LastMatchLength(), length) << label << " (extent)";
  {
    classlib::TStringStream stream(text);
    re.SetStreamBlockSize(1 + static_cast<std::size_t>(gen.Below(8)));
    ASSERT_EQ(re.SearchStream(stream), expected) << label << " (stream, no handler)";
    ASSERT_EQ(re.LastMatchLength(), length) << label << " (stream extent)";
    testing::BlockStream blocks(text);
    ASSERT_EQ(re.SearchStream(blocks), expected) << label << " (block stream, no handler)";
    ASSERT_EQ(re.LastMatchLength(), length) << label << " (block stream extent)";
    re.SetMeasureMatchLength(false);
    testing::BlockStream unmeasured(text);
    ASSERT_EQ(re.SearchStream(unmeasured), expected) << label << " (block stream, unmeasured)";
    re.SetMeasureMatchLength(true);
  }
  {
    CheckedSource source(text);
    ASSERT_EQ(re.DoSearch(source), expected) << label << " (own source)";
    ASSERT_EQ(re.LastMatchLength(), length) << label << " (own source extent)";
  }
  {
    // Long texts start near the end, where the matcher's search is short.
    const std::int64_t from = size > 200 ? size - gen.Below(40) : 1 + gen.Below(size + 2);
    const auto [at, covers] = expected == 0 ? std::pair<std::int64_t, std::int64_t>{0, 0}
                              : from <= expected
                                  ? std::pair<std::int64_t, std::int64_t>{expected, length}
                                  : ReferenceFrom(re.TokenList(), text, from);
    const std::string where = label + " from " + std::to_string(from);
    ASSERT_EQ(re.SearchStringFrom(AnsiString(text), from), at) << where;
    ASSERT_EQ(re.LastMatchLength(), covers) << where;
    classlib::TStringStream stream(text);
    ASSERT_EQ(re.SearchStreamFrom(stream, from), at) << where << " (stream)";
    ASSERT_EQ(re.LastMatchLength(), covers) << where << " (stream)";
    testing::BlockStream blocks(text);
    ASSERT_EQ(re.SearchStreamFrom(blocks, from), at) << where << " (block stream)";
    ASSERT_EQ(re.LastMatchLength(), covers) << where << " (block stream)";
    testing::ForwardOnlyStream pipe(text, 1 + static_cast<std::size_t>(gen.Below(5)));
    ASSERT_EQ(re.SearchStreamFrom(pipe, from), at) << where << " (forward-only)";
    if (re.LastMatchLength() != -1) {  // -1: the pipe no longer held the match's start
      ASSERT_EQ(re.LastMatchLength(), covers) << where << " (forward-only)";
    }
    CheckedSource source(text);
    engine::SearchCache cache;
    const engine::SearchOutcome o = re.Plan()->SearchSource(source, cache, nullptr, {from, true});
    ASSERT_EQ(o.position, at) << where << " (own source)";
    ASSERT_EQ(o.length, covers) << where << " (own source)";
  }
  // The reference reports, and a refusal somewhere in them.
  const Run step = Search(re, Road::kOwnSource, text, 1, {});
  ASSERT_EQ(step.result, expected) << label;
  std::vector<bool> refuse;
  if (!step.reports.empty() && gen.Chance(40)) {
    refuse.assign(static_cast<std::size_t>(gen.Below(static_cast<int>(step.reports.size()))) + 1,
                  true);
    refuse.back() = false;
  }
  const Run step_refused = Search(re, Road::kOwnSource, text, 1, refuse);
  const Run runs[] = {Search(re, Road::kString, text, 0, {}),
                      Search(re, Road::kString, text, 0, refuse)};
  ASSERT_EQ(runs[0].result, step.result) << label;
  ASSERT_EQ(runs[0].reports, step.reports) << label;
  ASSERT_EQ(runs[1].result, step_refused.result) << label << " refusing report " << refuse.size();
  ASSERT_EQ(runs[1].reports, step_refused.reports) << label << " refusing report " << refuse.size();
  const Run in_place = Search(re, Road::kStream, text, 1, refuse);
  ASSERT_EQ(in_place.result, step_refused.result) << label << " in place";
  ASSERT_EQ(in_place.reports, step_refused.reports) << label << " in place";
  for (std::size_t block : {1, 2, 3, 7, 64}) {
    const Run s = Search(re, Road::kBlockStream, text, block, refuse);
    ASSERT_EQ(s.result, step_refused.result) << label << " block " << block;
    ASSERT_EQ(s.reports, step_refused.reports) << label << " block " << block;
  }
}

// The plan with other knobs, at the observer level.
void CheckTunings(const TTokenList& list, const std::string& text, std::int64_t expected,
                  Generator& gen, const std::string& label) {
  static const engine::SearchPlan::Tuning kTunings[] = {
      {0, true, 16},     // the NFA simulation alone
      {1, true, 5},      // the cache is full after the first state
      {2048, false, 1},  // a small cache, forward only, reports after every byte
      {std::size_t{16} << 20, true, 3},
      // every threshold at its least: each strategy's limits are passed
      {std::size_t{16} << 20, true, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      // the automata from the first search on, with no start checked alone
      {.early_start = 0},
      // the forward scan's automata from the start, with no early candidate
      {.early_candidates = 0},
  };
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t covers = expected == 0 ? 0 : ReferenceFrom(list, text, expected).second;
  for (const engine::SearchPlan::Tuning& tuning : kTunings) {
    const engine::SearchPlan plan(list, tuning);
    EXPECT_EQ(plan.Search(text, nullptr).position, expected) << label;
    {
      engine::SearchCache cache;
      const engine::SearchOutcome o = plan.Search(text, cache, nullptr, {1, true});
      EXPECT_EQ(o.position, expected) << label;
      EXPECT_EQ(o.length, covers) << label << " (extent)";
      classlib::TStringStream stream(text);
      const engine::SearchOutcome s =
          plan.SearchStream(stream, length, 1 + gen.Below(5), cache, nullptr, {1, true});
      EXPECT_EQ(s.position, expected) << label << " (stream)";
      EXPECT_EQ(s.length, covers) << label << " (stream extent)";
    }
    Observer all;
    const engine::SearchOutcome out = plan.Search(text, &all);
    ASSERT_EQ(out.position, expected) << label;
    ASSERT_FALSE(out.stopped) << label;
    ASSERT_EQ(all.next_, expected != 0 ? expected : length + 1) << label;
    if (all.next_ > 1) {  // refuse one of the reported starts
      const std::int64_t refused = 1 + gen.Below(static_cast<int>(all.next_ - 1));
      Observer refusing(refused);
      const engine::SearchOutcome stopped = plan.Search(text, &refusing);
      ASSERT_TRUE(stopped.stopped) << label << " refusing " << refused;
      ASSERT_EQ(stopped.position, 0) << label;
      ASSERT_TRUE(refusing.refused) << label;
    }
    for (std::size_t block : {1, 4, 64}) {
      classlib::TStringStream stream(text);
      Observer streamed;
      const engine::SearchOutcome s = plan.SearchStream(stream, length, block, &streamed);
      ASSERT_EQ(s.position, expected) << label << " block " << block;
      ASSERT_EQ(streamed.next_, expected != 0 ? expected : length + 1) << label;
    }
  }
}

// Sanitizer builds run a fraction of the cases, so that the suite stays
// quick there too.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif
#else
constexpr int kScale = 1;
#endif

// Four shards with their own seeds, so that ctest runs them side by side.
class GeneratedCases : public ::testing::TestWithParam<unsigned> {};

TEST_P(GeneratedCases, AgreeWithTheStepByStepMatcher) {
  Generator gen(GetParam());
  const classlib::TCodePage pages[] = {classlib::TCodePage::cp1252, classlib::TCodePage::cp8859_1,
                                       classlib::TCodePage::cpAscii};
  int matched = 0;
  int cases = 0;
  for (int i = 0; i < 700 / kScale; ++i) {
    classlib::SetCodePage(pages[gen.Below(3)]);
    TRegularExpression re(nullptr);
    if (gen.Chance(30)) {
      TMetaCharacters meta;
      gen.MoveRoles(meta);
      re.SetMetaCharacters(&meta);
    }
    re.SetCaseSensitive(gen.Chance(50));
    const std::string pattern = gen.Pattern(re.MetaCharacters());
    re.SetRegularExpression(AnsiString(pattern));
    re.BuildTokenList();
    for (int t = 0; t < 5; ++t) {
      const std::string text = gen.Text();
      std::string label = "pattern «";
      label.append(pattern).append("» on «").append(text).append("»");
      if (re.CaseSensitive()) label += " case-sensitive";
      const std::int64_t expected = Reference(re.TokenList(), text);
      ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
      if (t == 0) {
        ASSERT_NO_FATAL_FAILURE(CheckTunings(re.TokenList(), text, expected, gen, label));
      }
      matched += expected != 0 ? 1 : 0;
      ++cases;
    }
  }
  classlib::SetCodePage(classlib::TCodePage::cp1252);
  // The generator must produce both outcomes in earnest.
  EXPECT_GT(matched, cases / 5);
  EXPECT_LT(matched, cases * 4 / 5);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedCases, ::testing::Values(11U, 22U, 33U, 44U),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           std::string name = "Seed";  // appended: see test_support.h
                           name += std::to_string(info.param);
                           return name;
                         });

// Each of `patterns` under both case modes, on `texts` generated texts
// each, into which `plant` puts pieces of the pattern (it may draw from
// the generator): the plan must pick `strategy`, and the component must
// agree with the matcher on every road and tuning.  `what` leads the
// labels.
void CheckPlantedTexts(Generator& gen, const std::vector<std::string>& patterns,
                       const char* strategy, int texts, const std::string& what,
                       const std::function<void(const std::string&, std::string&)>& plant) {
  for (const std::string& pattern : patterns) {
    for (const bool sensitive : {true, false}) {
      TRegularExpression re(nullptr);
      re.SetCaseSensitive(sensitive);
      re.SetRegularExpression(AnsiString(pattern));
      re.BuildTokenList();
      const engine::SearchPlan plan(re.TokenList());
      for (int t = 0; t < texts; ++t) {
        std::string text = gen.Text();
        plant(pattern, text);
        const std::int64_t expected = Reference(re.TokenList(), text);
        std::string label = what;
        label.append("«").append(pattern).append("» on «").append(text).append("»");
        if (sensitive) label += " case-sensitive";
        ASSERT_STREQ(plan.StrategyName(), strategy) << label;
        ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
        ASSERT_NO_FATAL_FAILURE(CheckTunings(re.TokenList(), text, expected, gen, label));
      }
    }
  }
}

// Each of `patterns` (case-sensitive) on each of `texts`: the plan must
// pick `strategy`, and the plan alone and the component must agree with
// the matcher on every road.
void CheckTexts(Generator& gen, const std::vector<std::string>& patterns, const char* strategy,
                const std::vector<std::string>& texts) {
  for (const std::string& pattern : patterns) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(AnsiString(pattern));
    re.BuildTokenList();
    const engine::SearchPlan plan(re.TokenList());
    ASSERT_STREQ(plan.StrategyName(), strategy) << pattern;
    for (const std::string& text : texts) {
      const std::int64_t expected = Reference(re.TokenList(), text);
      const std::string label = "«" + pattern + "» on " + std::to_string(text.size()) + " bytes";
      // The answer alone (nothing measured, no observer): the strategy's
      // own quickest road.
      ASSERT_EQ(plan.Search(text, nullptr).position, expected) << label << " (answer alone)";
      ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
    }
  }
}

// The forward scan's early candidates (ForwardScan.cpp): programs whose
// start finder judges by one byte, a prefix literal or an inner item, on
// texts where false candidates come before the match, fewer or more than
// the candidates checked one by one, some with runs longer than those
// checks may read; every count of candidates, none included, gives the
// matcher's answer and extent.  Each plan searches every text a few times
// on one cache, so that the first-end automaton judges an inner item's
// jumps short on some texts and leaves the early candidates (and takes
// them up again on a new plan).
TEST(EngineDifferential, EarlyCandidatesAgreeWithTheStepByStepMatcher) {
  Generator gen(71);
  struct Case {
    const char* pattern;
    std::string false_candidate;  // a near-miss, planted again and again
    std::string match;
  };
  const Case cases[] = {
      {"1[0-9][0-9][0-9]", "14-7 ", "1711"},
      {"zc[a-f]+[0-9]", "zcbx", "zca7"},
      {"q[a-z]*e", "q" + std::string(70, 'x') + " ", "qxxe"},
      {"[A-Z][a-z]+ [a-z]+", "A, ", "Boy of"},
      {"x[0-9]+y", "x12z", "x3y"},
      {"status=5[0-9]+ ", "status=200 ", "status=503 "},
      {"[0-9]+:[0-9]+", "2024-03-05T", "00:00"},
      {"[a-z]+=[0-9]+", "svc=billing ", "q=2674"},
      // the walk's runs: a next set that shares bytes with the run's, and
      // a rest past the next class that fails late
      {"[0-9]+[0-9x]:[0-9]", "12x-", "7x:5"},
      {"[0-9]+:[0-9]+:[0-9]+", "12:34 ", "1:2:3"},
  };
  for (const Case& c : cases) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(AnsiString(c.pattern));
    re.BuildTokenList();
    ASSERT_STREQ(engine::SearchPlan(re.TokenList()).StrategyName(), "forward scan") << c.pattern;
    std::vector<std::unique_ptr<engine::SearchPlan>> plans;
    for (const std::uint32_t count : {0U, 1U, 2U, 8U, 64U}) {
      engine::SearchPlan::Tuning tuning;
      tuning.early_candidates = count;
      plans.push_back(std::make_unique<engine::SearchPlan>(re.TokenList(), tuning));
    }
    // The walk of the first starts that stands in for the candidates where
    // an inner item's finder does not pay: none, a byte, a few, the whole
    // text.
    for (const std::size_t walk : {0U, 1U, 5U, 4096U}) {
      engine::SearchPlan::Tuning tuning;
      tuning.early_walk = walk;
      plans.push_back(std::make_unique<engine::SearchPlan>(re.TokenList(), tuning));
    }
    std::vector<engine::SearchCache> caches(plans.size());
    for (const int misses : {0, 1, 7, 8, 9, 20}) {
      for (const bool matched : {true, false}) {
        std::string text = gen.Text().substr(0, 5);
        for (int k = 0; k < misses; ++k) text += c.false_candidate + gen.Text().substr(0, 3);
        if (matched) text += c.match;
        text += gen.Text().substr(0, 4);
        const auto [expected, covers] = ReferenceFrom(re.TokenList(), text, 1);
        const std::string label = std::string("«") + c.pattern + "» on «" + text + "»";
        for (std::size_t i = 0; i < plans.size(); ++i) {
          for (int again = 0; again < 8; ++again)
            ASSERT_EQ(plans[i]->Search(text, caches[i], nullptr).position, expected)
                << label << " plan " << i;
          const engine::SearchOutcome o = plans[i]->Search(text, caches[i], nullptr, {1, true});
          EXPECT_EQ(o.position, expected) << label << " plan " << i;
          EXPECT_EQ(o.length, expected != 0 ? covers : 0) << label << " (extent)";
        }
        ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
      }
    }
  }
}

// Literal programs, which no automaton searches (the start finder's pair
// search up to 64 bytes, the two-way search beyond, or for sets of more
// than three bytes): periodic literals over texts of near-copies, long
// ones across the 64-byte limit, ignoring case, with a set in front; the
// texts plant whole copies, copies cut short and copies with one byte
// changed, at the start, in the middle and at the end.
TEST(EngineDifferential, LiteralProgramsAgreeWithTheStepByStepMatcher) {
  Generator gen(99);
  const std::string periodic70 = std::string(70, 'a') + "b";
  const std::string mixed = "abAB--abaab" + std::string(60, 'b') + "aBa";
  CheckPlantedTexts(
      gen, {"ab", "aab", "aaaab", periodic70, mixed, "[0-9]ab", "ab[~ab]ab"}, "literal", 12,
      "literal ", [&gen](const std::string& pattern, std::string& text) {
        const std::string plant = pattern[0] == '['        ? "7ab"
                                  : pattern == "ab[~ab]ab" ? "abxab"
                                                           : pattern;
        std::string copy = plant;
        if (gen.Chance(40))
          copy.resize(static_cast<std::size_t>(gen.Below(static_cast<int>(copy.size()))));
        if (!copy.empty() && gen.Chance(30))
          copy[static_cast<std::size_t>(gen.Below(static_cast<int>(copy.size())))] = 'A';
        const std::size_t at = gen.Below(3) == 0 ? 0
                               : gen.Chance(50)  ? text.size()
                                                 : text.size() / 2;
        text.insert(at, copy + (gen.Chance(50) ? copy : std::string()));
      });
}

// A leading run of classes that holds two small sets or more and a large
// one is the start finder's prefix literal whole: a program of such
// classes only is a literal («a.b», a hex run after «0x»), one with a star
// after the run goes by the forward scan with that literal.  The texts
// plant pieces of the run, with a byte of a large set changed now and
// then, so that the pair the finder searches lets through starts whose
// other sets fail; long texts of a line repeated make the choice from a
// sample of the bytes and count the false candidates on the way (both
// roads, and every tuning).
TEST(EngineDifferential, PrefixRunsOfLargeSetsAgreeWithTheStepByStepMatcher) {
  Generator gen(131);
  const auto plant = [&gen](const std::string&, std::string& text) {
    static const char* const kPieces[] = {"ab",   "abac", "abcac", "a.b", "aBa", "c..",   "c.a.b",
                                          "abaa", "aca",  "ab.ac", "abc", "bc.", "cAB.*a"};
    for (int i = gen.Below(4); i > 0; --i) {
      std::string piece = kPieces[gen.Below(13)];
      if (gen.Chance(30))
        piece[static_cast<std::size_t>(gen.Below(static_cast<int>(piece.size())))] = '-';
      text.insert(static_cast<std::size_t>(gen.Below(static_cast<int>(text.size()) + 1)), piece);
    }
  };
  CheckPlantedTexts(gen, {"a.b", "ab[abc.][abc.]c", "[~b]aB[abc.]", "c[abc.][abc.]\\.a"}, "literal",
                    10, "prefix of large sets ", plant);
  CheckPlantedTexts(gen, {"ab[abc.][abc.]c*a", "a.b+c", "c[abc.][abc.]\\.a*b"}, "forward scan", 10,
                    "prefix of large sets ", plant);
  // Such a run as the head or the rest of a «.*» program, found whole by
  // its own start finder.
  CheckPlantedTexts(gen, {"a.b.*c", "c[abc.][abc.]\\..*a"}, ".* inside", 10,
                    "prefix of large sets ", plant);
  CheckPlantedTexts(gen, {".*a.b", ".*c[abc.]a"}, "led by .*", 10, "prefix of large sets ", plant);
  // Lines where the small sets of the run are on every line at their
  // distance and a large one tells the match: a hex run after «0x» and a
  // key with two digits, each matching once near the end or not at all.
  std::string trace;
  std::string log;
  // Five hex digits in lower case with a letter somewhere among them: each
  // position holds a digit often, so that no pair of offsets keeps the
  // candidates rare, and the finder turns to all positions at once on the
  // tunings that judge them often.
  const auto hex5 = [&gen] {
    std::string out;
    for (int k = 0; k < 5; ++k) out += "0123456789abcdef"[gen.Below(16)];
    if (out.find_first_of("abcdef") == std::string::npos)
      out[static_cast<std::size_t>(gen.Below(5))] = static_cast<char>('a' + gen.Below(6));
    return out;
  };
  for (int i = 0; trace.size() < 9000; ++i) {
    trace += "dev 0x" + hex5() + ": reg 0x" + hex5() + " = 0x12ab\n";
    log += "took=" + std::to_string(i % 10) + "." + std::to_string(100 + i % 900) + "s ok\n";
  }
  CheckTexts(gen, {"0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]", "took=[0-9][0-9]\\.[0-9]"},
             "literal", {trace, trace + "0x12AB3", log, log + "took=12.5s"});
  for (const std::string& text : {trace, trace.substr(0, 6000) + "0x12AB3" + trace}) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(AnsiString("0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]"));
    re.BuildTokenList();
    const std::int64_t expected = Reference(re.TokenList(), text);
    ASSERT_NO_FATAL_FAILURE(CheckTunings(re.TokenList(), text, expected, gen, "hex trace"));
  }
  // A pair common by the table («e» and «e»): all positions at once.
  std::string words;
  while (words.size() < 6000) words += gen.Chance(50) ? "here eve, " : "the eye. ";
  CheckTexts(gen, {"e[a-c.]e", "e.e[a-c]"}, "literal",
             {words, words + "ebe", words.substr(0, 2000) + "e.ea" + words, "eaeb"});
  CheckTexts(gen, {"took=[0-9][0-9]\\.[0-9]+s", "0x[0-9A-F][0-9A-F][0-9A-F]*:"}, "forward scan",
             {trace, trace + "0x12:", log, log.substr(0, 4000) + "took=12.5s" + log});
}

// A capital, letters, then a run of letters that each come often in text
// but together rarely: the start finder searches the run (its inner item
// by the run's rate), and each find is judged from the last byte before it
// that no letter item takes.  Texts of words with the run's letters, the
// run planted after a capital, after a small letter, cut short, or not at
// all.
TEST(EngineDifferential, InnerRunAfterACapitalAgreesWithTheStepByStepMatcher) {
  Generator gen(173);
  CheckPlantedTexts(gen, {"[AB][a-c]+abc", "[BC][a-c]+acca"}, "forward scan", 14, "inner run ",
                    [&gen](const std::string&, std::string& text) {
                      static const char* const kPieces[] = {"Aabc", "Babab",  "abc",   "Cacca",
                                                            "Bcca", "aBacca", "A.abc", "Bc"};
                      for (int i = gen.Below(4); i > 0; --i)
                        text.insert(
                            static_cast<std::size_t>(gen.Below(static_cast<int>(text.size()) + 1)),
                            kPieces[gen.Below(8)]);
                    });
  std::string words;
  while (words.size() < 9000) words += gen.Chance(10) ? "Abba cab. " : "Bac bacca ab. ";
  CheckTexts(gen, {"[AB][a-c]+abc", "[BC][a-c]+acca"}, "forward scan",
             {words, words + "Bcacca", words.substr(0, 3000) + "Cbacca" + words, "Babc" + words});
}

// Programs H «.*» T: a literal H (found by its start finder alone), one
// with a set or a star (found by its automaton), T of classes or not, near
// the end or far from it; the
// texts plant H and T in either order, cut short or repeated, so that the
// last T falls before, inside and after the first H.
TEST(EngineDifferential, DotStarInsideProgramsAgreeWithTheStepByStepMatcher) {
  Generator gen(77);
  CheckPlantedTexts(
      gen, {"ab.*c", "ab.*ab", "aab.*ba", "[0-9]a.*b", "ab*c.*ca", "ab.*c[ab]"}, ".* inside", 16,
      "", [&gen](const std::string&, std::string& text) {
        const std::string pieces[] = {"ab", "aab", "7a", "abbc", "c", "ca", "ba", "b"};
        for (int k = gen.Below(4); k > 0; --k) {
          const std::size_t at =
              gen.Chance(50) ? text.size() : gen.Below(static_cast<int>(text.size()) + 1);
          text.insert(at, pieces[gen.Below(8)]);
        }
        // A last T further from the end than the comparison near the end
        // reaches: the automaton finds it.
        if (gen.Chance(30)) text += std::string(300, 'x');
      });
}

// Programs H «.*» P₁ «.*» … «.*» Pₙ: the pieces found backwards one after
// the other (each by its literal finder, by the comparison near the end or
// by its automaton), forwards after the first H by their finders or by the
// rest's automaton; more stars than the plan splits at, a last piece that
// is not a run of classes, and a piece led by a star.  The texts plant the
// pieces in any order, cut short or repeated, so that a piece's last
// occurrence falls before, inside and after the one of the piece before.
TEST(EngineDifferential, SeveralDotStarsAgreeWithTheStepByStepMatcher) {
  Generator gen(83);
  CheckPlantedTexts(
      gen,
      {"ab.*c.*ba", "a.*b.*c", "ab.*[0-9]c.*ca", "[0-9]a.*b+c.*a", "ab.*c.*a.*bb",
       "a.*b.*c.*a.*b.*c", "ab.*ca.*b*c", "ab.*c*b.*a", "ab.*ba.*ab", "aa.*aa.*aa", "ab.*bab.*ba"},
      ".* inside", 12, "", [&gen](const std::string&, std::string& text) {
        // Pieces that overlap one another («abab», «aaaa»): an occurrence
        // that shares a byte with the piece before does not count.
        const std::string pieces[] = {"ab", "c", "ba", "7c",  "ca",   "bbc", "7a",
                                      "bb", "a", "b",  "cab", "abab", "aaaa"};
        for (int k = gen.Below(6); k > 0; --k) {
          const std::size_t at =
              gen.Chance(50) ? text.size() : gen.Below(static_cast<int>(text.size()) + 1);
          text.insert(at, pieces[gen.Below(13)]);
        }
        // The last piece further from the end than the comparison near the
        // end reaches.
        if (gen.Chance(30)) text += std::string(300, 'x');
      });
}

// H «.*» M «.*» T with the pieces far apart: the first M and T after the
// first H and the last T and M before it at distances around the stretches
// a text in memory is read in from both ends (4 KiB, growing twice), T
// missing (the two sides meet), T only before the last M, H only after it,
// M and T across the edge of a block read backwards.
TEST(EngineDifferential, SeveralDotStarsFarApart) {
  Generator gen(84);
  const std::string far(70000, 'x'), near(300, 'x');
  std::vector<std::string> texts = {"ab" + far + "cd" + near + "ef",
                                    "ab" + near + "cd" + far + "ef" + far,
                                    "ab" + far + "cd" + far,
                                    "ab" + far + "ef" + near + "cd" + near,
                                    "cd" + far + "ef" + "ab" + near,
                                    "xab" + near + "cd" + "ef" + far + "ab" + "cd" + near,
                                    far + "ab" + "ef" + "cd" + far + "efab"};
  for (const std::size_t ahead : {0, 4093, 4096, 12289, 40000})
    for (const std::size_t behind : {0, 257, 4350, 20000}) {
      const std::string gap(ahead, 'x'), tail(behind, 'x');
      std::string planted = "x7ab";
      planted.append(gap).append("cd").append(3000, 'x').append("ef").append(tail);
      texts.push_back(planted);
      planted = "xab";
      planted.append(gap).append("cd").append(tail);
      texts.push_back(planted);
      planted = "ab";
      planted.append("ef").append(gap).append("cd").append(tail).append("e");
      texts.push_back(planted);
    }
  // A T at the first byte of the last 4 KiB (the first block a stream is
  // read backwards in) and an M before it that shares its byte: no match
  // but for an M further back.
  for (const std::size_t before : {5000, 9000}) {
    std::string planted = "ab" + std::string(before, 'x') + "cde" + std::string(4094, 'x');
    texts.push_back(planted);
    texts.push_back(planted.replace(100, 2, "cd"));
  }
  CheckTexts(gen, {"ab.*cd.*ef", "[0-9a]b.*c[a-d].*e+f", "ab.*cd.*de"}, ".* inside", texts);
}

// H «.*» M «.*» T of literals, the answer alone: after the first H the
// finders look for M and then T forwards while the pieces are found
// backwards from the end, in stretches of the same size, and when the two
// sides meet on T with no T found, nothing matches.  One T planted at
// every start around where they meet, with no byte left unread between
// them or one.
TEST(EngineDifferential, SeveralDotStarsWhereBothSidesMeet) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression(AnsiString("ab.*cd.*ef"));
  re.BuildTokenList();
  const engine::SearchPlan plan(re.TokenList());
  for (std::size_t size = 8450; size <= 8457; ++size)
    for (std::size_t at = 4090; at <= 4106; ++at) {
      std::string text = "abcd" + std::string(size - 4, 'x');
      text.replace(at, 2, "ef");
      const std::int64_t expected = Reference(re.TokenList(), text);
      ASSERT_EQ(expected, 1);
      ASSERT_EQ(plan.Search(text, nullptr).position, expected)
          << size << " bytes, T at " << at << " (0-based)";
      text.replace(at, 2, "eg");
      ASSERT_EQ(plan.Search(text, nullptr).position, 0) << size << " bytes, no T";
    }
}

// Programs H «.*» «$» with H a literal: the first H is the answer, found
// by its finder; the match runs to the end.  The texts plant H whole, cut
// short or changed, at the start, in the middle and as the last bytes.
TEST(EngineDifferential, LiteralThenDotStarToTheEndAgreesWithTheStepByStepMatcher) {
  Generator gen(79);
  CheckPlantedTexts(gen, {"ab.*$", "aab.*.*$", "a[bB]c.*$"}, "end-anchored", 16, "",
                    [&gen](const std::string& pattern, std::string& text) {
                      std::string copy = pattern.substr(0, pattern.find('.'));
                      if (copy == "a[bB]c") copy = gen.Chance(50) ? "abc" : "aBc";
                      if (gen.Chance(30)) copy.resize(copy.size() - 1);
                      const std::size_t at = gen.Below(3) == 0 ? 0
                                             : gen.Chance(50)  ? text.size()
                                                               : text.size() / 2;
                      text.insert(at, copy);
                    });
}

// Programs that end in «.*»: their backward run from the first match end
// leaves the trailing stars out.  H whole, cut short or repeated, with
// earlier starts of H that fail (an «a» with no «b» after it).
TEST(EngineDifferential, TrailingDotStarAgreesWithTheStepByStepMatcher) {
  Generator gen(81);
  CheckPlantedTexts(gen, {"ab.*", "a[0-9]*b.*", "a[~b]*b.*.*"}, "forward scan", 16, "",
                    [&gen](const std::string&, std::string& text) {
                      const std::string pieces[] = {"ab", "a12b", "a", "a1", "aab", "xab"};
                      for (int k = gen.Below(3) + 1; k > 0; --k) {
                        const std::size_t at = gen.Below(static_cast<int>(text.size()) + 1);
                        text.insert(at, pieces[gen.Below(6)]);
                      }
                    });
}

// «^» before «.*» adds nothing to the answer from position 1 (searched as
// «.*T»), and still rules out every later position; «.*X$» is answered by
// a run of X backwards from the end.  X planted whole or cut short, at
// the start, in the middle and as the last bytes.
TEST(EngineDifferential, DotStarAtAnEdgeAgreesWithTheStepByStepMatcher) {
  Generator gen(82);
  const auto plant = [&gen](const std::string&, std::string& text) {
    const std::string pieces[] = {"ab", "a12b", "a", "b", "a1"};
    for (int k = gen.Below(3); k > 0; --k) {
      const std::size_t at =
          gen.Chance(50) ? text.size() : gen.Below(static_cast<int>(text.size()) + 1);
      text.insert(at, pieces[gen.Below(5)]);
    }
  };
  CheckPlantedTexts(gen, {"^.*ab", "^.*a[0-9]*b"}, "led by .*", 16, "", plant);
  CheckPlantedTexts(gen, {".*ab$", ".*a[0-9]*b$", ".*.*a[~c]*b$"}, "end-anchored", 16, "", plant);
}

// H «.*» T where T is far from the end and from the first H: beyond the
// bytes after H that are looked at first, and beyond those compared near
// the end.
TEST(EngineDifferential, DotStarInsideFarFromBothEnds) {
  Generator gen(78);
  const std::string far(70000, 'x'), near(300, 'x');
  std::vector<std::string> texts = {
      "ab" + far + "c" + near, "xxab" + near + "c" + far, "ab" + far,
      far + "c" + "ab" + near, far + "ab" + near + "cab", "7a" + far + "7ab" + near + "b" + far};
  // The first T after H and the last T at distances around the stretches
  // a text in memory is read in from both ends (4 KiB, growing twice):
  // either may be the nearer, T may lie across a stretch's edge, and H
  // may follow the last T.
  for (const std::size_t ahead : {0, 4094, 4095, 4096, 12287, 12289, 40000})
    for (const std::size_t behind : {0, 257, 4350, 20000}) {
      const std::string gap(ahead, 'x'), tail(behind, 'x');
      std::string planted = "x7ab";
      planted.append(gap).append("cb").append(3000, 'x').append("cb").append(tail);
      texts.push_back(planted);
      planted = "x7";
      planted.append(gap).append("cb").append(tail).append("7ab").append(ahead % 7, 'x');
      texts.push_back(planted);
    }
  CheckTexts(gen, {"ab.*c", "[0-9]a.*b"}, ".* inside", texts);
}

// H «.*» T with a T of more than 16 classes, found backwards by its
// reverse literal finder: T whole, cut short by a byte or changed in one,
// far from the end and from H, across the end of the text's first block.
TEST(EngineDifferential, DotStarInsideWithALongTail) {
  Generator gen(80);
  const std::string tail = "deadline exceeded!", far(70000, 'x'), near(300, 'x');
  std::string changed = tail;
  changed[9] = 'E';
  const std::string cut = tail.substr(0, tail.size() - 1);
  const std::vector<std::string> texts = {"ab" + far + tail + near,
                                          "xxab" + near + tail + far,
                                          "ab" + far + cut + near,
                                          far + tail + "ab" + near,
                                          "ab" + near + tail + far + changed,
                                          "ab" + near + tail + near + tail,
                                          std::string(4090, 'y') + "ab" + tail + far};
  CheckTexts(gen, {"ab.*deadline exceeded!", "[0-9a]b.*dead[a-z]ine exceeded!"}, ".* inside",
             texts);
}

// Programs with a rare literal after a star (the inner literal road): the
// part before it nullable or not, able to span back over earlier
// occurrences («[a-z]+» takes «zq» too) or holding «.», the part after it
// empty, fixed or starred, ignoring case or not.  The texts plant the
// literal with and without what must surround it, at the very start and
// the very end, next to each other and overlapping, so that a match often
// starts before an occurrence judged and failed earlier.
TEST(EngineDifferential, InnerLiteralProgramsAgreeWithTheStepByStepMatcher) {
  Generator gen(55);
  const std::vector<std::string> patterns = {"a*zq", "[ab]+zqb*", "a+b*zq[ab]", "[a-z]+zqa",
                                             "a.b*zq", "[ab]*zq[~c]*b", "b*zqzqa", "[~c]+zq",
                                             "[A-Z]*a+zqB",
                                             // a rarer prefix literal, tried first
                                             "zq[ab]*xj", "zq[a-z]*zqb"};
  const std::string pieces[] = {"zq", "ZQ", "azq",   "zqa", "bzqb",  "zqzq",
                                "z",  "q",  "abzqB", "xj",  "zqabxj"};
  CheckPlantedTexts(gen, patterns, "inner literal", 16, "",
                    [&](const std::string& /*pattern*/, std::string& text) {
                      for (int k = 1 + gen.Below(4); k > 0; --k) {
                        const int where = gen.Below(3);
                        const std::size_t at = where == 0 ? 0
                                               : where == 1
                                                   ? text.size()
                                                   : gen.Below(static_cast<int>(text.size()) + 1);
                        text.insert(at, pieces[gen.Below(11)]);
                      }
                    });
}

// The last T of «.*T» and of H «.*» T, which the measured match runs to,
// found by the backward literal search: texts full of T, T overlapping
// itself, T at the very end or just cut short there, and texts long enough
// that the last T lies past the bytes compared near the end and, for a
// stream read in blocks backwards (4 KiB first), across the first block's
// boundary.  T of one byte, of a letter ignoring case and of a range.
TEST(EngineDifferential, LastTAgreesWithTheStepByStepMatcher) {
  Generator gen(79);
  struct Shape {
    const char* pattern;
    const char* strategy;
  };
  const Shape shapes[] = {{"ab.*aba", ".* inside"},    {".*aba", "led by .*"},
                          {"[0-9]a.*aa", ".* inside"}, {"b.*[0-9]c", ".* inside"},
                          {".*[0-9]c", "led by .*"},   {"c.*Ab", ".* inside"}};
  const std::string pieces[] = {"aba", "ababa", "aa", "aaa", "7c", "Ab", "aB", "ab", "7a", "c"};
  for (const Shape& shape : shapes) {
    for (const bool sensitive : {true, false}) {
      TRegularExpression re(nullptr);
      re.SetCaseSensitive(sensitive);
      re.SetRegularExpression(AnsiString(shape.pattern));
      re.BuildTokenList();
      ASSERT_STREQ(engine::SearchPlan(re.TokenList()).StrategyName(), shape.strategy);
      for (int t = 0; t < 12; ++t) {
        std::string text = gen.Text();
        for (int k = 1 + gen.Below(6); k > 0; --k)
          text.insert(static_cast<std::size_t>(gen.Below(static_cast<int>(text.size()) + 1)),
                      pieces[gen.Below(10)]);
        const std::string& t_piece = pieces[gen.Below(10)];
        switch (gen.Below(4)) {
          case 0:  // the last T far from the end
            text += std::string(static_cast<std::size_t>(300 + gen.Below(5000)), 'x');
            break;
          case 1:  // a T across the boundary of the first block read backwards
            text += t_piece + std::string(4096 - 1 - static_cast<std::size_t>(gen.Below(2)), 'x');
            break;
          case 2:  // a T at the very end, or cut short there
            text += gen.Chance(50) ? t_piece : t_piece.substr(0, t_piece.size() - 1);
            break;
          default:
            break;
        }
        const std::int64_t expected = Reference(re.TokenList(), text);
        const std::string label = "«" + std::string(shape.pattern) + "» on " +
                                  std::to_string(text.size()) + " bytes ending «" +
                                  text.substr(text.size() > 40 ? text.size() - 40 : 0) + "»" +
                                  (sensitive ? " case-sensitive" : "");
        ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
        ASSERT_NO_FATAL_FAILURE(CheckTunings(re.TokenList(), text, expected, gen, label));
      }
    }
  }
}

// The inner literal road over longer texts: a literal the table takes for
// the rarest that the text holds every few dozen bytes (the search moves
// to the next literal), the only literal held that densely (the forward
// scan takes over), occurrences whose part before reaches back far (so
// does the forward scan), a literal the text never holds, and a log line
// shape whose rare field comes last, matched on the last line or none.
TEST(EngineDifferential, InnerLiteralDenseAndRareOccurrences) {
  Generator gen(56);
  std::string dense;
  while (dense.size() < 8000) dense += gen.Chance(50) ? "bazqbb.-a" : "azqab-*xaa";
  std::string log;
  for (int i = 0; log.size() < 10000; ++i)
    log += "took=" + std::to_string(i % 7) + "." + std::to_string(100 + i % 900) + "s ver=2." +
           std::to_string(i % 13) + "." + std::to_string(i % 5) + " msg=ok\n";
  // Occurrences that cannot end a match, closer than any literal pays:
  // with one literal only, the forward scan takes over.
  std::string misses;
  while (misses.size() < 3000) misses += "-xjab*";
  // Sparse occurrences that the part before the literal reaches back over
  // to the text's start: the backward runs read too much, and the forward
  // scan takes over.
  std::string spans;
  for (int i = 0; i < 20; ++i) spans += std::string(1000, 'b') + "zq";
  const std::string texts[] = {dense,
                               misses + "baxj",
                               spans + "zqa",
                               dense + "xjb",
                               "xjb" + dense,
                               dense.substr(0, 5000) + "bbxjbb" + dense.substr(5000),
                               log,
                               log + "took=30.000s ver=2.14.1 client=203.0.113.9\n",
                               "took=1.5s ver=2.1.3 client" + log};
  const std::string patterns[] = {"a+zq[ab]*xj", "a*zq[~x]*xjb", "[ab]+xj", "[a-z]+zqa",
                                  R"([0-9]+\.[0-9]+s ver=[0-9]+\.[0-9]+\.[0-9]+ client)"};
  for (const std::string& pattern : patterns) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(AnsiString(pattern));
    re.BuildTokenList();
    ASSERT_STREQ(engine::SearchPlan(re.TokenList()).StrategyName(), "inner literal") << pattern;
    for (const std::string& text : texts) {
      const std::int64_t expected = Reference(re.TokenList(), text);
      const std::string label = "«" + pattern + "» on " + std::to_string(text.size()) + " bytes";
      ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
      ASSERT_NO_FATAL_FAILURE(CheckTunings(re.TokenList(), text, expected, gen, label));
    }
  }
  // «.» before the literal: no byte is a barrier, and with an observer the
  // forward scan takes over once the floor lags far behind.
  TRegularExpression re(nullptr);
  re.SetRegularExpression(AnsiString("a.b*zq"));
  re.BuildTokenList();
  ASSERT_STREQ(engine::SearchPlan(re.TokenList()).StrategyName(), "inner literal");
  std::string far;
  for (int i = 0; i < 40; ++i) far += std::string(2000, 'c') + "zq";
  for (const std::string& text : {far, far + "axbzq", "axzq" + far}) {
    const std::int64_t expected = Reference(re.TokenList(), text);
    const std::string label = "«a.b*zq» on " + std::to_string(text.size()) + " bytes";
    ASSERT_NO_FATAL_FAILURE(CheckComponent(re, text, expected, gen, label));
  }
}

// Token lists assembled in code, also in shapes the builder never makes:
// anchors anywhere, repeats that are not last, repeats of anchors and of
// repeats.  Chains among them go through the automata, the others through
// the fallback; all must agree with the matcher.
class ListMaker {
 public:
  explicit ListMaker(Generator& gen) : gen_(gen) {}

  void Fill(TTokenList& list, int depth, bool chain_only) {
    const int n = gen_.Below(4);
    for (int i = 0; i < n; ++i) Simple(list, /*anchors=*/true);
    if (depth < 3 && gen_.Chance(60)) {
      TToken& r = AddToken(list, ttRepeat);
      if (!chain_only && gen_.Chance(20)) {
        r.Token()->SetTokenType(gen_.Chance(50) ? ttStartOfLine : ttEndOfLine);
      } else if (!chain_only && gen_.Chance(10)) {
        r.Token()->SetTokenType(ttRepeat);
        Simple(*r.Token()->TokenList(), false);
      } else {
        SimpleInto(*r.Token());
      }
      Fill(*r.TokenList(), depth + 1, chain_only);
      if (!chain_only && gen_.Chance(30)) Simple(list, true);  // after the repeat
    }
  }

 private:
  void SimpleInto(TToken& t) {
    switch (gen_.Below(3)) {
      case 0:
        t.SetTokenType(ttAnyChar);
        break;
      case 1:
        t.SetTokenType(ttChar);
        t.SetChar(static_cast<unsigned char>("abc"[gen_.Below(3)]));
        break;
      default: {
        t.SetTokenType(ttCharSet);
        TSetOfChar set;
        for (char c : std::string("abc"))
          if (gen_.Chance(50)) set.Include(static_cast<unsigned char>(c));
        t.SetCharSet(set);
      }
    }
  }
  void Simple(TTokenList& list, bool anchors) {
    if (anchors && gen_.Chance(15)) {
      AddToken(list, gen_.Chance(50) ? ttStartOfLine : ttEndOfLine);
      return;
    }
    SimpleInto(AddToken(list, ttAnyChar));
  }
  Generator& gen_;
};

TEST(EngineDifferential, HandBuiltListsAgreeWithTheStepByStepMatcher) {
  Generator gen(77);
  ListMaker maker(gen);
  int fallbacks = 0;
  for (int i = 0; i < 1500 / kScale; ++i) {
    TTokenList list;
    const bool chain_only = gen.Chance(50);
    maker.Fill(list, 0, chain_only);
    const engine::SearchPlan plan(list);
    if (chain_only) {
      EXPECT_TRUE(plan.Compiled()) << testing::ListText(list);
    }
    fallbacks += plan.Compiled() ? 0 : 1;
    for (int t = 0; t < 5; ++t) {
      const std::string text = gen.Text();
      const std::int64_t expected = Reference(list, text);
      const std::string label = testing::ListText(list) + " on «" + text + "»";
      ASSERT_EQ(plan.Search(text, nullptr).position, expected) << label;
      Observer observer;
      ASSERT_EQ(plan.Search(text, &observer).position, expected) << label;
      ASSERT_EQ(observer.next_,
                expected != 0 ? expected : static_cast<std::int64_t>(text.size()) + 1)
          << label;
      classlib::TStringStream stream(text);
      ASSERT_EQ(
          plan.SearchStream(stream, static_cast<std::int64_t>(text.size()), 2, nullptr).position,
          expected)
          << label;
    }
  }
  EXPECT_GT(fallbacks, 100 / kScale);  // the generator does reach the fallback
}

TEST(EngineDifferential, NonChainListIsSearchedStepByStepAndAgrees) {
  // [R('a'){'b'}, 'c']: a repeat that is not last.  The matcher tries the
  // continuation «b» after the repeat and then «c» at the repeat's start.
  TTokenList list;
  TToken& r = AddToken(list, ttRepeat);
  r.Token()->SetTokenType(ttChar);
  r.Token()->SetChar('a');
  AddToken(*r.TokenList(), ttChar).SetChar('b');
  AddToken(list, ttChar).SetChar('c');
  const engine::SearchPlan plan(list);
  EXPECT_FALSE(plan.Compiled());
  for (const char* text : {"cab", "aab", "xcb", "ab", "bc", "c", ""}) {
    EXPECT_EQ(plan.Search(text, nullptr).position, Reference(list, text)) << text;
    classlib::TStringStream stream(text);
    EXPECT_EQ(plan.SearchStream(stream, stream.GetSize(), 1, nullptr).position,
              Reference(list, text))
        << text;
  }
}

}  // namespace
}  // namespace rx
