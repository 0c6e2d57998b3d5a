// The component's search end to end: results and progress report sequences,
// every exit of the search loop, handlers that change themselves, and errors
// from handlers and streams.  Every case runs over a string, a stream read
// in small blocks, and a source class of the test's own, which must agree.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
using testing::CheckedSource;
using testing::ProgressLog;

// The three ways of feeding the same text to the engine. Each is a parameter of SearchTest, so
// every TEST_P body runs once per value and must give the same results and reports for all of
// them.
enum class Input { kString, kStream, kOwnSource };

// Sends the text through the entry point that the input kind selects and returns its result: the
// 1-based position of the first match, or 0 for none.
std::int64_t SearchAs(TRegularExpression& re, Input input, const std::string& text) {
  switch (input) {
    case Input::kString:
      return re.SearchString(AnsiString(text));
    case Input::kStream: {
      classlib::TStringStream stream(text);
      // Blocks of three make a text such as "xaab" span more than one block, so matches and
      // positions have to survive block boundaries.
      re.SetStreamBlockSize(3);
      return re.SearchStream(stream);
    }
    case Input::kOwnSource: {
      CheckedSource source(text);
      return re.DoSearch(source);
    }
  }
  // Reached only for a value outside the enumeration; -1 equals no expected result, so such a case
  // fails.
  return -1;
}

class SearchTest : public ::testing::TestWithParam<Input> {
 protected:
  // Installs the log as progress handler and then searches. It does not clear the log, so a test
  // that calls it twice must empty log.lines in between.
  std::int64_t Run(const char* pattern, const std::string& text, bool case_sensitive = true) {
    re.SetRegularExpression(pattern);
    re.SetCaseSensitive(case_sensitive);
    re.SetOnProgress(log.Event());
    return SearchAs(re, GetParam(), text);
  }
  // GoogleTest builds a new fixture for each test and input kind, so settings and log lines carry
  // over only between searches within one test body.
  TRegularExpression re{nullptr};
  ProgressLog log;
};

