// The roads of a search (string, seekable stream, forward-only stream,
// source of the application's own) against the faults each one had: they
// search the same compiled pattern, read streams whatever a handler does
// to them, survive short reads, share plans between threads, read an own
// source once, report safely up to the largest lengths, and survive a
// handler that frees the component.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/SearchCache.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "classlib/Exceptions.h"
#include "test_support.h"

namespace rx {
namespace {

using classlib::AnsiString;
using testing::CheckedSource;
using testing::ForwardOnlyStream;
using testing::ProgressLog;

enum class Road { kString, kStream, kForwardOnly, kOwnSource };
const Road kRoads[] = {Road::kString, Road::kStream, Road::kForwardOnly, Road::kOwnSource};

std::int64_t SearchBy(TRegularExpression& re, Road road, const std::string& text) {
  switch (road) {
    case Road::kString:
      return re.SearchString(AnsiString(text));
    case Road::kStream: {
      classlib::TStringStream stream(text);
      return re.SearchStream(stream);
    }
    case Road::kForwardOnly: {
      ForwardOnlyStream stream(text, 3);
      return re.SearchStream(stream);
    }
    case Road::kOwnSource: {
      CheckedSource source(text);
      return re.DoSearch(source);
    }
  }
  return -1;
}

// A handler that recompiles the component at the first Step does not
// change the pattern of the search in progress, on any road.
struct Recompiler {
  TRegularExpression* re = nullptr;
  bool done = false;
  bool On(classlib::TObject*, TRegExprStage stage, std::uint8_t) {
    if (stage == resSearchExpressionStep && !done) {
      done = true;
      re->SetRegularExpression("a");
      re->BuildTokenList();
    }
    return true;
  }
};

TEST(SearchRoads, EveryRoadSearchesThePatternItStartedWith) {
  for (const Road road : kRoads) {
    TRegularExpression re(nullptr);
    re.SetCaseSensitive(true);
    re.SetRegularExpression("b");
    Recompiler r{&re};
    re.SetOnProgress(TRegExprProgressEvent::Bind<&Recompiler::On>(r));
    EXPECT_EQ(SearchBy(re, road, "xaab"), 4) << static_cast<int>(road);
    EXPECT_TRUE(r.done);
  }
}

// Counts reads and positionings of a memory stream.
class CountingStream : public classlib::TMemoryStream {
 public:
  explicit CountingStream(const std::string& text, std::int64_t max_read = 0)
      : max_read_(max_read) {
    Write(text.data(), static_cast<std::int64_t>(text.size()));
    SetPosition(0);
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    ++reads;
    if (max_read_ > 0) count = std::min(count, max_read_);
    const std::int64_t n = TMemoryStream::Read(buffer, count);
    bytes += n;
    return n;
  }
  // Read counts: the bytes are not shown in place.
  std::optional<std::span<const unsigned char>> MemoryView() const override { return std::nullopt; }
  int reads = 0;
  std::int64_t bytes = 0;  // delivered by Read

