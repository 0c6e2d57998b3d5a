// The metacharacter set and the component's state machine: defaults, which
// writes mark for rebuilding, the rebuild with its rewrite handler, and the
// published-property information.
#include <gtest/gtest.h>

#include <string>

#include "RegularExpression/RegularExpression.h"
#include "classlib/TypeInfo.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
using testing::ListText;

// Collects the ten metacharacters into one string, in the same order as the role numbers 0 to 9
// that testing::SetRole takes: EveryRoleRefusesEveryOtherRolesCharacter writes through a role
// number and reads the result back at that index here, so the two orders must change together. The
// braces build the string from a list of single characters, so a role set to code 0 stays in it as
// an ordinary element and the length remains ten.
std::string Roles(const TMetaCharacters& m) {
  return {static_cast<char>(m.AnyChar()),
          static_cast<char>(m.CharSetClose()),
          static_cast<char>(m.CharSetComplement()),
          static_cast<char>(m.CharSetOpen()),
          static_cast<char>(m.CharSetRange()),
          static_cast<char>(m.EndOfLine()),
          static_cast<char>(m.QuoteChar()),
          static_cast<char>(m.Repeat0OrMoreTimes()),
          static_cast<char>(m.Repeat1OrMoreTimes()),
          static_cast<char>(m.StartOfLine())};
}

// --- TMetaCharacters -------------------------------------------------------------

TEST(TMetaCharacters, DefaultsAndConstructionMarksNothing) {
  TRegularExpression re(nullptr);
  // Read by position: any character «.», set close «]», complement «~», set open «[», range «-»,
  // end of line «$», quote «\», the repeats «*» and «+», start of line «^».
  EXPECT_EQ(Roles(re.MetaCharacters()), ".]~[-$\\*+^");
  EXPECT_EQ(re.MetaCharacters().Owner(), &re);
  EXPECT_FALSE(re.RebuildPending());
}

TEST(TMetaCharacters, RefusedWriteChangesNothingAndNamesTheCharacter) {
  TRegularExpression re(nullptr);
  // A try block instead of EXPECT_THROW, because the text of the exception is checked too. FAIL()
  // returns from the test and does not throw, so the handler below cannot swallow it.
  try {
    re.MetaCharacters().SetAnyChar('*');
    FAIL() << "no exception";
  } catch (const classlib::Exception& e) {
    EXPECT_EQ(e.Message(), "MetaCharacter '*' is already in use");
  }
  EXPECT_EQ(re.MetaCharacters().AnyChar(), '.');
  EXPECT_FALSE(re.RebuildPending());
  re.MetaCharacters().SetAnyChar('.');  // its own value: no check, no mark
  EXPECT_FALSE(re.RebuildPending());
}

TEST(TMetaCharacters, EveryRoleRefusesEveryOtherRolesCharacter) {
  const std::string defaults = ".]~[-$\\*+^";
  for (int role = 0; role < 10; ++role) {
    for (int other = 0; other < 10; ++other) {
      // A fresh set for each of the 100 pairs, so that no write can influence the next pair.
      TMetaCharacters meta;
      const unsigned char c = static_cast<unsigned char>(defaults[static_cast<std::size_t>(other)]);
      if (role == other) {
        testing::SetRole(meta, role, c);
      } else {
        EXPECT_THROW(testing::SetRole(meta, role, c), classlib::Exception) << role << " " << other;
      }
      // Checked on both branches: writing a role's own character is accepted and alters nothing,
      // and a refused write must leave all ten roles as they were.
      EXPECT_EQ(Roles(meta), defaults);
    }
    TMetaCharacters meta;
    testing::SetRole(meta, role, 0);  // code 0 is a valid metacharacter
    EXPECT_EQ(Roles(meta)[static_cast<std::size_t>(role)], '\0');
  }
}

