// Helpers shared by the tests: a compact text form of token lists, a source
// that checks and counts every access, and a progress recorder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RegularExpression/RegularExpression.h"

namespace rx::testing {

/// One character as text: printable ASCII as itself, others as \xNN.
inline std::string CharText(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string(1, static_cast<char>(c));
  static const char* hex = "0123456789ABCDEF";
  return std::string("\\x") + hex[c >> 4] + hex[c & 15];
}

/// A set as text: "{aA}" with runs of three or more as "a-z"; a set with
/// more than 128 members as "~" followed by its complement.
inline std::string SetText(const TSetOfChar& set) {
  // Built by appending (no recursion, no «"literal" + std::string&&»): GCC 12
  // at -O3 warns falsely (-Wrestrict) about those expressions.
  const bool complemented = set.Count() > 128;
  const TSetOfChar members = complemented ? set.Complement() : set;
  std::string out;
  if (complemented) out.push_back('~');
  out.push_back('{');
  for (int c = 0; c < 256; ++c) {
    if (!members.Contains(static_cast<unsigned char>(c))) continue;
    int end = c;
    while (end + 1 < 256 && members.Contains(static_cast<unsigned char>(end + 1))) ++end;
    if (end - c >= 2) {
      out += CharText(static_cast<unsigned char>(c));
      out.push_back('-');
      out += CharText(static_cast<unsigned char>(end));
      c = end;
    } else {
      out += CharText(static_cast<unsigned char>(c));
    }
  }
  out.push_back('}');
  return out;
}

/// A token list as text: `.` any, 'x' a literal, {…} a set, ^ and $ the
/// anchors, R(t){…} a repeat with its continuation; tokens separated by
/// spaces.  Written with a loop along the chain.
inline std::string ListText(const TTokenList& list);

inline std::string TokenText(const TToken& t) {
  std::string out;  // appended, as in SetText
  switch (t.TokenType()) {
    case ttAnyChar:
      return ".";
    case ttChar:
      out.push_back('\'');
      out += CharText(t.Char());
      out.push_back('\'');
      return out;
    case ttCharSet:
      return SetText(t.CharSet());
    case ttEndOfLine:
      return "$";
    case ttStartOfLine:
      return "^";
    case ttRepeat:
      out.push_back('R');
      out.push_back('(');
      out += TokenText(*t.Token());
      out.push_back(')');
      return out;
  }
  return "?";
}

inline std::string ListText(const TTokenList& list) {
  std::string out;
  std::string closing;
  const TTokenList* l = &list;
  while (l != nullptr) {
    const TTokenList* next = nullptr;
    for (std::int32_t i = 0; i < l->Count(); ++i) {
      const TToken& t = l->Tokens(i);
      if (i > 0) out += " ";
      out += TokenText(t);
      if (t.TokenType() == ttRepeat) {
        out += "{";
        closing += "}";
        next = t.TokenList();
      }
    }
    l = next;
  }
  return out + closing;
}

/// A test-name part for `text` (a pattern or a text of a parameterised
/// case): letters and digits as they are, every other byte as a word between
/// underscores ("a*b" → "a_Star_b", "" → "Empty", "1" → "Digits_1"), so that the names ctest
/// shows are short, readable and the same in every build.
inline std::string NamePart(std::string_view text) {
  if (text.empty()) return "Empty";
  static const std::pair<char, const char*> words[] = {
      {'*', "Star"},  {'+', "Plus"},  {'.', "Dot"},  {'^', "Caret"}, {'$', "Dollar"},
      {'[', "Open"},  {']', "Close"}, {'-', "Dash"}, {'~', "Tilde"}, {'\\', "Bs"},
      {'!', "Bang"},  {'#', "Hash"},  {'%', "Pct"},  {'&', "Amp"},   {' ', "Space"},
      {'_', "Under"}, {'\n', "Nl"},   {'\0', "Nul"}, {'\'', "Quote"}};
  std::string out;
  bool word = false;  // the last part written was a word
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
      if (word) out.push_back('_');
      out.push_back(c);
      word = false;
      continue;
    }
    if (!out.empty()) out.push_back('_');
    const char* name = nullptr;
    for (const auto& [symbol, text_of] : words)
      if (symbol == c) name = text_of;
    if (name != nullptr) {
      out += name;
    } else {
      static const char* hex = "0123456789ABCDEF";
      out.push_back('x');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    }
    word = true;
  }
  // ctest's test discovery would put the printed parameter in place of a
  // name of digits alone.
  if (out.find_first_not_of("0123456789") == std::string::npos) out.insert(0, "Digits_");
  return out;
}