 private:
  std::int64_t max_read_;
};

// A class derived from a library source that changes nothing reads as
// its base does: by blocks, not character by character.
class NamedStreamSource : public TStreamSource {
 public:
  using TStreamSource::TStreamSource;
  const char* name = "derived";
};

TEST(SearchRoads, DerivedLibrarySourcesKeepTheBlockRoad) {
  std::string text(20000, 'a');
  TRegularExpression re(nullptr);
  re.SetRegularExpression(".*x");
  CountingStream stream(text);
  NamedStreamSource source(stream);
  EXPECT_EQ(re.DoSearch(source), 0);
  // Growing blocks (256 bytes, 512, … 16 KiB) and the end, not 20 000
  // single bytes.
  EXPECT_LE(stream.reads, 7);
}

// Moves the stream at every report in one of three ways.
struct StreamMover {
  classlib::TStream* stream = nullptr;
  int how = 0;
  bool moved = false;
  bool On(classlib::TObject*, TRegExprStage, std::uint8_t) {
    if (how == 0) stream->SetPosition(0);
    if (how == 1 && !moved) stream->Seek(0, classlib::TSeekOrigin::soEnd);
    if (how == 2) {
      unsigned char c;
      stream->Read(&c, 1);
    }
    moved = true;
    return true;
  }
};

TEST(SearchRoads, AHandlerThatMovesTheStreamDoesNotDisturbTheSearch) {
  std::string text(3 << 20, 'x');
  text += "ab";
  for (int how = 0; how < 3; ++how) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression("ab");
    re.SetStreamBlockSize(64 << 10);
    classlib::TStringStream stream(text);
    StreamMover mover{&stream, how};
    re.SetOnProgress(TRegExprProgressEvent::Bind<&StreamMover::On>(mover));
    EXPECT_EQ(re.SearchStream(stream), 3145729) << how;
  }
}

// A memory stream that counts its reads and still shows its bytes in place.
class InPlaceStream : public classlib::TStringStream {
 public:
  using TStringStream::TStringStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    ++reads;
    return TStringStream::Read(buffer, count);
  }
  int reads = 0;
};

// A stream in memory is searched in place: nothing is read through Read,
// the position stays, and the answers and extents are those of the string.
TEST(SearchRoads, AStreamInMemoryIsSearchedInPlace) {
  const std::string text = std::string(100000, 'x') + "ERROR a timeout b timeout" + "xx";
  for (const char* pattern : {"ERROR.*timeout", "tim[a-z]*", ".*timeout", "absent"}) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(pattern);
    const std::int64_t expected = re.SearchString(AnsiString(text));
    const std::int64_t length = re.LastMatchLength();
    for (const bool measure : {true, false}) {
      re.SetMeasureMatchLength(measure);
      InPlaceStream stream(text);
      stream.SetPosition(7);
      EXPECT_EQ(re.SearchStream(stream), expected) << pattern;
      EXPECT_EQ(re.LastMatchLength(), expected == 0 ? 0 : measure ? length : -1) << pattern;
      EXPECT_EQ(re.SearchStreamFrom(stream, 100002), re.SearchStringFrom(AnsiString(text), 100002))
          << pattern;
      EXPECT_EQ(stream.reads, 0) << pattern;
      EXPECT_EQ(stream.GetPosition(), 7) << pattern;
    }
  }
}

// At the first Step report, writes to the stream or resizes it (its memory
// may move) or only moves it: the search reads no freed byte (the
// sanitizers run this) and goes on over the bytes as they are then, each
// start reported once.
struct StreamChanger {
  classlib::TMemoryStream* stream = nullptr;
  int how = 0;
  bool at_start = false;  // at the Start report instead
  bool changed = false;
  int steps = 0;
  bool On(classlib::TObject*, TRegExprStage stage, std::uint8_t) {
    if (stage == resSearchExpressionStep) ++steps;
    if (changed || stage != (at_start ? resSearchExpressionStart : resSearchExpressionStep))
      return true;
    changed = true;
    const std::string more(1 << 20, 'y');
    switch (how) {
      case 0:  // appends: the vector grows and moves
        stream->Seek(0, classlib::TSeekOrigin::soEnd);
        stream->WriteBuffer(more.data(), static_cast<std::int64_t>(more.size()));
        break;
      case 1:  // grows by SetSize
        stream->SetSize(stream->GetSize() + (1 << 20));
        break;
      case 2:  // cuts off the second half, with the match
        stream->SetSize(stream->GetSize() / 2);
        break;
      case 3:  // empties it and writes another text
        stream->Clear();
        stream->WriteBuffer("zzab", 4);
        break;
      case 4:  // overwrites a byte in place
        stream->SetPosition(1);
        stream->WriteBuffer("a", 1);
        break;
      default:  // only moves the position
        stream->SetPosition(3);
        break;
    }
    return true;
  }
};

