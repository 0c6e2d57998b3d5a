// rxsearch's holder of inputs that cannot be streamed from their file: the
// bytes come back exactly through its stream, whatever the reads' offsets
// and sizes against the chunks, and the stream refuses to be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "HeldInput.h"
#include "classlib/Exceptions.h"

namespace rxsearch {
namespace {

// A file holding `bytes`, open for reading, removed at the end.
class TempInput {
 public:
  explicit TempInput(const std::string& bytes) : file_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
    std::rewind(file_);
  }
  ~TempInput() { std::fclose(file_); }
  TempInput(const TempInput&) = delete;
  TempInput& operator=(const TempInput&) = delete;
  int Fd() const { return fileno(file_); }

 private:
  std::FILE* file_;
};

std::string Patterned(std::size_t size) {
  std::string out(size, '\0');
  std::mt19937 rng(7);
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

TEST(HeldBytes, StreamGivesBackEveryByteAcrossChunks) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20, (std::size_t{5} << 19) + 17}) {
    const std::string bytes = Patterned(size);
    const TempInput input(bytes);
    HeldBytes held;
    ASSERT_EQ(held.ReadAll(input.Fd()), 0);
    ASSERT_EQ(held.Size(), static_cast<std::int64_t>(size));
    HeldBytes::Stream stream(held);
    EXPECT_EQ(stream.GetSize(), static_cast<std::int64_t>(size));
    // Reads of random length from random places, many across a boundary.
    std::mt19937 rng(static_cast<unsigned>(size));
    for (int trial = 0; trial < 200 && size > 0; ++trial) {
      const std::int64_t at = static_cast<std::int64_t>(rng() % size);
      const std::int64_t count = static_cast<std::int64_t>(rng() % (std::size_t{3} << 19));
      std::string got(static_cast<std::size_t>(count), '\0');
      stream.SetPosition(at);
      const std::int64_t n = stream.Read(got.data(), count);
      ASSERT_EQ(n, std::min<std::int64_t>(count, static_cast<std::int64_t>(size) - at));
      ASSERT_EQ(got.substr(0, static_cast<std::size_t>(n)),
                bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(n)))
          << "read of " << count << " at " << at << " of " << size;
      EXPECT_EQ(stream.GetPosition(), at + n);
    }
    // The whole, in one read.
    std::string all(size, '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(all.data(), static_cast<std::int64_t>(size));
    EXPECT_EQ(all, bytes);
    char extra = 0;
    EXPECT_EQ(stream.Read(&extra, 1), 0);  // at the end
  }
}

TEST(HeldBytes, StreamSeeksLikeAStreamAndRefusesWrites) {
  const TempInput input("abcdef");
  HeldBytes held;
  ASSERT_EQ(held.ReadAll(input.Fd()), 0);
  HeldBytes::Stream stream(held);
  EXPECT_EQ(stream.Seek(-2, classlib::TSeekOrigin::soEnd), 4);
  EXPECT_EQ(stream.Seek(1, classlib::TSeekOrigin::soCurrent), 5);
  EXPECT_EQ(stream.Seek(10, classlib::TSeekOrigin::soBeginning), 10);  // past the end: allowed
  char c = 0;
  EXPECT_EQ(stream.Read(&c, 1), 0);
  EXPECT_THROW(stream.Seek(-1, classlib::TSeekOrigin::soBeginning), classlib::EStreamError);
  EXPECT_EQ(stream.GetPosition(), 10);  // a refused seek leaves the position
  EXPECT_THROW(stream.WriteBuffer("x", 1), classlib::EWriteError);
  EXPECT_THROW(stream.SetSize(1), classlib::EWriteError);
  EXPECT_EQ(held.Size(), 6);
}

TEST(HeldBytes, AFailedReadReportsItsErrno) {
  HeldBytes held;
  EXPECT_EQ(held.ReadAll(-1), EBADF);
}

}  // namespace
}  // namespace rxsearch