/// Writes `c` to metacharacter role `role` (0 … 9, in declaration order:
/// AnyChar … StartOfLine) through the role's published writer.
inline void SetRole(TMetaCharacters& meta, int role, unsigned char c) {
  TMetaCharacters::kClassInfo.Props[static_cast<std::size_t>(role)].Set(meta, c);
}

/// A source over a string that fails the test on any access outside
/// 1 … length and counts its calls.
class CheckedSource : public TSource {
 public:
  explicit CheckedSource(std::string text) : text_(std::move(text)) {}
  unsigned char GetCharacter(std::int64_t index) override {
    ++reads;
    EXPECT_GE(index, 1);
    EXPECT_LE(index, static_cast<std::int64_t>(text_.size()));
    if (index < 1 || index > static_cast<std::int64_t>(text_.size())) return 0;
    return static_cast<unsigned char>(text_[static_cast<std::size_t>(index - 1)]);
  }
  std::int64_t GetLength() override {
    ++length_queries;
    return static_cast<std::int64_t>(text_.size());
  }
  std::int64_t reads = 0;
  std::int64_t length_queries = 0;

 private:
  std::string text_;
};

/// Records every progress report as "Stage percent" and answers from a
/// script (true once the script runs out).
class ProgressLog {
 public:
  bool OnProgress(classlib::TObject* /*sender*/, TRegExprStage stage, std::uint8_t percent) {
    static const char* names[] = {"Start", "Step", "Finish", "Abort"};
    lines.push_back(std::string(names[static_cast<int>(stage)]) + " " + std::to_string(percent));
    const std::size_t n = lines.size() - 1;
    return n < answers.size() ? answers[n] : true;
  }
  TRegExprProgressEvent Event() {
    return TRegExprProgressEvent::Bind<&ProgressLog::OnProgress>(*this);
  }
  std::string Text() const {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : ", ") + l;
    return out;
  }
  std::vector<std::string> lines;
  std::vector<bool> answers;  // answer for report n; true beyond
};

/// A memory stream that shows no bytes in place: searched on the block
/// road, through Seek and Read, as a file is.
class BlockStream : public classlib::TStringStream {
 public:
  using TStringStream::TStringStream;
  std::optional<std::span<const unsigned char>> MemoryView() const override { return std::nullopt; }
};

/// A stream that cannot seek, like a pipe: Read delivers at most `chunk`
/// bytes a call from the text, in order; Seek and GetSize fail the test.
class ForwardOnlyStream : public classlib::TStream {
 public:
  explicit ForwardOnlyStream(std::string text, std::size_t chunk = 4096)
      : text_(std::move(text)), chunk_(chunk) {}
  bool CanSeek() const override { return false; }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    ++reads;
    const std::size_t n = std::min({static_cast<std::size_t>(count), chunk_, text_.size() - at_});
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, classlib::TSeekOrigin) override {
    ADD_FAILURE() << "Seek on a forward-only stream";
    return 0;
  }
  std::int64_t GetSize() override {
    ADD_FAILURE() << "GetSize on a forward-only stream";
    return 0;
  }
  void SetSize(std::int64_t) override { ADD_FAILURE() << "SetSize on a forward-only stream"; }
  /// Bytes delivered so far.
  std::size_t Consumed() const { return at_; }
  int reads = 0;

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace rx::testing
