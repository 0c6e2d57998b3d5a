// The pattern compiler: every element of the pattern language, in both case
// modes and under moved metacharacters, written as compact token chains
// (see ListText in test_support.h: 'x' literal, {…} set, . any, ^ $, R(t){…}).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "RegularExpression/RegularExpression.h"
#include "classlib/CodePage.h"
#include "test_support.h"

namespace rx {
namespace {

using testing::ListText;

// Builds the pattern and renders the chain as text, so a failed comparison shows both chains in
// readable form. The pattern travels as a std::string because some cases contain a zero byte,
// which a C string would cut short.
std::string Compile(const std::string& pattern, bool case_sensitive,
                    const TMetaCharacters& meta = TMetaCharacters()) {
  TTokenList list;
  list.Build(classlib::AnsiString(pattern), meta, case_sensitive);
  return ListText(list);
}

// An empty third field means that both modes give the same chain. A case therefore cannot expect
// an empty chain only when ignoring case.
struct BuildCase {
  std::string pattern;
  std::string sensitive;    // expected chain when case-sensitive
  std::string insensitive;  // expected chain when not ("" = same as sensitive)
};

// A case prints as its pattern and names its test by it ("a_Star_b").
void PrintTo(const BuildCase& c, std::ostream* os) {
  *os << "«";
  // The cast keeps bytes from 0x80 up, such as the 0xFF in the set cases, from turning into
  // negative values where char is signed.
  for (const char ch : c.pattern) *os << testing::CharText(static_cast<unsigned char>(ch));
  *os << "»";
}
// GoogleTest wants parameter names that are unique within one instantiation, so a pattern should
// be listed only once in each of the two tables below.
std::string BuildCaseName(const ::testing::TestParamInfo<BuildCase>& info) {
  return testing::NamePart(info.param.pattern);
}

class BuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildTest, CompilesToTheExpectedChain) {
  const BuildCase& c = GetParam();
  EXPECT_EQ(Compile(c.pattern, true), c.sensitive) << "«" << c.pattern << "» case-sensitive";
  const std::string& folded = c.insensitive.empty() ? c.sensitive : c.insensitive;
  EXPECT_EQ(Compile(c.pattern, false), folded) << "«" << c.pattern << "» ignoring case";
}

// A repeat takes the rest of the pattern as its continuation: a*b is R('a'){'b'}, and a+b is one
// 'a' followed by that same repeat. ^ and $ are special only at the start and the end of a list,
// so a*^b has a true ^ inside the continuation, while a$* repeats a literal $. Ignoring case turns
// a plain literal into a set, but a quoted one stays exact.
INSTANTIATE_TEST_SUITE_P(
    Elements, BuildTest,
    ::testing::Values(BuildCase{"", "", ""}, BuildCase{"abc", "'a' 'b' 'c'", "{Aa} {Bb} {Cc}"},
                      BuildCase{"1", "'1'", "{1}"}, BuildCase{"\\a", "'a'", "'a'"},
                      BuildCase{"a\\", "'a' '\\'", "{Aa} {\\}"}, BuildCase{"\\\\", "'\\'", "'\\'"},
                      BuildCase{"^a", "^ 'a'", "^ {Aa}"}, BuildCase{"a^", "'a' '^'", "{Aa} {^}"},
                      BuildCase{"$", "$", "$"}, BuildCase{"a$b", "'a' '$' 'b'", "{Aa} {$} {Bb}"},
                      BuildCase{"*a", "'*' 'a'", "{*} {Aa}"}, BuildCase{"^*", "^ '*'", "^ {*}"},
                      BuildCase{"a*b", "R('a'){'b'}", "R({Aa}){{Bb}}"},
                      BuildCase{"a+b", "'a' R('a'){'b'}", "{Aa} R({Aa}){{Bb}}"},
                      BuildCase{"ab*", "'a' R('b'){}", "{Aa} R({Bb}){}"},
                      BuildCase{"a**", "R('a'){'*'}", "R({Aa}){{*}}"},
                      BuildCase{"a*+", "R('a'){'+'}", "R({Aa}){{+}}"},
                      BuildCase{"a*b*c", "R('a'){R('b'){'c'}}", "R({Aa}){R({Bb}){{Cc}}}"},
                      BuildCase{"a*^b", "R('a'){^ 'b'}", "R({Aa}){^ {Bb}}"},
                      BuildCase{"\\**", "R('*'){}", "R('*'){}"},
                      BuildCase{".*", "R(.){}", "R(.){}"},
                      BuildCase{"[ab]+", "{ab} R({ab}){}", "{ABab} R({ABab}){}"},
                      BuildCase{"a$*", "'a' R('$'){}", "{Aa} R({$}){}"},
                      BuildCase{"a*$", "R('a'){$}", "R({Aa}){$}"},
                      BuildCase{"a[]*", "R('a'){}", "R({Aa}){}"},
                      BuildCase{"^[]*", "^ '*'", "^ {*}"},
                      // A repeat character with nothing before it in its list is a literal.
                      BuildCase{"[]*", "'*'", "{*}"}, BuildCase{"[][]+x", "'+' 'x'", "{+} {Xx}"},
                      BuildCase{"a*[]*", "R('a'){'*'}", "R({Aa}){{*}}"}),
    BuildCaseName);

// A backward range keeps only its first character, so [c-a] is {c}. A second hyphen extends the
// range before it, so [a-c-e] is {a-e}. An unclosed set ends with the pattern. A set of all 256
// characters becomes the any token, and an empty one leaves no token at all; the zero byte is
// added through the quote character to complete the 256.
INSTANTIATE_TEST_SUITE_P(
    Sets, BuildTest,
    ::testing::Values(
        BuildCase{"[abc]", "{a-c}", "{A-Ca-c}"}, BuildCase{"[a-c]", "{a-c}", "{A-Ca-c}"},
        BuildCase{"[c-a]", "{c}", "{Cc}"}, BuildCase{"[a-a]", "{a}", "{Aa}"},
        BuildCase{"[a-c-e]", "{a-e}", "{A-Ea-e}"}, BuildCase{"[z-a-c]", "{z}", "{Zz}"},
        BuildCase{"[-a]", "{-a}", "{-Aa}"}, BuildCase{"[a-]", "{-a}", "{-Aa}"},
        BuildCase{"[a-", "{-a}", "{-Aa}"}, BuildCase{"[\\]]", "{]}", "{]}"},
        BuildCase{"[a\\-z]", "{-az}", "{-AZaz}"}, BuildCase{"[a-\\z]", "{a-z}", "{A-Za-z}"},
        BuildCase{"[!-\\]]", "{!-]}", "{!-]a-z}"}, BuildCase{"[~a]", "~{a}", "~{Aa}"},
        BuildCase{"[a~]", "{a~}", "{Aa~}"}, BuildCase{"[\\~a]", "{a~}", "{Aa~}"},
        BuildCase{"[~]", ".", "."}, BuildCase{"[~", ".", "."}, BuildCase{"[]", "", ""},
        BuildCase{"[", "", ""}, BuildCase{"[]a]", "'a' ']'", "{Aa} {]}"},
        BuildCase{"[ab", "{ab}", "{ABab}"}, BuildCase{"[a\\", "{\\a}", "{A\\a}"},
        BuildCase{"[a]b", "{a} 'b'", "{Aa} {Bb}"}, BuildCase{"[.*+^$[]", "{$*+.[^}", "{$*+.[^}"},
        BuildCase{std::string("[\x01-\xFF") + "\\" + std::string(1, '\0') + "]", ".", "."},
        BuildCase{std::string("[~\x01-\xFF") + "\\" + std::string(1, '\0') + "]", "", ""},
        BuildCase{"[\xFF-a]", "{\\xFF}", "{\\x9F\\xFF}"}),
    BuildCaseName);

TEST(Build, CaseFoldingFollowsTheCodePage) {
  // «é» matches «É» and «š» matches «Š» in Windows-1252, not under ASCII.
  EXPECT_EQ(Compile("\xE9\x9A", false), "{\\xC9\\xE9} {\\x8A\\x9A}");
  EXPECT_EQ(Compile("[\xE0-\xE2]", false), "{\\xC0-\\xC2\\xE0-\\xE2}");
  // The other case must be added before the set is complemented. Done the other way round, the
  // complement of é would contain É, folding would bring é back, and the set would match
  // everything.
  EXPECT_EQ(Compile("[~\xE9]", false), "~{\\xC9\\xE9}");
  classlib::SetCodePage(classlib::TCodePage::cpAscii);
  EXPECT_EQ(Compile("\xE9\x9A", false), "{\\xE9} {\\x9A}");
  classlib::SetCodePage(classlib::TCodePage::cp8859_1);
  // Latin-1 has é and É, but 0x9A is no letter there, so that byte forms a set of its own.
  EXPECT_EQ(Compile("\xE9\x9A", false), "{\\xC9\\xE9} {\\x9A}");
  // The code page is shared by all tests in the process, and the others expect the default. The
  // checks above are EXPECTs, which do not leave the test when they fail, so this line is still
  // reached.
  classlib::SetCodePage(classlib::TCodePage::cp1252);
}

// The moves add up: each block keeps the characters set before it, so # is still the quote
// character in the last check.
TEST(Build, MovedMetacharacters) {
  TMetaCharacters meta;
  meta.SetQuoteChar('#');
  // Once # is the quote character, the backslash is an ordinary literal, and #* yields a star that
  // does not repeat.
  EXPECT_EQ(Compile("\\a#*b", true, meta), "'\\' 'a' '*' 'b'");
  EXPECT_EQ(Compile("[#]a]", true, meta), "{]a}");
  meta.SetAnyChar('?');
  meta.SetRepeat0OrMoreTimes('%');
  // The old dot is now a literal and ? matches anything. The old star is a literal too, and it is
  // what % repeats.
  EXPECT_EQ(Compile(".?*%", true, meta), "'.' . R('*'){}");
  meta.SetCharSetOpen('<');
  meta.SetCharSetClose('>');
  meta.SetCharSetComplement('!');
  EXPECT_EQ(Compile("[a]<!a-c>", true, meta), "'[' 'a' ']' ~{a-c}");
  meta.SetStartOfLine('{');
  meta.SetEndOfLine('}');
  // The braces now stand for the line's start and end, so ^ and $ between them are literals even
  // though they sit next to the ends.
  EXPECT_EQ(Compile("{^$}", true, meta), "^ '^' '$' $");
}

// The first pattern ends in a repeat with a nested list, so Build must drop that whole structure
// before it starts on the second.
TEST(Build, BuildingTwiceKeepsOnlyTheSecond) {
  TTokenList list;
  list.Build("a*b", TMetaCharacters(), true);
  list.Build("xy", TMetaCharacters(), true);
  EXPECT_EQ(ListText(list), "'x' 'y'");
}

// The lists nest 50,000 deep here and 300,000 deep further down. Building, replacing and
// destroying them must not take one stack frame per level, or the process would run out of stack.
TEST(Build, HugePatternsNeedNoDeepStack) {
  const std::string stars(100000, '*');
  TTokenList list;
  list.Build(classlib::AnsiString("a" + stars), TMetaCharacters(), true);
  // «a**…*»: one repeat of a, whose continuation holds the rest as
  // alternating repeats, since each repeat character right after another
  // one is a literal that the next one repeats.
  int depth = 0;
  // A repeat can only be the last token of its list, because everything after it lies in its
  // continuation. Following the last token therefore visits each level, and does so in a loop to
  // spare the stack.
  for (const TTokenList* l = &list; l->Count() > 0;) {
    const TToken& last = l->Tokens(l->Count() - 1);
    if (last.TokenType() != ttRepeat) break;
    ++depth;
    l = last.TokenList();
  }
  // The first star repeats a, the second is a literal, the third repeats that literal, and so on.
  // The 50,000 odd-numbered stars make the repeats, and the last star is left as a literal in the
  // innermost list, where the walk stops.
  EXPECT_EQ(depth, 50000);

  std::string abc;
  for (int i = 0; i < 300000; ++i) abc += "a*";
  list.Build(classlib::AnsiString(abc), TMetaCharacters(), false);
  // The outer list holds only the first repeat; the other 299,999 are nested inside it.
  EXPECT_EQ(list.Count(), 1);
  const std::string long_literal(1000000, 'x');
  list.Build(classlib::AnsiString(long_literal), TMetaCharacters(), true);
  // Literals do not nest: a million of them lie side by side in one list.
  EXPECT_EQ(list.Count(), 1000000);
}

}  // namespace
}  // namespace rx