// Each input kind prints and names its tests by its name.
const char* InputName(Input input) {
  switch (input) {
    case Input::kString:
      return "String";
    case Input::kStream:
      return "Stream";
    case Input::kOwnSource:
      return "OwnSource";
  }
  return "?";
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Input.
void PrintTo(Input input, std::ostream* os) { *os << InputName(input); }

INSTANTIATE_TEST_SUITE_P(Inputs, SearchTest,
                         ::testing::Values(Input::kString, Input::kStream, Input::kOwnSource),
                         [](const ::testing::TestParamInfo<Input>& info) {
                           // The returned name becomes part of the test name, so it must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(InputName(info.param));
                         });

struct ResultCase {
  const char* pattern;
  std::string text;
  bool case_sensitive;
  std::int64_t expected;
};

TEST_P(SearchTest, Results) {
  // No match may start past the last byte: "$" on "abc" would match only at 4 and gives 0, while
  // "b*$" on "abb" gives 2. For the same reason an empty text always gives 0 here, even for the
  // empty pattern. The last row guards against blow-up: plain backtracking could share 60 letters
  // among six stars in about 90 million ways from the first position alone.
  const ResultCase cases[] = {
      {"a+b", "xaab", false, 2},
      {"c", "abc", true, 3},
      {"x", "ab", true, 0},
      {"", "abc", true, 1},
      {"", "", true, 0},
      {"$", "abc", true, 0},
      {"a*", "", true, 0},
      {"^b", "ab", true, 0},
      {"^a", "ab", true, 1},
      {"b$", "abb", true, 3},
      {"A", "xa", false, 2},
      {"A", "xa", true, 0},
      {"[a-c]+d", "xxbcad", true, 3},
      {".*b", "abab", true, 1},
      {"a*^b", "b", true, 1},
      {"a*^b", "xb", true, 0},
      {"\xE9", "x\xC9", false, 2},
      {"b*$", "abc", true, 0},
      {"b*$", "abb", true, 2},
      {"a*a*a*a*a*a*b", std::string(60, 'a'), true, 0},
  };
  // One engine serves all rows, so each setting must replace the last. The two "A" rows differ
  // only in case sensitivity, and the result must change from 2 to 0.
  for (const ResultCase& c : cases) {
    re.SetOnProgress(nullptr);
    re.SetRegularExpression(c.pattern);
    re.SetCaseSensitive(c.case_sensitive);
    EXPECT_EQ(SearchAs(re, GetParam(), c.text), c.expected)
        << "«" << c.pattern << "» on «" << c.text << "»";
  }
}

TEST_P(SearchTest, ReportSequences) {
  struct ReportCase {
    const char* pattern;
    const char* text;
    bool case_sensitive;
    std::int64_t result;
    const char* reports;
  };
  // The figures fit position * 100 / length, capped at 100, where the position moves on after a
  // failure but not after a match. For "a+b" on "xaab", failing at 1 moves to 2 and reports 50;
  // matching at 2 stays there and reports 50 again.
  const ReportCase cases[] = {
      {"a+b", "xaab", false, 2, "Start 0, Step 50, Step 50, Finish 50"},
      {"c", "abc", true, 3, "Start 0, Step 66, Step 100, Step 100, Finish 100"},
      // Percentages never exceed 100 (the raw formula gives 150 here).
      {"x", "ab", true, 0, "Start 0, Step 100, Step 100, Finish 100"},
      {"x", "a", true, 0, "Start 0, Step 100, Finish 100"},
      {"a", "a", true, 1, "Start 0, Step 100, Finish 100"},
      // An empty text: no start position, no Step, nothing divided by zero.
      {"a", "", true, 0, "Start 0, Finish 100"},
      {"", "", true, 0, "Start 0, Finish 100"},
  };
  for (const ReportCase& c : cases) {
    log.lines.clear();
    EXPECT_EQ(Run(c.pattern, c.text, c.case_sensitive), c.result) << c.pattern;
    EXPECT_EQ(log.Text(), c.reports) << "«" << c.pattern << "» on «" << c.text << "»";
  }
}

TEST_P(SearchTest, RefusedStartSendsTheAbortNotice) {
  // The only scripted answer refuses Start, so no position is tried and the notice repeats the
  // percentage of the refused report.
  log.answers = {false};
  EXPECT_EQ(Run("a", "abc"), 0);  // would match at 1
  EXPECT_EQ(log.Text(), "Start 0, Abort 0");
}

TEST_P(SearchTest, RefusedStepAfterAMatchKeepsTheMatch) {
  // The fourth report is the Step after the match at 3. Refusing it drops Finish, sends no Abort
  // and still returns 3.
  log.answers = {true, true, true, false};
  EXPECT_EQ(Run("c", "abcd"), 3);
  EXPECT_EQ(log.Text(), "Start 0, Step 50, Step 75, Step 75");
}

TEST_P(SearchTest, RefusedStepAfterAFailureStopsWithNothing) {
  // The third report follows the failure at 2, so the "d" at 4 is never reached. Unlike a refused
  // Start, this exit sends no Abort.
  log.answers = {true, true, false};
  EXPECT_EQ(Run("d", "abcd"), 0);
  EXPECT_EQ(log.Text(), "Start 0, Step 50, Step 75");
}

TEST_P(SearchTest, RefusedFinishSendsTheNoticeAndKeepsTheResult) {
  log.answers = {true, true, true, false};
  EXPECT_EQ(Run("b", "ab"), 2);
  EXPECT_EQ(log.Text(), "Start 0, Step 100, Step 100, Finish 100, Abort 100");
  log.lines.clear();
  log.answers = {true, true, true, false};
  EXPECT_EQ(Run("z", "ab"), 0);
  EXPECT_EQ(log.Text(), "Start 0, Step 100, Step 100, Finish 100, Abort 100");
}

TEST_P(SearchTest, HandlerThatRemovesItselfGetsNoNotice) {
  int calls = 0;
  re.SetRegularExpression("a");
  re.SetOnProgress(TRegExprProgressEvent::Function(
      [this, &calls](classlib::TObject*, TRegExprStage, std::uint8_t) {
        ++calls;
        // The handler clears the event it is being called from, then refuses Start. The Abort that
        // would follow has no receiver, so the count stays at 1.
        re.SetOnProgress(nullptr);
        return false;
      }));
  EXPECT_EQ(SearchAs(re, GetParam(), "abc"), 0);
  EXPECT_EQ(calls, 1);
}

TEST_P(SearchTest, HandlerThatInstallsAnotherHandsOverTheRest) {
  ProgressLog second;
  bool finish_seen = false;
  re.SetRegularExpression("b");
  re.SetOnProgress(
      TRegExprProgressEvent::Function([&](classlib::TObject*, TRegExprStage stage, std::uint8_t) {
        if (stage != resSearchExpressionFinish) return true;
        finish_seen = true;
        // The swap happens inside the refused Finish, so the notice must go to the handler
        // installed at that moment, not to the one that refused.
        re.SetOnProgress(second.Event());
        return false;
      }));
  EXPECT_EQ(SearchAs(re, GetParam(), "ab"), 2);
  EXPECT_TRUE(finish_seen);
  EXPECT_EQ(second.Text(), "Abort 100");
}

TEST_P(SearchTest, ThrowingHandlerStopsEverything) {
  int calls = 0;
  re.SetRegularExpression("z");
  re.SetOnProgress(TRegExprProgressEvent::Function(
      [&calls](classlib::TObject*, TRegExprStage stage, std::uint8_t) -> bool {
        ++calls;
        if (stage == resSearchExpressionStep) throw classlib::Exception("stop here");
        return true;
      }));
  EXPECT_THROW(SearchAs(re, GetParam(), "abc"), classlib::Exception);
  EXPECT_EQ(calls, 2);  // Start, then the throwing Step; nothing after it
  // The handler would throw again at the next Step, so it goes first; the pattern "z" stays in
  // force.
  re.SetOnProgress(nullptr);
  EXPECT_EQ(SearchAs(re, GetParam(), "abz"), 3);  // still usable
}

TEST_P(SearchTest, RewriteHandlerRunsBeforeTheStartReport) {
  std::vector<std::string> order;
  re.SetRegularExpression("a");
  re.SetOnBuildTokenList(TBuildTokenListEvent::Function(
      [&order](classlib::TObject*, AnsiString&) { order.push_back("rewrite"); }));
  re.SetOnProgress(TRegExprProgressEvent::Function(
      [&order](classlib::TObject*, TRegExprStage stage, std::uint8_t) {
        if (stage == resSearchExpressionStart) order.push_back("start");
        return true;
      }));
  SearchAs(re, GetParam(), "xa");
  // Exactly two entries also prove that the rewrite ran once; the assertion stops the test before
  // the indexing below could run out of range.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "rewrite");
  EXPECT_EQ(order[1], "start");
}

// The rebuild comes first, so a progress handler that the rewrite handler
// installs already hears the search it was installed in.
TEST_P(SearchTest, ProgressHandlerInstalledByTheRewriteHearsThisSearch) {
  re.SetRegularExpression("c");
  re.SetOnBuildTokenList(TBuildTokenListEvent::Function(
      [this](classlib::TObject*, AnsiString&) { re.SetOnProgress(log.Event()); }));
  EXPECT_EQ(SearchAs(re, GetParam(), "abc"), 3);
  EXPECT_EQ(log.Text(), "Start 0, Step 66, Step 100, Step 100, Finish 100");
}

TEST_P(SearchTest, HandlerChangesWaitForTheNextSearch) {
  re.SetRegularExpression("b");
  re.SetOnProgress(
      TRegExprProgressEvent::Function([this](classlib::TObject*, TRegExprStage, std::uint8_t) {
        re.SetRegularExpression("a");
        re.SetCaseSensitive(!re.CaseSensitive());
        // Alternating the quote character, like flipping the case flag, makes every report a real
        // change and not just the first.
        re.MetaCharacters().SetQuoteChar(re.MetaCharacters().QuoteChar() == '#' ? '%' : '#');
        return true;
      }));
  // The running search keeps "b" and finds it at 3; had the new pattern "a" taken effect, the
  // result could not be 3. The changes stay pending until the search below, which gives 1.
  EXPECT_EQ(SearchAs(re, GetParam(), "aab"), 3);
  EXPECT_TRUE(re.RebuildPending());
  re.SetOnProgress(nullptr);
  EXPECT_EQ(SearchAs(re, GetParam(), "aab"), 1);
}

TEST(SearchStream, StartsAtTheFirstByteAndLeavesTheStreamUsable) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("ab");
  classlib::TStringStream stream("abxxab");
  // From offset 3 only the later "ab" would be found, so a result of 1 shows that the search
  // ignores the current position.
  stream.SetPosition(3);
  EXPECT_EQ(re.SearchStream(stream), 1);
  EXPECT_EQ(re.Search("xab"), re.SearchString("xab"));
}

