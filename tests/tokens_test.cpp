// Tokens and token lists: kinds, ownership, deep copies, index errors, and
// chains long enough that recursion would exhaust the stack.
#include <gtest/gtest.h>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "test_support.h"

namespace rx {
namespace {

using testing::ListText;

TEST(TToken, FreshTokenIsAnyCharWithZeroFields) {
  TTokenList list;
  TToken& t = AddToken(list, ttAnyChar);
  EXPECT_EQ(t.TokenType(), ttAnyChar);
  EXPECT_EQ(t.Char(), 0);
  EXPECT_TRUE(t.CharSet().IsEmpty());
  EXPECT_EQ(t.Token(), nullptr);
  EXPECT_EQ(t.TokenList(), nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(&list.Tokens(0), &t);

  TToken& r = AddToken(list, ttRepeat);
  ASSERT_NE(r.Token(), nullptr);
  EXPECT_EQ(r.Token()->TokenType(), ttAnyChar);
  ASSERT_NE(r.TokenList(), nullptr);
  EXPECT_EQ(r.TokenList()->Count(), 0);
}

TEST(TToken, SetTokenTypeTransitions) {
  TTokenList list;
  TToken& r = AddToken(list, ttRepeat);
  TToken* part = r.Token();
  TTokenList* rest = r.TokenList();
  AddToken(*rest, ttChar).SetChar('x');
  r.SetTokenType(ttRepeat);  // same kind: the very same parts
  EXPECT_EQ(r.Token(), part);
  EXPECT_EQ(r.TokenList(), rest);
  EXPECT_EQ(rest->Count(), 1);

  r.SetChar('q');
  r.SetTokenType(ttChar);  // out of repeat: parts destroyed, payload kept
  EXPECT_EQ(r.Token(), nullptr);
  EXPECT_EQ(r.TokenList(), nullptr);
  EXPECT_EQ(r.Char(), 'q');
  r.SetTokenType(ttCharSet);
  r.SetTokenType(ttChar);
  EXPECT_EQ(r.Char(), 'q');
}

TEST(TToken, AssignCopiesOnlyWhatTheKindUses) {
  TTokenList list;
  TToken& source = AddToken(list, ttChar);
  source.SetChar('a');
  TSetOfChar set;
  set.Include('z');
  source.SetCharSet(set);  // not part of a ttChar token
  TToken& target = AddToken(list, ttAnyChar);
  TSetOfChar other;
  other.Include('k');
  target.SetCharSet(other);
  target.Assign(source);
  EXPECT_EQ(target.TokenType(), ttChar);
  EXPECT_EQ(target.Char(), 'a');
  EXPECT_EQ(target.CharSet(), other);
}

TEST(TToken, RepeatCopySharesNothingWithItsSource) {
  auto source = std::make_unique<TTokenList>();
  source->Build("a*b*c", TMetaCharacters(), true);
  TTokenList copy;
  copy.Assign(*source);
  const std::string before = ListText(*source);
  EXPECT_EQ(before, "R('a'){R('b'){'c'}}");
  EXPECT_NE(copy.Tokens(0).TokenList(), source->Tokens(0).TokenList());
  source.reset();
  EXPECT_EQ(ListText(copy), before);
  testing::CheckedSource text("aabbc");
  EXPECT_TRUE(TTokenMatcher(text).MatchTokenList(copy, 1));
}

TEST(TTokenList, DeleteAndClear) {
  TTokenList list;
  AddToken(list, ttChar).SetChar('a');
  TToken& middle = AddToken(list, ttChar);
  middle.SetChar('b');
  TToken& last = AddToken(list, ttChar);
  last.SetChar('c');
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{3}}) {
    EXPECT_THROW(list.Delete(bad), classlib::EListError);
    EXPECT_THROW(list.Tokens(bad), classlib::EListError);
  }
  EXPECT_EQ(ListText(list), "'a' 'b' 'c'");
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(&list.Tokens(1), &last);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  TTokenList empty;
  list.Assign(empty);
  EXPECT_EQ(list.Count(), 0);
}

// A chain of n repeat tokens, each holding the next: «a*a*…a*b».
std::unique_ptr<TTokenList> LongChain(int n) {
  auto head = std::make_unique<TTokenList>();
  TTokenList* list = head.get();
  for (int i = 0; i < n; ++i) {
    TToken& r = AddToken(*list, ttRepeat);
    r.Token()->SetTokenType(ttChar);
    r.Token()->SetChar('a');
    list = r.TokenList();
  }
  AddToken(*list, ttChar).SetChar('b');
  return head;
}

TEST(TTokenList, HundredThousandRepeatsDestroyCopyAndMatch) {
  constexpr int kDepth = 100000;
  auto chain = LongChain(kDepth);
  TTokenList copy;
  copy.Assign(*chain);
  chain.reset();
  int depth = 0;
  for (const TTokenList* l = &copy; l->Count() > 0 && l->Tokens(0).TokenType() == ttRepeat;
       l = l->Tokens(0).TokenList())
    ++depth;
  EXPECT_EQ(depth, kDepth);
  testing::CheckedSource text("aab");
  TTokenMatcher matcher(text, true);
  EXPECT_TRUE(matcher.MatchTokenList(copy, 1));
  matcher.ForgetFailures();
  testing::CheckedSource none("ac");
  EXPECT_FALSE(TTokenMatcher(none, true).MatchTokenList(copy, 1));
  TToken& head = copy.Tokens(0);
  head.SetTokenType(ttChar);  // destroys the whole chain below it
  EXPECT_EQ(copy.Count(), 1);
}

}  // namespace
}  // namespace rx
