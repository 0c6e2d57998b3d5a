// Tokens and token lists: kinds, ownership, deep copies, index errors, and
// chains long enough that recursion would exhaust the stack.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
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

// Every change of kind, byte and set, from each state a token can be in
// (a built set token, one with its own set, a repeat, a plain kind over a
// hidden set, a plain literal):
// each field keeps what was set last, whatever the token holds inside.
TEST(TToken, FieldsSurviveEveryChangeOfState) {
  TTokenList built;
  built.Build("a[xy]", TMetaCharacters(), false);  // folded sets: {a, A}, {x, y, X, Y}
  ASSERT_EQ(built.Count(), 2);
  const TSetOfChar folded_a = built.Tokens(0).CharSet();
  EXPECT_EQ(folded_a.Count(), 2);
  EXPECT_EQ(built.Tokens(1).CharSet().Count(), 4);
  TSetOfChar q;
  q.Include('q');
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    TTokenList list;
    list.Assign(built);
    TTokenList plain;
    TToken& t = start == 4 ? AddToken(plain, ttChar) : list.Tokens(0);
    TSetOfChar want_set = start == 4 ? TSetOfChar() : folded_a;
    TTokenType want_kind = start == 4 ? ttChar : ttCharSet;
    unsigned char want_char = 0;
    if (start == 4) {
      t.SetChar('a');  // a plain literal given a set: the byte stays
      want_char = 'a';
      t.SetCharSet(q);
      want_set = q;
    } else if (start == 1) {
      t.SetCharSet(q);  // its own set
      want_set = q;
    } else if (start == 2) {
      t.SetTokenType(ttRepeat);  // a repeat that keeps the set
      want_kind = ttRepeat;
    } else if (start == 3) {
      t.SetTokenType(ttChar);  // a plain kind over the hidden set
      want_kind = ttChar;
    }
    const auto check = [&] {
      EXPECT_EQ(t.TokenType(), want_kind);
      EXPECT_EQ(t.Char(), want_char);
      EXPECT_EQ(t.CharSet(), want_set);
      EXPECT_EQ(t.Token() != nullptr, want_kind == ttRepeat);
      EXPECT_EQ(t.TokenList() != nullptr, want_kind == ttRepeat);
    };
    check();
    t.SetChar('k');
    want_char = 'k';
    check();
    for (const TTokenType kind : {ttAnyChar, ttRepeat, ttCharSet, ttChar, ttRepeat, ttEndOfLine}) {
      t.SetTokenType(kind);
      want_kind = kind;
      check();
    }
    t.SetCharSet(TSetOfChar());
    want_set = TSetOfChar();
    check();
    t.SetChar(0);
    want_char = 0;
    check();
    // The other token, a shared set, is untouched by all of it; so is the
    // list it was copied from.
    EXPECT_EQ(list.Tokens(1).CharSet(), built.Tokens(1).CharSet());
    EXPECT_EQ(built.Tokens(0).CharSet(), folded_a);
    EXPECT_EQ(built.Tokens(0).TokenType(), ttCharSet);
  }
}