// Two roles cannot swap directly, since each one's new character is still held by the other and
// would be refused. With «#» as the spare, quote goes from «\» to «#», any character from «.» to
// «\», and quote from «#» to «.».
TEST(TMetaCharacters, ExchangeTakesThreeWritesThroughAFreeCharacter) {
  TRegularExpression re(nullptr);
  TMetaCharacters& m = re.MetaCharacters();
  m.SetQuoteChar('#');
  EXPECT_TRUE(re.RebuildPending());
  m.SetAnyChar('\\');  // free now
  m.SetQuoteChar('.');
  EXPECT_EQ(m.AnyChar(), '\\');
  EXPECT_EQ(m.QuoteChar(), '.');
  EXPECT_EQ(re.SearchString("a\\b"), 1);  // «\» is any character now
  re.SetRegularExpression(".*");
  EXPECT_EQ(re.SearchString("x*"), 2);  // «.*» is the literal «*»
}

TEST(TMetaCharacters, EqualsIgnoresTheOwnerAndAssignKeepsIt) {
  TRegularExpression a(nullptr), b(nullptr);
  EXPECT_TRUE(a.MetaCharacters().Equals(b.MetaCharacters()));
  TMetaCharacters loose;
  EXPECT_TRUE(loose.Equals(a.MetaCharacters()));
  loose.SetStartOfLine('!');  // no owner: nobody to tell
  EXPECT_FALSE(loose.Equals(a.MetaCharacters()));
  // Copies the characters but not the owner. Unlike SetMetaCharacters on the component, which
  // marks when the set differs, this leaves the compiled pattern as it is.
  a.MetaCharacters().Assign(loose);
  EXPECT_EQ(a.MetaCharacters().StartOfLine(), '!');
  EXPECT_EQ(a.MetaCharacters().Owner(), &a);
  EXPECT_FALSE(a.RebuildPending());  // Assign itself tells no one
  // The argument here is the component, not its set; an object of another kind is refused with
  // EConvertError.
  EXPECT_THROW(a.MetaCharacters().Assign(a), classlib::EConvertError);
}

// --- The component's state machine ---------------------------------------------------

TEST(TRegularExpression, FreshComponent) {
  TRegularExpression re(nullptr);
  EXPECT_FALSE(re.CaseSensitive());
  EXPECT_EQ(re.RegularExpression().View(), "");
  EXPECT_FALSE(re.OnBuildTokenList());
  EXPECT_FALSE(re.OnProgress());
  EXPECT_FALSE(re.RebuildPending());
  EXPECT_EQ(re.GetVersion().View(), "1.1");
  re.BuildTokenList();
  // With no handler set, an empty pattern compiles to an empty list.
  EXPECT_EQ(re.TokenList().Count(), 0);
}

TEST(TRegularExpression, WritersMarkOnlyEffectiveChanges) {
  TRegularExpression re(nullptr);
  // Each call down to the first check writes a value equal to the current one, or the progress
  // handler, which has no part in compiling. Nothing in between rebuilds and so clears a mark,
  // which lets a single check cover them all.
  re.SetRegularExpression("");
  re.SetCaseSensitive(false);
  re.SetMetaCharacters(&re.MetaCharacters());
  TMetaCharacters same;
  re.SetMetaCharacters(&same);
  re.SetOnProgress(TRegExprProgressEvent::Function(
      [](classlib::TObject*, TRegExprStage, std::uint8_t) { return true; }));
  re.SetOnBuildTokenList(nullptr);
  EXPECT_FALSE(re.RebuildPending());
  EXPECT_THROW(re.SetMetaCharacters(nullptr), classlib::EConvertError);
  EXPECT_FALSE(re.RebuildPending());

  re.SetRegularExpression("abc");
  EXPECT_TRUE(re.RebuildPending());
  EXPECT_EQ(re.TokenList().Count(), 0);  // nothing compiled yet
  re.BuildTokenList();
  EXPECT_FALSE(re.RebuildPending());
  // The component ignores case by default, so each letter is compiled to a set of both its forms.
  EXPECT_EQ(ListText(re.TokenList()), "{Aa} {Bb} {Cc}");
}

TEST(TRegularExpression, SetMetaCharactersCopiesIntoItsOwnSet) {
  TRegularExpression re(nullptr);
  TMetaCharacters& own = re.MetaCharacters();
  TMetaCharacters other;
  other.SetQuoteChar('#');
  re.SetMetaCharacters(&other);
  EXPECT_TRUE(re.RebuildPending());
  // The component keeps its own set object and takes over only the characters, so a reference
  // obtained from MetaCharacters() earlier stays good after the write.
  EXPECT_EQ(&re.MetaCharacters(), &own);
  EXPECT_EQ(own.QuoteChar(), '#');
  other.SetQuoteChar('%');  // the caller's object: no effect on the component
  EXPECT_EQ(own.QuoteChar(), '#');
}

