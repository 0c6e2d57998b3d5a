// Fuzz target: compile any pattern under any metacharacter set, case mode
// and code page, and search any text (up to 64 KiB, patterns up to 1 000
// characters) every way: as a string, as a seekable stream in small
// blocks, as a forward-only stream delivering a few bytes a read, and
// through a source of the target's own.  The results must be identical,
// and so must the progress report sequences (including a refusal at any
// report) of the string, the seekable stream and the own source, and the
// match's extent, which must also be where the step-by-step matcher's
// successful path ends; a search from a position (a byte of the input)
// must agree with the matcher on every road too.
//
// Input: [flags] [block size] [refuse at] [n moves] n × [role, char]
//        [pattern length, 2 bytes] pattern… text…
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/SearchPlan.h"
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

// A stream that cannot seek, delivering at most `chunk` bytes a read.
class ForwardOnly : public classlib::TStream {
 public:
  ForwardOnly(const std::string& text, std::size_t chunk) : text_(text), chunk_(chunk) {}
  bool CanSeek() const override { return false; }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::size_t n = std::min({static_cast<std::size_t>(count), chunk_, text_.size() - at_});
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, classlib::TSeekOrigin) override { std::abort(); }
  std::int64_t GetSize() override { std::abort(); }
  void SetSize(std::int64_t) override { std::abort(); }

 private:
  const std::string& text_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

// A memory stream that shows no bytes in place: read in blocks, as a file.
class Blocks : public classlib::TStringStream {
 public:
  using TStringStream::TStringStream;
  std::optional<std::span<const unsigned char>> MemoryView() const override { return std::nullopt; }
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

// The repeats of a compiled pattern: one a list, each owning the next.
int Repeats(const rx::TTokenList& list) {
  int repeats = 0;
  for (const rx::TTokenList* l = &list; l != nullptr;) {
    const rx::TTokenList* next = nullptr;
    for (std::int32_t i = 0; i < l->Count(); ++i)
      if (l->Tokens(i).TokenType() == rx::ttRepeat) {
        ++repeats;
        next = l->Tokens(i).TokenList();
      }
    l = next;
  }
  return repeats;
}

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
  const std::size_t wanted = in.Next() | static_cast<std::size_t>(in.Next()) << 8;
  const std::size_t pattern_length = std::min<std::size_t>({wanted % 1001, in.size});
  const std::string pattern(reinterpret_cast<const char*>(in.data), pattern_length);
  const std::string text(reinterpret_cast<const char*>(in.data + pattern_length),
                         std::min<std::size_t>(in.size - pattern_length, 64 << 10));
  re.SetRegularExpression(AnsiString(pattern));
  re.SetStreamBlockSize(block);

  const bool with_handler = (flags & 8) != 0;
  std::int64_t lengths[5] = {0, 0, 0, 0, 0};
  auto run = [&](int how, Log& log) {
    log.refuse_at = (flags & 16) != 0 ? refuse : 0;
    if (with_handler) re.SetOnProgress(rx::TRegExprProgressEvent::Bind<&Log::On>(log));
    std::int64_t result = 0;
    if (how == 0) {
      result = re.SearchString(AnsiString(text));
    } else if (how == 1) {
      classlib::TStringStream stream(text);
      result = re.SearchStream(stream);
    } else if (how == 3) {
      ForwardOnly stream(text, 1 + block % 5);
      result = re.SearchStream(stream);
    } else if (how == 4) {
      Blocks stream(text);
      result = re.SearchStream(stream);
    } else {
      OwnSource source(text);
      result = re.DoSearch(source);
    }
    re.SetOnProgress(nullptr);
    lengths[how] = re.LastMatchLength();
    return result;
  };
  Log as_string, as_stream, stepwise, forward_only;
  const std::int64_t a = run(0, as_string);
  const std::int64_t b = run(1, as_stream);
  const std::int64_t c = run(2, stepwise);
  const std::int64_t d = run(3, forward_only);
  Log in_blocks;
  const std::int64_t e = run(4, in_blocks);
  if (a != c || b != c || d != c || e != c) std::abort();
  if (in_blocks.reports != stepwise.reports) std::abort();
  // A forward-only stream has no known length: the same reports, with
  // other percentages.
  if (forward_only.reports.size() != stepwise.reports.size()) std::abort();
  for (std::size_t i = 0; i < stepwise.reports.size(); ++i)
    if (forward_only.reports[i] / 1000 != stepwise.reports[i] / 1000) std::abort();