// More distinct sets than the process-wide table of shared sets holds:
// past that point the builder gives tokens sets of their own, with the
// same members, and copies of them outlive their source.
TEST(TTokenList, ManyDistinctSetsBuildAndCopy) {
  constexpr int kSets = 5000;
  std::string pattern;
  std::vector<TSetOfChar> want;
  for (int k = 1; k <= kSets; ++k) {
    pattern += '[';
    TSetOfChar set;
    for (int bit = 0; bit < 13; ++bit) {
      if ((k >> bit & 1) != 0) {
        pattern += static_cast<char>('a' + bit);
        set.Include(static_cast<unsigned char>('a' + bit));
      }
    }
    pattern += ']';
    want.push_back(set);
  }
  for (const bool case_sensitive : {true, false}) {
    auto list = std::make_unique<TTokenList>();
    list->Build(AnsiString(pattern + "hello"), TMetaCharacters(), case_sensitive);
    ASSERT_EQ(list->Count(), kSets + 5);
    TTokenList copy;
    copy.Assign(*list);
    list.reset();
    for (int k = 0; k < kSets; ++k) {
      TSetOfChar set = want[static_cast<std::size_t>(k)];
      if (!case_sensitive)
        for (const std::uint8_t c : want[static_cast<std::size_t>(k)].Members())
          set.Include(static_cast<unsigned char>(std::toupper(c)));
      ASSERT_EQ(copy.Tokens(k).TokenType(), ttCharSet);
      ASSERT_EQ(copy.Tokens(k).CharSet(), set) << k;
    }
    const TToken& h = copy.Tokens(kSets);
    if (case_sensitive) {
      EXPECT_EQ(h.TokenType(), ttChar);
      EXPECT_EQ(h.Char(), 'h');
    } else {
      EXPECT_EQ(h.TokenType(), ttCharSet);
      EXPECT_TRUE(h.CharSet().Contains('h') && h.CharSet().Contains('H'));
      EXPECT_EQ(h.CharSet().Count(), 2);
    }
  }
}

TEST(TSetOfChar, MembersCountAndFullness) {
  struct Case {
    std::vector<int> members;
  } cases[] = {{{}}, {{0}}, {{63, 64}}, {{0, 127, 128, 255}}, {{'a', 'b', 'z', 200}}};
  for (const Case& c : cases) {
    TSetOfChar set;
    for (int m : c.members) set.Include(static_cast<unsigned char>(m));
    const std::vector<std::uint8_t> got = set.Members();
    EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.members);
    EXPECT_EQ(set.Count(), static_cast<int>(c.members.size()));
    EXPECT_EQ(set.IsEmpty(), c.members.empty());
    EXPECT_FALSE(set.IsFull());
    EXPECT_EQ(set.Complement().Count(), 256 - static_cast<int>(c.members.size()));
    EXPECT_EQ(set.Complement().IsFull(), c.members.empty());
  }
  EXPECT_EQ(TSetOfChar::All().Members().size(), 256U);
}

// Lists long enough for many chunks of the largest size: freed, those
// chunks are handed to the next lists, which must see only their own tokens.
TEST(TTokenList, LongListsAfterLongListsHoldTheirOwnTokens) {
  const TMetaCharacters meta;
  for (int round = 0; round < 3; ++round) {
    const char c = static_cast<char>('a' + round);
    std::string pattern(5000, c);
    pattern += "x*";
    pattern += std::string(3000, c);
    TTokenList list;
    list.Build(AnsiString(pattern), meta, true);
    ASSERT_EQ(list.Count(), 5001);
    for (std::int64_t i = 0; i < 5000; i += 999) {
      ASSERT_EQ(list.Tokens(i).TokenType(), ttChar);
      EXPECT_EQ(list.Tokens(i).Char(), static_cast<unsigned char>(c));
    }
    const TToken& repeat = list.Tokens(5000);
    ASSERT_EQ(repeat.TokenType(), ttRepeat);
    EXPECT_EQ(repeat.Token()->Char(), 'x');
    EXPECT_EQ(repeat.TokenList()->Count(), 3000);
    // References stay put while the list grows past what was reserved.
    TToken* first = &list.Tokens(0);
    list.Reserve(10);
    for (int i = 0; i < 3000; ++i) AddToken(list, ttAnyChar);
    EXPECT_EQ(&list.Tokens(0), first);
    EXPECT_EQ(list.Count(), 8001);
    EXPECT_EQ(list.Tokens(8000).TokenType(), ttAnyChar);
  }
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
  // The freed slot is taken again, and the next token gets a slot of its own.
  list.Delete(0);
  AddToken(list, ttChar).SetChar('d');
  AddToken(list, ttChar).SetChar('e');
  AddToken(list, ttChar).SetChar('f');
  EXPECT_EQ(ListText(list), "'c' 'd' 'e' 'f'");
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
