// Character sources and the step-by-step matcher on hand-built token lists.
#include <gtest/gtest.h>

#include <functional>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
using testing::CheckedSource;

// --- Sources -------------------------------------------------------------------

TEST(TStringSource, LengthCharactersAndItsOwnText) {
  AnsiString text = "abc";
  TStringSource source(text);
  text = "changed";
  EXPECT_EQ(source.GetLength(), 3);
  EXPECT_EQ(source.GetCharacter(1), 'a');
  EXPECT_EQ(source.GetCharacter(3), 'c');
  EXPECT_THROW(source.GetCharacter(0), classlib::ERangeError);
  EXPECT_THROW(source.GetCharacter(4), classlib::ERangeError);
  EXPECT_EQ(TStringSource("").GetLength(), 0);
}

TEST(TStreamSource, ReadsWholeStreamFromItsFirstByte) {
  classlib::TStringStream stream("abcdefgh");
  stream.SetPosition(4);
  {
    TStreamSource source(stream);
    EXPECT_EQ(stream.GetPosition(), 4);  // creation does not touch it
    EXPECT_EQ(source.GetLength(), 8);
    EXPECT_EQ(source.GetCharacter(1), 'a');
    EXPECT_EQ(source.GetCharacter(5), 'e');
    EXPECT_EQ(stream.GetPosition(), 5);
    stream.SetPosition(0);  // someone else moves it: every access seeks anew
    EXPECT_EQ(source.GetCharacter(8), 'h');
    EXPECT_THROW(source.GetCharacter(9), classlib::EReadError);
    stream.SetPosition(8);
    stream.WriteBuffer("ij", 2);  // grows: seen at the next query
    EXPECT_EQ(source.GetLength(), 10);
    EXPECT_EQ(source.GetCharacter(10), 'j');
  }
  // The source is gone; the stream is whole and usable.
  EXPECT_EQ(stream.GetPosition(), 10);
  EXPECT_EQ(stream.DataString().View(), "abcdefghij");
}

// --- Matcher -------------------------------------------------------------------------

// Builds hand-made lists: literal chars, '.', '^', '$', and "x*" as a
// repeat of x whose continuation is the rest of the shape.
std::unique_ptr<TTokenList> Chain(std::string_view shape) {
  auto head = std::make_unique<TTokenList>();
  TTokenList* list = head.get();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = shape[i];
    const bool starred = i + 1 < shape.size() && shape[i + 1] == '*';
    TToken* t = nullptr;
    if (starred) {
      TToken& r = AddToken(*list, ttRepeat);
      t = r.Token();
      list = r.TokenList();
      ++i;
    } else {
      t = &AddToken(*list, ttAnyChar);
    }
    if (c == '^')
      t->SetTokenType(ttStartOfLine);
    else if (c == '$')
      t->SetTokenType(ttEndOfLine);
    else if (c != '.') {
      t->SetTokenType(ttChar);
      t->SetChar(static_cast<unsigned char>(c));
    }
  }
  return head;
}

struct MatchCase {
  const char* list;
  const char* text;
  std::int64_t start;
  bool expected;
};

class MatchTokenListTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTokenListTest, AnswersAndStaysInsideTheText) {
  const MatchCase& c = GetParam();
  auto list = Chain(c.list);
  for (bool memo : {false, true}) {
    CheckedSource source(c.text);
    TTokenMatcher matcher(source, memo);
    EXPECT_EQ(matcher.MatchTokenList(*list, c.start), c.expected)
        << c.list << " on «" << c.text << "» at " << c.start << (memo ? " (memo)" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    HandBuilt, MatchTokenListTest,
    ::testing::Values(MatchCase{"", "", 1, true}, MatchCase{"", "abc", 4, true},
                      MatchCase{"^", "abc", 1, true}, MatchCase{"^", "abc", 2, false},
                      MatchCase{"$", "abc", 4, true}, MatchCase{"$", "abc", 3, false},
                      MatchCase{"a$", "a\n", 1, false},  // a line break is just a character
                      MatchCase{"ab*", "a", 1, true}, MatchCase{"ab*", "ab", 1, true},
                      MatchCase{"ab*", "ac", 1, true}, MatchCase{"ab*$", "abbb", 1, true},
                      MatchCase{"ab*$", "abbc", 1, false}, MatchCase{"ab*$", "abbc", 2, false},
                      MatchCase{"a*a", "aaa", 1, true}, MatchCase{".*b", "abab", 1, true},
                      MatchCase{"xb*c", "xc", 1, true}, MatchCase{"aa*", "ba", 1, false},
                      MatchCase{"a*^b", "b", 1, true}, MatchCase{"a*^b", "ab", 1, false},
                      MatchCase{"a*b*c*$", "aabbcc", 1, true}, MatchCase{"a*.", "aaa", 3, true},
                      MatchCase{".", "abc", 4, false}, MatchCase{"a*", "", 1, true}));

TEST(TTokenMatcher, ContinuationIsTriedLongestFirst) {
  // «.*b» on «abab»: the continuation is tried at 5 (past the end, no read)
  // and then at 4, where it succeeds.  The any-character repetitions read
  // nothing, so the b at 4 is the only character read.
  auto list = Chain(".*b");
  CheckedSource source("abab");
  TTokenMatcher matcher(source);
  EXPECT_TRUE(matcher.MatchTokenList(*list, 1));
  EXPECT_EQ(source.reads, 1);
}

TEST(TTokenMatcher, EmptyListReadsNothing) {
  TTokenList empty;
  CheckedSource source("abc");
  EXPECT_TRUE(TTokenMatcher(source).MatchTokenList(empty, 2));
  EXPECT_EQ(source.reads, 0);
  EXPECT_EQ(source.length_queries, 0);
}

TEST(TTokenMatcher, TokenMovesAndRepeatLeavesThePosition) {
  TTokenList list;
  TToken& any = AddToken(list, ttAnyChar);
  CheckedSource source("ab");
  TTokenMatcher matcher(source);
  std::int64_t p = 3;
  EXPECT_FALSE(matcher.MatchToken(any, p));  // past the end: fails, still moves
  EXPECT_EQ(p, 4);
  auto chain = Chain("a*b");
  std::int64_t q = 1;
  EXPECT_TRUE(matcher.MatchToken(chain->Tokens(0), q));
  EXPECT_EQ(q, 1);
  q = 2;
  EXPECT_TRUE(matcher.MatchRepeat(chain->Tokens(0), q));
  EXPECT_EQ(q, 2);
}

TEST(TTokenMatcher, RememberingFailuresKeepsEveryAnswer) {
  // «a*a*a*a*a*a*b» on a run of a's: without the memo this takes time like
  // length^6; with it the answer is the same and comes at once.
  auto list = Chain("a*a*a*a*a*a*b");
  const std::string text(300, 'a');
  CheckedSource source(text);
  TTokenMatcher matcher(source, true);
  EXPECT_FALSE(matcher.MatchTokenList(*list, 1));
  CheckedSource hit(text + "b");
  TTokenMatcher matcher2(hit, true);
  EXPECT_TRUE(matcher2.MatchTokenList(*list, 1));
}

TEST(TTokenMatcher, SourceErrorsPassThrough) {
  classlib::TStringStream stream("aaa");
  TStreamSource source(stream);
  struct Failing : TSource {
    unsigned char GetCharacter(std::int64_t) override {
      throw classlib::EReadError("Stream read error");
    }
    std::int64_t GetLength() override { return 5; }
  } failing;
  auto list = Chain("a*b");
  EXPECT_THROW(TTokenMatcher(failing).MatchTokenList(*list, 1), classlib::EReadError);
}

}  // namespace
}  // namespace rx
