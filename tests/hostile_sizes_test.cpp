// Hostile sizes: patterns of millions of characters and repeats, sets of
// every code, and handlers that change the component during a search.  All
// must work without exhausting the stack; memory is measured elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "RegularExpression/RegularExpression.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;

TEST(HostileSizes, TenMillionCharacterPattern) {
  std::string pattern(10'000'000, 'x');
  pattern[pattern.size() / 2] = '.';
  TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  re.SetRegularExpression(AnsiString(pattern));
  std::string text = "yy" + pattern;
  text[2 + pattern.size() / 2] = 'q';
  EXPECT_EQ(re.SearchString(AnsiString(text)), 3);
  EXPECT_EQ(re.SearchString("xxxx"), 0);
}

TEST(HostileSizes, MillionRepeatCharacters) {
  std::string pattern;
  pattern.reserve(2'000'001);
  for (int i = 0; i < 1'000'000; ++i) pattern += "a*";
  pattern += "b";
  TRegularExpression re(nullptr);
  re.SetRegularExpression(AnsiString(pattern));
  EXPECT_EQ(re.SearchString("xxaaab"), 3);
  EXPECT_EQ(re.SearchString("xxb"), 3);
  EXPECT_EQ(re.SearchString("aac"), 0);
  // Destroying the component frees the million-deep chain without recursion.
}

TEST(HostileSizes, SetsOfEveryCode) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  // Every code but 0 listed (quoting the metacharacters that matter inside a
  // set), and 0 quoted: the set is every character.
  std::string members;
  for (char c : all) {
    if (c == ']' || c == '\\' || c == '-' || c == '~') members += '\\';
    members += c;
  }
  re.SetRegularExpression(AnsiString("[" + members + "\\" + std::string(1, '\0') + "]"));
  re.BuildTokenList();
  EXPECT_EQ(testing::ListText(re.TokenList()), ".");
  EXPECT_EQ(re.SearchString(AnsiString(std::string(1, '\0'))), 1);
  re.SetRegularExpression(AnsiString("x[~" + members + "\\" + std::string(1, '\0') + "]y"));
  re.BuildTokenList();
  EXPECT_EQ(testing::ListText(re.TokenList()), "'x' 'y'");
  EXPECT_EQ(re.SearchString("axy"), 2);
}

TEST(HostileSizes, HandlerChangingEverythingDuringASearch) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("[0-9]+x");
  int reports = 0;
  re.SetOnProgress(
      TRegExprProgressEvent::Function([&](classlib::TObject*, TRegExprStage, std::uint8_t) {
        ++reports;
        std::string pattern = "q";  // appended: GCC 12 at -O3 warns falsely on «"q" + string&&»
        pattern += std::to_string(reports);
        re.SetRegularExpression(AnsiString(pattern));
        re.SetCaseSensitive(reports % 2 == 0);
        re.MetaCharacters().SetQuoteChar(reports % 2 == 0 ? '#' : '%');
        re.MetaCharacters().SetRepeat1OrMoreTimes(reports % 2 == 0 ? '&' : '+');
        return true;
      }));
  const std::string text = std::string(5000, 'a') + "123X";
  EXPECT_EQ(re.SearchString(AnsiString(text)), 5001);
  classlib::TStringStream stream(text);
  re.SetRegularExpression("[0-9]+x");
  re.MetaCharacters().SetRepeat1OrMoreTimes('+');
  re.SetCaseSensitive(false);
  re.BuildTokenList();
  re.SetStreamBlockSize(64);
  EXPECT_EQ(re.SearchStream(stream), 5001);
  EXPECT_TRUE(re.RebuildPending());  // the changes wait for the next search
}

}  // namespace
}  // namespace rx
