// Faults injected at every step of a search: a stream whose Nth read, seek
// or size query fails, and progress and rewrite handlers that throw at their
// Nth call.  Each time the very exception reaches the caller, the stream is
// still open and usable, and the component's next search is right.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "RegularExpression/RegularExpression.h"

namespace rx {
namespace {

using classlib::AnsiString;

// The number travels with the exception, so a test can tell that it caught the very fault it
// armed. It counts from 1, because Tick and the test handlers raise their counters before they
// throw.
struct Injected : std::runtime_error {
  explicit Injected(int n) : std::runtime_error("injected fault"), number(n) {}
  int number;
};

// The values 0, 1 and 2 index counts_, so a further kind needs a larger array and one more reset
// in Arm.
enum class Op { kRead, kSeek, kSize };

// A memory stream that throws Injected at the Nth operation of one kind.
class FaultyStream : public classlib::TMemoryStream {
 public:
  explicit FaultyStream(std::string_view text) {
    // The base is named on purpose: a plain Seek here would go to the override below and be
    // counted as an operation.
    TMemoryStream::Write(text.data(), static_cast<std::int64_t>(text.size()));
    TMemoryStream::Seek(0, classlib::TSeekOrigin::soBeginning);
  }
  void Arm(Op op, int n) {
    op_ = op;
    fail_at_ = n;
    // Counting restarts here, so n is relative to the arming. Arm(op, 0) sets no fault but still
    // clears the counts, which is how a faultless search is measured.
    counts_[0] = counts_[1] = counts_[2] = 0;
  }
  void Disarm() { fail_at_ = 0; }
  int Count(Op op) const { return counts_[static_cast<int>(op)]; }

  std::int64_t Read(void* buffer, std::int64_t count) override {
    Tick(Op::kRead);
    return TMemoryStream::Read(buffer, count);
  }
  // Read fails: the bytes are not shown in place.
  std::optional<std::span<const unsigned char>> MemoryView() const override { return std::nullopt; }
  std::int64_t Seek(std::int64_t offset, classlib::TSeekOrigin origin) override {
    Tick(Op::kSeek);
    return TMemoryStream::Seek(offset, origin);
  }
  std::int64_t GetSize() override {
    Tick(Op::kSize);
    return TMemoryStream::GetSize();
  }