TEST(SearchRoads, AHandlerThatWritesOrResizesTheStreamInPlaceIsSafe) {
  const std::string text = std::string(64 << 10, 'x') + "ab";
  struct Case {
    int how;
    std::int64_t answer;
    int steps;  // Step reports: one per failed start, one for the match
  };
  const std::int64_t at = 65537;
  const int all = static_cast<int>(at);
  const Case cases[] = {
      {0, at, all}, {1, at, all}, {2, 0, (64 << 10 | 2) / 2},
      {3, 0, -1},  // the starts passed before the change, however many
      {4, at, all}, {5, at, all},
  };
  for (const Case& c : cases) {
    for (const bool at_start : {false, true}) {
      TRegularExpression re(nullptr);
      re.SetCaseSensitive(true);
      re.SetRegularExpression("ab");
      classlib::TStringStream stream(text);
      StreamChanger changer{&stream, c.how, at_start};
      re.SetOnProgress(TRegExprProgressEvent::Bind<&StreamChanger::On>(changer));
      const std::int64_t answer = re.SearchStream(stream);
      EXPECT_TRUE(changer.changed) << c.how;
      if (at_start && c.how == 3) {  // the search sees «zzab» alone
        EXPECT_EQ(answer, 3);
        EXPECT_EQ(changer.steps, 3);
        continue;
      }
      EXPECT_EQ(answer, c.answer) << c.how << " at start " << at_start;
      if (c.steps >= 0) {
        EXPECT_EQ(changer.steps, c.steps) << c.how << " at start " << at_start;
      }
    }
  }
}

// A stream that announces `size` bytes and delivers those of `text`.
class ShortStream : public classlib::TStream {
 public:
  ShortStream(std::string text, std::int64_t size) : text_(std::move(text)), size_(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const auto length = static_cast<std::int64_t>(text_.size());
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, length - at_));
    if (n > 0) std::memcpy(buffer, text_.data() + at_, static_cast<std::size_t>(n));
    at_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override {
    if (origin == classlib::TSeekOrigin::soBeginning) at_ = offset;
    if (origin == classlib::TSeekOrigin::soCurrent) at_ += offset;
    if (origin == classlib::TSeekOrigin::soEnd) at_ = size_ + offset;
    return at_;
  }
  std::int64_t GetSize() override { return size_; }
  void SetSize(std::int64_t) override {}

 private:
  std::string text_;
  std::int64_t size_;
  std::int64_t at_ = 0;
};

