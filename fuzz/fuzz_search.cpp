// Fuzz target: compile any pattern under any metacharacter set, case mode
// and code page, and search any text three ways — as a string and as a
// stream (both through the compiled plan) and through a source of the
// target's own (step by step).  The results and the progress report
// sequences, including a refusal at any report, must be identical.
//
// Input: [flags] [block size] [refuse at] [n moves] n × [role, char]
//        [pattern length] pattern… text…
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "classlib/CodePage.h"

namespace {

using classlib::AnsiString;

class OwnSource : public rx::TSource {
 public:
  explicit OwnSource(std::string text) : text_(std::move(text)) {}
  unsigned char GetCharacter(std::int64_t i) override {
    if (i < 1 || i > static_cast<std::int64_t>(text_.size())) std::abort();
    return static_cast<unsigned char>(text_[static_cast<std::size_t>(i - 1)]);
  }
  std::int64_t GetLength() override { return static_cast<std::int64_t>(text_.size()); }

 private:
  std::string text_;
};

struct Log {
  std::vector<int> reports;   // stage * 1000 + percent
  std::size_t refuse_at = 0;  // 1-based report to refuse, 0 = none
  bool On(classlib::TObject*, rx::TRegExprStage stage, std::uint8_t percent) {
    if (percent > 100) std::abort();
    reports.push_back(static_cast<int>(stage) * 1000 + percent);
    return reports.size() != refuse_at;
  }
};

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t flags = in.Next();
  const std::size_t block = 1 + in.Next() % 16;
  const std::uint8_t refuse = in.Next();
  const int moves = in.Next() % 4;

  classlib::SetCodePage(static_cast<classlib::TCodePage>((flags >> 1) % 3));
  rx::TRegularExpression re(nullptr);
  re.SetCaseSensitive((flags & 1) != 0);
  for (int i = 0; i < moves; ++i) {
    const classlib::TPropInfo& role = rx::TMetaCharacters::kClassInfo.Props[in.Next() % 10];
    const unsigned char c = in.Next();
    try {
      role.Set(re.MetaCharacters(), c);
    } catch (const classlib::Exception&) {
      // refused: the set is unchanged
    }
  }
  const std::size_t pattern_length = std::min<std::size_t>(in.Next(), in.size);
  const std::string pattern(reinterpret_cast<const char*>(in.data), pattern_length);
  const std::string text(reinterpret_cast<const char*>(in.data + pattern_length),
                         in.size - pattern_length);
  re.SetRegularExpression(AnsiString(pattern));
  re.SetStreamBlockSize(block);

  const bool with_handler = (flags & 8) != 0;
  auto run = [&](int how, Log& log) {
    log.refuse_at = (flags & 16) != 0 ? refuse : 0;
    if (with_handler) re.SetOnProgress(rx::TRegExprProgressEvent::Bind<&Log::On>(log));
    std::int64_t result = 0;
    if (how == 0) {
      result = re.SearchString(AnsiString(text));
    } else if (how == 1) {
      classlib::TStringStream stream(text);
      result = re.SearchStream(stream);
    } else {
      OwnSource source(text);
      result = re.DoSearch(source);
    }
    re.SetOnProgress(nullptr);
    return result;
  };
  Log as_string, as_stream, stepwise;
  const std::int64_t a = run(0, as_string);
  const std::int64_t b = run(1, as_stream);
  const std::int64_t c = run(2, stepwise);
  if (a != c || b != c) std::abort();
  if (as_string.reports != stepwise.reports || as_stream.reports != stepwise.reports) std::abort();
  classlib::SetCodePage(classlib::TCodePage::cp1252);
  return 0;
}
