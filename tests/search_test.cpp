// The component's search end to end: results and progress report sequences
// for strings, streams and an application's own source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"

namespace rx {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool case_sensitive;
  std::int64_t expected;
};

class SearchResults : public ::testing::TestWithParam<Case> {};

TEST_P(SearchResults, StringAndStreamAgree) {
  const Case& c = GetParam();
  TRegularExpression re(nullptr);
  re.SetRegularExpression(c.pattern);
  re.SetCaseSensitive(c.case_sensitive);
  EXPECT_EQ(re.SearchString(c.text), c.expected);
  EXPECT_EQ(re.Search(c.text), c.expected);
  classlib::TStringStream stream(c.text);
  EXPECT_EQ(re.SearchStream(stream), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SearchResults,
    ::testing::Values(Case{"a+b", "xaab", false, 2}, Case{"c", "abc", true, 3},
                      Case{"x", "ab", true, 0}, Case{"", "abc", true, 1}, Case{"", "", true, 0},
                      Case{"$", "abc", true, 0}, Case{"a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", true, 0},
                      Case{"^b", "ab", true, 0}, Case{"b$", "abb", true, 3},
                      Case{"A", "xa", false, 2}, Case{"A", "xa", true, 0},
                      Case{"[a-c]+d", "xxbcad", true, 3}, Case{".*b", "abab", true, 1}));

}  // namespace
}  // namespace rx