// «H.*T» and «.*T» on streams read in blocks: a seekable one is read from
// both ends (the last T backwards, then H forwards before it), a
// forward-only one up to the first T after the first H when the length is
// not asked; the answers and lengths are those of the string all the same.
TEST(SearchRoads, DotStarPatternsOnBlockStreamsReadLittle) {
  const std::string filler(1 << 20, 'x');
  const std::string text = "xxERRORxtimeoutx" + filler + "timeoutxx" + filler + "timeoutx";
  struct Case {
    const char* pattern;
    std::int64_t answer;
    bool fixed_tail;  // T is a run of classes: its length is known from where it starts
  };
  for (const Case c :
       {Case{"ERROR.*timeout", 3, true}, Case{".*timeout", 1, true}, Case{"ERROR.*absent", 0, true},
        Case{"ER[A-Z]*R.*timeout", 3, true}, Case{".*ti[a-z]*ut", 1, false}}) {
    TRegularExpression re(nullptr);
    re.SetCaseSensitive(true);
    re.SetRegularExpression(c.pattern);
    re.SetStreamBlockSize(64 << 10);
    ASSERT_EQ(re.SearchString(AnsiString(text)), c.answer) << c.pattern;
    const std::int64_t length = re.LastMatchLength();
    for (const bool measure : {false, true}) {
      re.SetMeasureMatchLength(measure);
      CountingStream stream(text);
      EXPECT_EQ(re.SearchStream(stream), c.answer) << c.pattern;
      EXPECT_EQ(re.LastMatchLength(), c.answer == 0 ? 0 : measure ? length : -1) << c.pattern;
      // A fixed T is measured by reading back from the end too; another
      // one from the match's start on.
      if (c.answer != 0 && (!measure || c.fixed_tail)) {
        EXPECT_LT(stream.bytes, 64 << 10) << c.pattern << (measure ? " measured" : "");
      }
    }
  }
  // On a seekable stream whose last T lies far from the end, the first T
  // after H is found forwards after the last MiB has been read backwards.
  {
    TRegularExpression re(nullptr);
    re.SetCaseSensitive(true);
    re.SetRegularExpression("ERROR.*timeout");
    re.SetMeasureMatchLength(false);
    CountingStream stream("xxERRORxtimeoutx" + std::string(8 << 20, 'x'));
    EXPECT_EQ(re.SearchStream(stream), 3);
    EXPECT_LT(stream.bytes, 2 << 20);
  }
  // A pipe is read up to the first T after the first H, not to the last T.
  TRegularExpression re(nullptr);
  re.SetCaseSensitive(true);
  re.SetRegularExpression("ERROR.*timeout");
  re.SetStreamBlockSize(4096);
  re.SetMeasureMatchLength(false);
  ForwardOnlyStream pipe(text, 4096);
  EXPECT_EQ(re.SearchStream(pipe), 3);
  EXPECT_LT(pipe.Consumed(), std::size_t{64} << 10);
  // A stream that ends before its size: read forwards when the end cannot
  // be read back, and the answer still needs no missing byte.
  ShortStream early("xERRORxtimeoutx", 1 << 20);
  EXPECT_EQ(re.SearchStream(early), 2);
  ShortStream missing("xERRORxtimeoxxx", 1 << 20);
  EXPECT_THROW(re.SearchStream(missing), classlib::EReadError);
}

TEST(SearchRoads, ShortReadsAreNoErrorAndAMissingByteIsOneOnlyWhenNeeded) {
  std::string text(10000, 'x');
  text[9000] = 'a';
  TRegularExpression re(nullptr);
  re.SetRegularExpression("a");
  re.SetStreamBlockSize(std::size_t{1} << 20);
  CountingStream small_reads(text, 4096);
  EXPECT_EQ(re.SearchStream(small_reads), 9001);

  ShortStream early("axxxx", 10);
  EXPECT_EQ(re.SearchStream(early), 1);
  ShortStream missing("xxxxx", 10);
  EXPECT_THROW(re.SearchStream(missing), classlib::EReadError);
  re.SetRegularExpression("^b");  // decided by the first byte: nothing else is needed
  ShortStream anchored("xxxxx", 10);
  EXPECT_EQ(re.SearchStream(anchored), 0);
}

TEST(SearchRoads, ForwardOnlyStreamsAreReadAsTheyComeAndReportZeroUntilFinish) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("needle");
  re.SetStreamBlockSize(16);
  std::string text = std::string(100, '-') + "needle" + std::string(100000, '-');
  ForwardOnlyStream stream(text, 7);
  ProgressLog log;
  re.SetOnProgress(log.Event());
  EXPECT_EQ(re.SearchStream(stream), 101);
  EXPECT_LT(stream.Consumed(), 200U);  // stops reading once the answer is known
  ASSERT_EQ(log.lines.size(), 103U);
  EXPECT_EQ(log.lines.front(), "Start 0");
  EXPECT_EQ(log.lines[101], "Step 0");
  EXPECT_EQ(log.lines.back(), "Finish 100");

  // Not found: read to the end, every start reported.
  re.SetOnProgress(nullptr);
  re.SetRegularExpression("absent");
  ForwardOnlyStream whole(text, 1000);
  EXPECT_EQ(re.SearchStream(whole), 0);
  EXPECT_EQ(whole.Consumed(), text.size());
}