  // The extent: the same on every road (a pipe may say it no longer held
  // the start), and where the matcher's successful path ends.
  if (lengths[0] != lengths[2] || lengths[1] != lengths[2] || lengths[4] != lengths[2])
    std::abort();
  if (lengths[3] != lengths[2] && lengths[3] != -1) std::abort();
  // The reference: the matcher start by start.  One matcher serves every
  // start, and its failures are kept from one to the next (whether a list
  // matches at a position does not depend on where the search began),
  // except where its plain backtracking is cheaper, and so gets checked
  // too: a pattern without repeats (no path to go back on: an attempt
  // reads at most the pattern's length) and a tiny text with few repeats
  // (a few dozen starts, each trying at most a few thousand paths).  The
  // first match from 1 answers the search from a later position as well,
  // unless it lies before it.
  const rx::TTokenList& tokens = re.TokenList();
  const int repeats = Repeats(tokens);
  rx::TStringSource whole{AnsiString(text)};
  rx::TTokenMatcher matcher(whole,
                            /*remember_failures=*/repeats > 0 && (text.size() > 64 || repeats > 3));
  auto reference = [&](std::int64_t from, std::int64_t& length) {
    for (std::int64_t p = from; p <= static_cast<std::int64_t>(text.size()); ++p)
      if (matcher.MatchTokenList(tokens, p)) {
        length = matcher.LastEnd() - p;
        return p;
      }
    length = 0;
    return std::int64_t{0};
  };
  std::int64_t covers = 0;
  const std::int64_t first = reference(1, covers);
  const bool refused = with_handler && (flags & 16) != 0;
  if (!refused && (first != c || covers != lengths[2])) std::abort();
  // The start finder's literal chosen again from the text after a byte or
  // a few, and judged after every false candidate or few, and the forward
  // scan's early candidates from none to a few: the same answer.
  {
    rx::engine::SearchPlan::Tuning tuning;
    tuning.literal_sample = 1 + refuse % 64;
    tuning.literal_watch = 1 + static_cast<std::uint32_t>(block % 4);
    tuning.early_candidates = static_cast<std::uint32_t>(refuse % 5);
    const rx::engine::SearchPlan tuned(tokens, tuning);
    if (tuned.Search(text, nullptr).position != first) std::abort();
  }

  // From a position: every road against the matcher.
  const std::int64_t from = 1 + refuse % static_cast<std::int64_t>(text.size() + 2);
  const std::int64_t at = first != 0 && first < from ? reference(from, covers) : first;
  if (re.SearchStringFrom(AnsiString(text), from) != at || re.LastMatchLength() != covers)
    std::abort();
  {
    classlib::TStringStream stream(text);
    if (re.SearchStreamFrom(stream, from) != at || re.LastMatchLength() != covers) std::abort();
    Blocks blocks(text);
    if (re.SearchStreamFrom(blocks, from) != at || re.LastMatchLength() != covers) std::abort();
    ForwardOnly pipe(text, 1 + block % 5);
    if (re.SearchStreamFrom(pipe, from) != at) std::abort();
    if (re.LastMatchLength() != covers && re.LastMatchLength() != -1) std::abort();
    OwnSource source(text);
    rx::engine::SearchCache cache;
    const rx::engine::SearchOutcome o =
        re.Plan()->SearchSource(source, cache, nullptr, {from, true});
    if (o.position != at || o.length != covers) std::abort();
  }
  if (as_string.reports != stepwise.reports || as_stream.reports != stepwise.reports) std::abort();
  classlib::SetCodePage(classlib::TCodePage::cp1252);
  return 0;
}