 private:
  void Tick(Op op) {
    // The count rises before the base is called, so a failing operation is included but not
    // carried out. The match is exact, so a fault fires once: armed with 3, the third operation
    // throws and the fourth goes through.
    const int n = ++counts_[static_cast<int>(op)];
    if (fail_at_ > 0 && op == op_ && n == fail_at_) throw Injected(n);
  }
  Op op_ = Op::kRead;
  int fail_at_ = 0;
  int counts_[3] = {0, 0, 0};
};

// `expected` is the 1-based start of the match, or 0 for none: in "abcxyzq" the run before q
// starts at 4, and of 33 t's only the last stands at the end.
struct Scenario {
  const char* pattern;
  std::string text;
  std::int64_t expected;
};

const Scenario kScenarios[] = {
    {"a*b", std::string(40, 'a') + "b", 1},
    {"[x-z]+q", "abcxyzq" + std::string(30, '-'), 4},
    {"nothing", std::string(45, 'n'), 0},
    {"t$", std::string(33, 't'), 33},
};

class StreamFaults : public ::testing::TestWithParam<Op> {};

TEST_P(StreamFaults, EveryFailingOperationReachesTheCaller) {
  for (const Scenario& s : kScenarios) {
    // Sizes 1 and 7 are smaller than each text, and 1 MiB is larger than the longest, which has 45
    // bytes.
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      TRegularExpression re(nullptr);
      re.SetRegularExpression(s.pattern);
      re.SetCaseSensitive(true);
      re.SetStreamBlockSize(block);
      FaultyStream stream(s.text);
      stream.Arm(GetParam(), 0);
      ASSERT_EQ(re.SearchStream(stream), s.expected) << s.pattern;
      // The faultless run tells how many operations there are to fail. The loop relies on a
      // repeated search making the same operations in the same order.
      const int total = stream.Count(GetParam());
      for (int n = 1; n <= total; ++n) {
        stream.Arm(GetParam(), n);
        try {
          re.SearchStream(stream);
          ADD_FAILURE() << s.pattern << ": no exception at operation " << n << " of " << total;
        } catch (const Injected& e) {
          EXPECT_EQ(e.number, n);
        }
        stream.Disarm();
        // The stream is open and whole; the component searches it right.
        stream.SetPosition(0);
        unsigned char first = 0;
        stream.ReadBuffer(&first, 1);
        EXPECT_EQ(first, static_cast<unsigned char>(s.text[0]));
        // Reading one byte left the position at 1, yet the answer still counts from the start of
        // the stream.
        EXPECT_EQ(re.SearchStream(stream), s.expected) << s.pattern << " after fault " << n;
      }
    }
  }
}

// Each operation prints and names its test by its name.
const char* OpName(Op op) {
  switch (op) {
    case Op::kRead:
      return "Read";
    case Op::kSeek:
      return "Seek";
    case Op::kSize:
      return "Size";
  }
  return "?";
}
void PrintTo(Op op, std::ostream* os) { *os << OpName(op); }

INSTANTIATE_TEST_SUITE_P(Operations, StreamFaults,
                         ::testing::Values(Op::kRead, Op::kSeek, Op::kSize),
                         [](const ::testing::TestParamInfo<Op>& info) {
                           return std::string(OpName(info.param));
                         });

TEST(HandlerFaults, ProgressHandlerThrowingAtItsNthCall) {
  for (const Scenario& s : kScenarios) {
    TRegularExpression re(nullptr);
    re.SetRegularExpression(s.pattern);
    re.SetCaseSensitive(true);
    int calls = 0;
    int fail_at = 0;
    re.SetOnProgress(
        TRegExprProgressEvent::Function([&](classlib::TObject*, TRegExprStage, std::uint8_t) {
          // Both counters are captured by reference, so the loop below rearms the handler without
          // setting it again. A fail_at of 0 never matches, as calls is at least 1 here.
          if (++calls == fail_at) throw Injected(calls);
          return true;
        }));
    ASSERT_EQ(re.SearchString(AnsiString(s.text)), s.expected);
    const int total = calls;
    for (int n = 1; n <= total; ++n) {
      // `total` comes from the string search but also drives the stream search, so both must
      // report equally often. A stream search with fewer reports would end in the "no exception"
      // failure.
      for (bool as_stream : {false, true}) {
        calls = 0;
        fail_at = n;
        classlib::TStringStream stream(s.text);
        try {
          if (as_stream) {
            re.SearchStream(stream);
          } else {
            re.SearchString(AnsiString(s.text));
          }
          ADD_FAILURE() << "no exception at call " << n;
        } catch (const Injected& e) {
          EXPECT_EQ(e.number, n);
        }
        EXPECT_EQ(calls, n) << "a report after the exception";
        fail_at = 0;
        EXPECT_EQ(as_stream ? re.SearchStream(stream) : re.SearchString(AnsiString(s.text)),
                  s.expected);
      }
    }
  }
}

TEST(HandlerFaults, RewriteHandlerThrowingLeavesTheRebuildPending) {
  TRegularExpression re(nullptr);
  re.SetRegularExpression("b");
  re.SetCaseSensitive(true);
  ASSERT_EQ(re.SearchString("ab"), 2);
  int calls = 0;
  int fail_at = 1;
  re.SetOnBuildTokenList(
      TBuildTokenListEvent::Function([&](classlib::TObject*, AnsiString& pattern) {
        if (++calls == fail_at) throw Injected(calls);
        pattern = "a";
      }));
  // Each round must call the handler anew. Had a failed rebuild been taken as done, the next
  // search would throw nothing.
  for (int round = 0; round < 3; ++round) {
    try {
      re.SearchString("ab");
      ADD_FAILURE() << "no exception";
    } catch (const Injected& e) {
      EXPECT_EQ(e.number, calls);
    }
    EXPECT_TRUE(re.RebuildPending());
    // The handler's next call is the one to fail: 2 after the first round, then 3.
    fail_at = calls + 1;
  }
  fail_at = 0;
  EXPECT_EQ(re.SearchString("ab"), 1);  // the rewrite «a» is in force now
  EXPECT_FALSE(re.RebuildPending());
}

}  // namespace
}  // namespace rx