// Counts character reads of an own source.
TEST(SearchRoads, AnOwnSourceIsReadOnceInOrder) {
  const std::string text(2000, 'a');
  TRegularExpression re(nullptr);
  re.SetRegularExpression("a*a*a*a*a*a*b");
  CheckedSource source(text);
  EXPECT_EQ(re.DoSearch(source), 0);
  EXPECT_EQ(source.reads, 2000);
  ProgressLog log;
  re.SetOnProgress(log.Event());
  CheckedSource reported(text + "b");
  EXPECT_EQ(re.DoSearch(reported), 1);
  EXPECT_EQ(reported.reads, 2001);
  EXPECT_EQ(log.Text(), "Start 0, Step 0, Finish 0");
}

TEST(SearchRoads, PercentagesAreSafeUpToTheLargestLength) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("a");
  ProgressLog log;
  re.SetOnProgress(log.Event());
  ShortStream stream("xxa", std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(re.SearchStream(stream), 3);
  EXPECT_EQ(log.Text(), "Start 0, Step 0, Step 0, Step 0, Finish 0");
  log.lines.clear();
  ShortStream absent("xxx", std::numeric_limits<std::int64_t>::max());
  EXPECT_THROW(re.SearchStream(absent), classlib::EReadError);
  EXPECT_EQ(log.Text(), "Start 0, Step 0, Step 0, Step 0");
}

// Several threads search one plan, each with its own cache (run under
// ThreadSanitizer by the tsan preset), and components share a plan.
TEST(SearchRoads, ThreadsShareOnePlan) {
  TTokenList list;
  const TMetaCharacters meta;
  list.Build("[a-c]+d.*e", meta, true);
  const engine::SearchPlan plan(list);
  std::string text(200000, 'x');
  text.replace(150000, 5, "abdxe");
  std::vector<std::int64_t> answers(8, -1);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t)
      threads.emplace_back([&, t] {
        engine::SearchCache cache;
        for (int i = 0; i < 20; ++i) {
          classlib::TStringStream stream(text);
          const std::int64_t a = plan.Search(text, cache, nullptr).position;
          const std::int64_t b = plan.SearchStream(stream, static_cast<std::int64_t>(text.size()),
                                                   4096, cache, nullptr)
                                     .position;
          answers[t] = a == b ? a : -2;
        }
      });
  }
  for (const std::int64_t a : answers) EXPECT_EQ(a, 150001);

  TRegularExpression first(nullptr);
  first.SetRegularExpression("[a-c]+d.*e");
  first.BuildTokenList();
  std::vector<std::unique_ptr<TRegularExpression>> others;
  for (int i = 0; i < 4; ++i) {
    others.push_back(std::make_unique<TRegularExpression>(nullptr));
    others.back()->Assign(first);
    EXPECT_EQ(others.back()->Plan(), first.Plan());
    EXPECT_FALSE(others.back()->RebuildPending());
  }
  {
    std::vector<std::jthread> threads;
    for (auto& re : others)
      threads.emplace_back([&text, &re] { EXPECT_EQ(re->SearchString(AnsiString(text)), 150001); });
  }
  // A change on one component leaves the others and the shared plan alone.
  others[0]->SetRegularExpression("zzz");
  EXPECT_EQ(others[0]->SearchString(AnsiString(text)), 0);
  EXPECT_EQ(others[1]->SearchString(AnsiString(text)), 150001);
}

// The walk that measures a match is made by the first measure of a plan:
// threads that measure with one plan at once, each with its own cache,
// all get the extent (run under ThreadSanitizer by the tsan preset).
TEST(SearchRoads, ThreadsMeasureWithOnePlanAtOnce) {
  TTokenList list;
  const TMetaCharacters meta;
  list.Build("[0-9]+:[0-9]+", meta, true);
  const engine::SearchPlan plan(list);
  std::string text(5000, 'x');
  text.replace(4000, 9, " 12:3456 ");
  engine::SearchRequest request;
  request.extent = true;
  std::vector<engine::SearchOutcome> outcomes(8);
  std::latch start(static_cast<std::ptrdiff_t>(outcomes.size()));
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < outcomes.size(); ++t)
      threads.emplace_back([&, t] {
        engine::SearchCache cache;
        start.arrive_and_wait();
        outcomes[t] = plan.Search(text, cache, nullptr, request);
      });
  }
  for (const engine::SearchOutcome& o : outcomes) {
    EXPECT_EQ(o.position, 4002);
    EXPECT_EQ(o.length, 7);
  }
}