TEST(TRegularExpression, SeveralMarksOneCompileAtTheNextSearch) {
  TRegularExpression re(nullptr);
  int compiles = 0;
  // The handler runs once per compile, which makes it a compile counter. The first search below
  // does the one pending rebuild, and the second finds nothing pending and reuses the list.
  re.SetOnBuildTokenList(
      TBuildTokenListEvent::Function([&compiles](classlib::TObject*, AnsiString&) { ++compiles; }));
  re.SetCaseSensitive(true);
  re.SetCaseSensitive(false);
  re.SetRegularExpression("b");
  re.MetaCharacters().SetQuoteChar('#');
  EXPECT_EQ(compiles, 0);
  EXPECT_EQ(re.SearchString("ab"), 2);
  EXPECT_EQ(re.SearchString("abb"), 2);
  EXPECT_EQ(compiles, 1);
}

// Handlers for the rebuild event, with a record of what they were given.
struct Rewriter {
  int calls = 0;
  AnsiString seen;
  void AppendEnd(classlib::TObject* sender, AnsiString& pattern) {
    ++calls;
    // Taken before the append, so that it holds the pattern as the component passed it.
    seen = pattern;
    // The cast is unchecked, so this handler may only be attached to a TRegularExpression.
    auto& re = static_cast<TRegularExpression&>(*sender);
    // Asks the sender for its end-of-line character instead of writing «$», so the rewrite keeps
    // its meaning if that role has been moved.
    pattern = pattern + std::string(1, static_cast<char>(re.MetaCharacters().EndOfLine()));
  }
  void Other(classlib::TObject*, AnsiString&) {}
  void Throw(classlib::TObject*, AnsiString&) { throw classlib::Exception("refused"); }
};

TEST(TRegularExpression, RewriteCompilesACopyAndLeavesThePattern) {
  TRegularExpression re(nullptr);
  Rewriter r, r2;
  re.SetRegularExpression("abc");
  // Compiled before the handler is attached, so that the mark seen afterwards can come only from
  // attaching it.
  re.BuildTokenList();
  re.SetOnBuildTokenList(TBuildTokenListEvent::Bind<&Rewriter::AppendEnd>(r));
  EXPECT_TRUE(re.RebuildPending());
  re.BuildTokenList();
  EXPECT_EQ(ListText(re.TokenList()), "{Aa} {Bb} {Cc} $");
  EXPECT_EQ(re.RegularExpression().View(), "abc");
  // The compiled pattern is «abc$», which fits only the second «abc», at 4; the stored «abc» alone
  // would give 1.
  EXPECT_EQ(re.SearchString("abcabc"), 4);

  // The same member function on another object: nothing happens.
  re.SetOnBuildTokenList(TBuildTokenListEvent::Bind<&Rewriter::AppendEnd>(r2));
  EXPECT_FALSE(re.RebuildPending());
  // Removing the handler stores the empty value without marking: the
  // rewritten compile stays in force.
  re.SetOnBuildTokenList(nullptr);
  EXPECT_FALSE(re.OnBuildTokenList());
  EXPECT_FALSE(re.RebuildPending());
  // Still 4: a recompile of the plain «abc» would have moved the answer to 1.
  EXPECT_EQ(re.SearchString("abcabc"), 4);
}

TEST(TRegularExpression, HandlerIsCalledEvenForAnEmptyPattern) {
  TRegularExpression re(nullptr);
  Rewriter r;
  re.SetOnBuildTokenList(TBuildTokenListEvent::Bind<&Rewriter::AppendEnd>(r));
  re.BuildTokenList();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.seen.View(), "");
  // The single token comes from the handler's addition alone, as the pattern itself is empty.
  EXPECT_EQ(ListText(re.TokenList()), "$");
}