// A stream whose reads fail after a number of bytes.
class FailingStream : public classlib::TMemoryStream {
 public:
  FailingStream(std::string_view text, std::int64_t fail_after) : fail_after_(fail_after) {
    WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // Writing leaves the position at the end, so it is moved back for the first read.
    SetPosition(0);
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // A request that would cross the limit fails whole, before any byte is copied. With a limit of
    // 10 and requests of 4, two succeed and the third throws.
    if (delivered_ + count > fail_after_) throw classlib::EReadError("Stream read error");
    delivered_ += count;
    return TMemoryStream::Read(buffer, count);
  }
  // Read fails: the bytes are not shown in place.
  std::optional<std::span<const unsigned char>> MemoryView() const override { return std::nullopt; }
  // Public so that a test can raise the limit after a failure; the running total is not reset.
  std::int64_t fail_after_;
  std::int64_t delivered_ = 0;
};

TEST(SearchStream, ReadErrorReachesTheCallerAndTheStreamStaysUsable) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("z");
  re.SetStreamBlockSize(4);
  FailingStream stream(std::string(64, 'a'), 10);
  EXPECT_THROW(re.SearchStream(stream), classlib::EReadError);
  stream.fail_after_ = 1 << 20;
  stream.SetPosition(0);
  char first = 0;
  stream.ReadBuffer(&first, 1);
  EXPECT_EQ(first, 'a');
  re.SetRegularExpression("a");
  EXPECT_EQ(re.SearchStream(stream), 1);
}

}  // namespace
}  // namespace rx