// Frees the component (or its owner) at report number `at`.
struct Freer {
  classlib::TComponent* victim = nullptr;
  int at = 1;
  int seen = 0;
  bool On(classlib::TObject*, TRegExprStage, std::uint8_t) {
    if (++seen == at) {
      delete victim;
      victim = nullptr;
    }
    return true;
  }
  void OnBuild(classlib::TObject*, AnsiString&) {
    delete victim;
    victim = nullptr;
  }
};

TEST(SearchRoads, AHandlerMayFreeTheComponentOrItsOwner) {
  const std::string text = "xxxxab";
  for (const Road road : kRoads) {
    for (int at = 1; at <= 8; ++at) {
      for (const bool owner : {false, true}) {
        auto* parent = owner ? new classlib::TComponent(nullptr) : nullptr;
        auto* re = new TRegularExpression(parent);
        re->SetRegularExpression("ab");
        Freer freer{owner ? static_cast<classlib::TComponent*>(parent) : re, at};
        re->SetOnProgress(TRegExprProgressEvent::Bind<&Freer::On>(freer));
        const std::int64_t result = SearchBy(*re, road, text);
        if (freer.victim == nullptr) {
          EXPECT_TRUE(result == 0 || result == 5) << at;
        } else {
          EXPECT_EQ(result, 5);
          delete freer.victim;
        }
      }
    }
    auto* re = new TRegularExpression(nullptr);
    re->SetRegularExpression("ab");
    Freer freer{re};
    re->SetOnBuildTokenList(TBuildTokenListEvent::Bind<&Freer::OnBuild>(freer));
    EXPECT_EQ(SearchBy(*re, road, text), 0);
    EXPECT_EQ(freer.victim, nullptr);
  }
}

// Every strategy is reached and agrees with the others on short texts
// when the thresholds are small.
TEST(SearchRoads, TuningReachesEveryStrategy) {
  struct Case {
    const char* pattern;
    const char* strategy;
  };
  const Case cases[] = {{"abc", "literal"},
                        {"[0-9]ab", "literal"},
                        {"ab*c", "forward scan"},
                        {"^ab*c", "forward scan"},
                        {"a*", "decided"},
                        {"abc$", "fixed at end"},
                        {"ab*c$", "end-anchored"},
                        {".*ab", "led by .*"},
                        {"ab.*c", ".* inside"},
                        {"ab.*c.*b", ".* inside"},
                        {"a.*b*c.*ab.*c", ".* inside"},
                        {"a*zq", "inner literal"},
                        // a prefix literal rarer than the inner one: tried
                        // first on the inner road
                        {"zq[ab]*xj", "inner literal"},
                        // a literal of common letters: no inner road
                        {"[a-z]+tion", "forward scan"}};
  const TMetaCharacters meta;
  engine::SearchPlan::Tuning small;
  small.report_block = 1;
  small.long_program = 1;
  small.short_tail = 1;
  small.dotstar_piece = 1;
  small.carry = 1;
  small.source_block = 1;
  small.literal_sample = 1;
  small.literal_watch = 1;
  const std::string texts[] = {
      "",        "abc",     "xxabbbcab", "abcabc", std::string(50, 'a') + "bc",
      "x1ab2ab", "ab9ab",   "aazqzq",    "xazq",   "abcbabcb",
      "abccab",  "aabcabcc"};
  for (const Case& c : cases) {
    TTokenList list;
    list.Build(c.pattern, meta, true);
    const engine::SearchPlan plan(list);
    const engine::SearchPlan tuned(list, small);
    EXPECT_STREQ(plan.StrategyName(), c.strategy) << c.pattern;
    for (const std::string& text : texts) {
      engine::SearchCache cache;
      const std::int64_t expected = plan.Search(text, cache, nullptr).position;
      EXPECT_EQ(tuned.Search(text, cache, nullptr).position, expected) << c.pattern << " " << text;
      ForwardOnlyStream stream(text, 2);
      EXPECT_EQ(tuned.SearchForwardOnly(stream, 1, cache, nullptr).position, expected)
          << c.pattern << " " << text;
      CheckedSource source(text);
      EXPECT_EQ(tuned.SearchSource(source, cache, nullptr).position, expected)
          << c.pattern << " " << text;
    }
  }
}

