// Listings through a window held in memory: the component's search of a
// piece of a longer text (SearchPieceFrom) against the search of the whole
// text, at every split and start, on random patterns; and the tool's
// WindowSource with tiny windows against a listing of the whole text, so
// that matches meet every window end, empty matches and anchors included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Listing.h"
#include "RegularExpression/RegularExpression.h"
#include "WindowSource.h"

namespace {

using classlib::AnsiString;

// Random patterns of the builder's chains and texts of few letters, where
// matches are frequent, long runs happen, and anchors matter.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string Pattern() {
    static const char* const kItems[] = {"a", "b", "\n", ".", "[ab]", "[b\n]"};
    std::string out = Below(8) == 0 ? "^" : "";
    for (int i = 0, n = 1 + Below(4); i < n; ++i) {
      out += kItems[Below(6)];
      if (const int r = Below(4); r == 1)
        out += '*';
      else if (r == 2)
        out += '+';
    }
    if (Below(8) == 0) out += '$';
    return out;
  }
  std::string Text(int max) {
    static const char kAlphabet[] = "aab\nb";
    std::string out;
    for (int i = 0, n = Below(max); i < n; ++i) out += kAlphabet[Below(5)];
    return out;
  }

 private:
  std::mt19937 rng_;
};

TEST(SearchPieceFrom, AnswersWhatTheWholeTextAnswersWheneverItDecides) {
  Generator gen(20261222);
  rx::TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  int decided_inside = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string pattern = gen.Pattern();
    const std::string text = gen.Text(24);
    re.SetRegularExpression(pattern);
    const AnsiString whole(text);
    const auto size = static_cast<std::int64_t>(text.size());
    for (std::int64_t from = 1; from <= size + 1; ++from) {
      const std::int64_t expected = re.SearchStringFrom(whole, from);
      const std::int64_t expected_length = expected > 0 ? re.LastMatchLength() : 0;
      // Pieces [start, end) with the search from the piece's position 2
      // on unless the piece begins the text.
      for (std::int64_t start = 0; start < from; ++start) {
        if (start > 0 && from - start < 2) continue;
        for (std::int64_t end = std::max(start, from - 1); end <= size; ++end) {
          SCOPED_TRACE("«" + pattern + "» on «" + text + "» from " + std::to_string(from) +
                       ", piece [" + std::to_string(start) + ", " + std::to_string(end) + ")");
          const std::string piece = text.substr(start, end - start);
          const bool last = end == size;
          std::int64_t length = -7;
          const std::int64_t found = re.SearchPieceFrom(piece, from - start, last, length);
          if (found < 0) {
            ASSERT_FALSE(last) << "the last piece always decides";
            continue;
          }
          ASSERT_EQ(found > 0 ? found + start : 0, expected);
          ASSERT_EQ(length, expected_length);
          ASSERT_EQ(re.LastMatchLength(), expected_length);
          if (!last && found > 0) ++decided_inside;
        }
      }
    }
  }
  EXPECT_GT(decided_inside, 1000) << "pieces that do not reach the end should decide most matches";
}

TEST(SearchPieceFrom, ReportsNothingAndLeavesSearchesWithAHandlerToTheOtherRoads) {
  rx::TRegularExpression re(nullptr);
  re.SetRegularExpression("ab");
  std::int64_t length = 0;
  EXPECT_EQ(re.SearchPieceFrom("xab", 1, true, length), 2);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(re.SearchPieceFrom("xa", 1, false, length), -1);
  EXPECT_EQ(re.SearchPieceFrom("xa", 1, true, length), 0);
  int reports = 0;
  re.SetOnProgress(rx::TRegExprProgressEvent::Function(
      [&reports](classlib::TObject*, rx::TRegExprStage, std::uint8_t) {
        ++reports;
        return true;
      }));
  EXPECT_EQ(re.SearchPieceFrom("xab", 1, true, length), -1);
  EXPECT_EQ(reports, 0);
}

// The whole text as a source, as the tool's --text is searched; it counts
// the searches it is asked.
class WholeText : public rxsearch::MatchSource {
 public:
  WholeText(rx::TRegularExpression& re, const std::string& text) : re_(re), text_(text) {}
  std::int64_t Find(std::int64_t from) override {
    ++finds;
    return re_.SearchStringFrom(text_, from);
  }
  std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) override {
    const std::int64_t n = std::clamp<std::int64_t>(text_.Length() - offset, 0, count);
    if (n > 0) std::memcpy(buffer, text_.View().data() + offset, static_cast<std::size_t>(n));
    return n;
  }
  int finds = 0;

 private:
  rx::TRegularExpression& re_;
  const AnsiString text_;
};

std::string List(rxsearch::MatchSource& source, rx::TRegularExpression& re, bool line_numbers) {
  rxsearch::ResultLines lines;
  rxsearch::ListingSpec request;
  request.all = true;
  request.only_matching = true;
  request.line_numbers = line_numbers;
  rxsearch::ListMatches(source, re, request, "", lines);
  return lines.Take();
}

TEST(WindowSource, ListsWhatTheWholeTextListsWhereverTheWindowsEnd) {
  Generator gen(7);
  rx::TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  int windowed = 0;
  int fallbacks = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string pattern = gen.Pattern();
    const std::string text = gen.Text(60);
    re.SetRegularExpression(pattern);
    const bool line_numbers = round % 2 == 1;
    WholeText reference(re, text);
    const std::string expected = List(reference, re, line_numbers);
    for (const bool pipe : {false, true}) {
      for (const std::int64_t window : {2, 3, 5, 8, 64}) {
        SCOPED_TRACE("«" + pattern + "» on «" + text + "», window " + std::to_string(window) +
                     (pipe ? ", as a pipe" : ""));
        WholeText fallback(re, text);
        // As a pipe: a read gives what has arrived, here 1 to 3 bytes.
        std::int64_t reads = 0;
        rxsearch::WindowSource source(
            re, fallback,
            [&text, &reads, pipe](std::int64_t offset, char* buffer, std::int64_t count) {
              const std::int64_t arrived =
                  pipe ? std::min<std::int64_t>(count, 1 + reads++ % 3) : count;
              const std::int64_t n = std::clamp<std::int64_t>(
                  static_cast<std::int64_t>(text.size()) - offset, 0, arrived);
              std::memcpy(buffer, text.data() + offset, static_cast<std::size_t>(n));
              return n;
            },
            !pipe, nullptr, window,
            // Now and then the size is told, as for a file.
            !pipe && round % 3 == 0 ? static_cast<std::int64_t>(text.size()) : -1);
        ASSERT_EQ(List(source, re, line_numbers), expected);
        // A window that holds the whole text of a file decides every search.
        if (window == 64 && !pipe) {
          EXPECT_EQ(fallback.finds, 0);
        }
        fallbacks += fallback.finds;
        windowed += reference.finds - fallback.finds;
      }
    }
  }
  EXPECT_GT(windowed, 0) << "searches should be decided by windows";
  EXPECT_GT(fallbacks, 0) << "matches across window ends should reach the fallback";
}

}  // namespace