TEST(TRegularExpression, ThrowingHandlerLeavesRebuildPendingAndOldPatternInForce) {
  TRegularExpression re(nullptr);
  Rewriter r;
  re.SetRegularExpression("b");
  EXPECT_EQ(re.SearchString("ab"), 2);
  re.SetOnBuildTokenList(TBuildTokenListEvent::Bind<&Rewriter::Throw>(r));
  // The search does the pending rebuild first, so the handler's exception comes out of the search
  // call itself.
  EXPECT_THROW(re.SearchString("ab"), classlib::Exception);
  EXPECT_TRUE(re.RebuildPending());
  // The list from the earlier compile survives the failed rebuild.
  EXPECT_EQ(ListText(re.TokenList()), "{Bb}");
  re.SetOnBuildTokenList(nullptr);  // removing does not mark; still pending
  EXPECT_TRUE(re.RebuildPending());
  // With the handler gone the postponed rebuild succeeds, and only that clears the mark.
  EXPECT_EQ(re.SearchString("xb"), 2);
  EXPECT_FALSE(re.RebuildPending());
}

TEST(TRegularExpression, ClearNowEmptiesTheCompiledPatternAtOnce) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("q");
  re.BuildTokenList();
  EXPECT_EQ(re.TokenList().Count(), 1);
  // With true the list is emptied at once as well as marked; a rebuild that is merely pending
  // leaves the old list readable, as the throwing handler's test shows.
  re.BuildTokenListDeferred(true);
  EXPECT_TRUE(re.RebuildPending());
  EXPECT_EQ(re.TokenList().Count(), 0);
}

TEST(TRegularExpression, OwnerDestroysIt) {
  auto form = std::make_unique<classlib::TComponent>(nullptr);
  // The form owns the component from here on, so the test must not delete it, and the pointer
  // dangles once the form is reset.
  auto* re = new TRegularExpression(form.get());
  re->SetName("Finder");
  // Two stars make the compiled list nest, as each repeat holds the list of what follows it, so
  // the release has several levels to go through.
  re->SetRegularExpression("a*b*c");
  re->BuildTokenList();
  EXPECT_EQ(form->FindComponent("Finder"), re);
  form.reset();  // frees the component, its set and its chain of tokens
}

TEST(TRegularExpression, PublishedProperties) {
  using classlib::TTypeKind;
  const auto props = classlib::GetPropList(TRegularExpression::kClassInfo);
  std::string names;
  for (const classlib::TPropInfo* p : props) names += std::string(p->Name) + " ";
  // The order counts as well as the names, and the last space comes from the loop, which adds one
  // after every name.
  EXPECT_EQ(names,
            "Name Tag CaseSensitive MetaCharacters RegularExpression OnBuildTokenList OnProgress ");
  const classlib::TPropInfo* cs =
      classlib::GetPropInfo(TRegularExpression::kClassInfo, "CaseSensitive");
  ASSERT_NE(cs, nullptr);
  // The writer here is a method, which is why setting the property further down marks for
  // rebuilding; OnProgress names a field instead.
  EXPECT_EQ(cs->Writer, "SetCaseSensitive");
  EXPECT_EQ(std::get<bool>(*cs->Default), false);
  const classlib::TPropInfo* progress =
      classlib::GetPropInfo(TRegularExpression::kClassInfo, "OnProgress");
  EXPECT_EQ(progress->Writer, "FOnProgress");
  EXPECT_EQ(progress->Kind, TTypeKind::tkMethod);

  TRegularExpression re(nullptr);
  // The set of a fresh component must match each default declared in the property table, so a
  // default changed in one place only fails here.
  for (const classlib::TPropInfo* p : classlib::GetPropList(TMetaCharacters::kClassInfo))
    EXPECT_TRUE(classlib::IsDefaultValue(*p, re.MetaCharacters())) << p->Name;
  EXPECT_TRUE(classlib::IsDefaultValue(*cs, re));
  cs->Set(re, true);  // through the writer: marks
  EXPECT_TRUE(re.CaseSensitive());
  EXPECT_TRUE(re.RebuildPending());
  EXPECT_FALSE(classlib::IsDefaultValue(*cs, re));
  const classlib::TPropInfo* quote =
      classlib::GetPropInfo(TMetaCharacters::kClassInfo, "QuoteChar");
  // Writing through the property information meets the same check as a direct call: «*» already
  // belongs to a repeat.
  EXPECT_THROW(quote->Set(re.MetaCharacters(), static_cast<unsigned char>('*')),
               classlib::Exception);
}

}  // namespace
}  // namespace rx