// A plan that says it reads a string in order never reads further back
// than kInOrderLookBack before the last start it reported failed: the pages
// behind that are made unreadable as the reports come (in a child process,
// which a read there kills), and the search still gives the answer of an
// unguarded one.  One that says it does not sample the text reads nothing
// beyond its first MiB before its first report (the rest is unreadable
// until then).  The others say so.
TEST(SearchRoads, ReadsInOrderReadsNothingBehindTheReports) {
  struct Case {
    const char* pattern;
    bool in_order;
    bool samples;
  };
  const Case cases[] = {{"Exception", true, false},           {"fox[0-9]+z", true, false},
                        {"[a-z]+ingq", true, true},           {"[a-z]+=5[0-9][0-9]", true, true},
                        {"[a-z]+ingq[a-z]*x", false, true},   {".*Exception", false, false},
                        {"status=4[0-9][0-9]x", true, false}, {"fox [0-9]+[a-z]", true, false},
                        {"quick.*Exception", false, false},   {"fox[0-9]+$", false, false}};
  const std::string line = "the quick brown fox 123 jumps over the lazy dog status=404\n";
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t size = (std::size_t{4} << 20) / page * page;
  const TMetaCharacters meta;
  for (const Case& c : cases) {
    TTokenList list;
    list.Build(c.pattern, meta, true);
    const engine::SearchPlan plan(list);
    EXPECT_EQ(plan.ReadsInOrder(), c.in_order) << c.pattern << " " << plan.StrategyName();
    EXPECT_EQ(plan.SamplesText(), c.samples) << c.pattern << " " << plan.StrategyName();
    if (!plan.ReadsInOrder()) continue;
    EXPECT_EXIT(
        {
          void* mapped =
              ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          if (mapped == MAP_FAILED) std::_Exit(3);
          char* const base = static_cast<char*>(mapped);
          for (std::size_t at = 0; at < size; at += line.size())
            std::memcpy(base + at, line.data(), std::min(line.size(), size - at));
          const std::string_view text(base, size);
          engine::SearchCache cache;
          const std::int64_t expected = plan.Search(text, cache, nullptr).position;
          // Guards the pages wholly before the look-back of the last start
          // reported, and those past the first MiB until the first report.
          constexpr std::size_t kFirst = std::size_t{1} << 20;
          const bool ahead = !plan.SamplesText();
          if (ahead && ::mprotect(base + kFirst, size - kFirst, PROT_NONE) != 0) std::_Exit(3);
          struct Guard final : engine::StartObserver {
            char* base = nullptr;
            std::size_t page = 1;
            std::size_t guarded = 0;
            std::size_t size = 0;
            bool ahead = false;
            bool StartsFailed(std::int64_t /*first*/, std::int64_t last) override {
              if (ahead && ::mprotect(base + kFirst, size - kFirst, PROT_READ) == 0) ahead = false;
              const std::int64_t back = last - 1 - engine::SearchPlan::kInOrderLookBack;
              const std::size_t upto =
                  static_cast<std::size_t>(std::max<std::int64_t>(back, 0)) / page * page;
              if (upto > guarded && ::mprotect(base + guarded, upto - guarded, PROT_NONE) == 0)
                guarded = upto;
              return true;
            }
          } guard;
          guard.base = base;
          guard.page = page;
          guard.size = size;
          guard.ahead = ahead;
          const std::int64_t found = plan.Search(text, cache, &guard).position;
          std::_Exit(found == expected && guard.guarded > size / 2 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "")
        << c.pattern;
  }
}

// Literals whose every pair of bytes is on every line of a log (a date, a
// key and value, a version), found at the first line that holds them, or
// not at all: the start finder chooses its offsets from the text, again
// wherever the false candidates come thick (the minute's digits change as
// the log goes on), on the default knobs and on small ones, in memory and
// through a stream, with and without an observer.
TEST(SearchRoads, LogLiteralsWhoseBytePairsAreOnEveryLine) {
  std::string log;
  for (int line = 0; line < 6000; ++line) {
    char buf[160];
    const int minute = line / 300;
    std::snprintf(
        buf, sizeof buf,
        "2024-03-05T00:%02d:%02d.%03dZ INFO  svc=web status=%d ver=2.%d.%d took=%d.%03ds\n", minute,
        line / 5 % 60, line * 7 % 1000, line % 7 == 0 ? 404 : 200, 10 + line % 8, line % 12,
        line % 3, line * 13 % 1000);
    log += buf;
  }
  struct Case {
    const char* pattern;
    std::vector<std::string> literals;  // the match is the first of any of them
  };
  const Case cases[] = {
      {"2024-03-05T00:1[4-6]:", {"2024-03-05T00:14:", "2024-03-05T00:15:", "2024-03-05T00:16:"}},
      {"2024-03-05T00:19:5", {"2024-03-05T00:19:5"}},
      {"2024-03-05 10:1", {"2024-03-05 10:1"}},
      {"status=302 ", {"status=302 "}},
      {R"(status=404 ver=2\.17\.11)", {"status=404 ver=2.17.11"}},
      {R"(ver=2\.18\.)", {"ver=2.18."}},
      {R"(10\.0\.0\.)", {"10.0.0."}},
  };
  engine::SearchPlan::Tuning small;
  small.literal_sample = 4096;
  small.literal_watch = 2;
  engine::SearchPlan::Tuning least;
  least.literal_sample = 1;
  least.literal_watch = 1;
  const TMetaCharacters meta;
  for (const Case& c : cases) {
    std::size_t want = std::string::npos;
    for (const std::string& l : c.literals) want = std::min(want, log.find(l));
    const std::int64_t expected =
        want == std::string::npos ? 0 : static_cast<std::int64_t>(want) + 1;
    TTokenList list;
    list.Build(c.pattern, meta, true);
    for (const engine::SearchPlan::Tuning& tuning : {engine::SearchPlan::Tuning(), small, least}) {
      const engine::SearchPlan plan(list, tuning);
      engine::SearchCache cache;
      EXPECT_EQ(plan.Search(log, cache, nullptr).position, expected) << c.pattern;
      classlib::TStringStream stream(log);
      EXPECT_EQ(
          plan.SearchStream(stream, static_cast<std::int64_t>(log.size()), 4096, cache, nullptr)
              .position,
          expected)
          << c.pattern << " (stream)";
    }
  }
  // One that matches on the second line, and one that needs the last.
  const std::string last = "2024-03-05 10:15:00.000Z x\n";
  log += last;
  for (const char* literal : {"status=200 ", "2024-03-05 10:1"}) {
    const std::size_t at = log.find(literal);
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(at < 200 || at + last.size() == log.size()) << literal;
    TTokenList list;
    list.Build(literal, meta, true);
    const engine::SearchPlan plan(list, small);
    EXPECT_EQ(plan.Search(log, nullptr).position, static_cast<std::int64_t>(at) + 1) << literal;
  }
}

}  // namespace
}  // namespace rx
