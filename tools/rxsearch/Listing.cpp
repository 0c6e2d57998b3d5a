// The loop over the matches of one input and its result lines.  See Listing.h.
#include "Listing.h"

#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "Interrupt.h"

namespace rxsearch {
namespace {

// Turns the matches of one input into text lines. ListMatches finds a match, formats it into the
// ResultLines buffer and moves the start past it, until none is left, the first was enough, a
// write fails or an interrupt comes. LineTracker and AppendBytes read the source again for line
// numbers and match text. The buffer is written out as it fills, or kept for Take when there is no
// write function. The first write error turns later appends into no-ops.
constexpr std::size_t kPiece = std::size_t{1} << 16;

// The line and column of offsets asked in increasing order, counted
// forward from the last one asked.
class LineTracker {
 public:
  LineColumn At(MatchSource& source, std::int64_t target) {
    while (counted_ < target) {
      const std::int64_t want =
          std::min<std::int64_t>(target - counted_, static_cast<std::int64_t>(buffer_.size()));
      const std::int64_t n = source.ReadAt(counted_, buffer_.data(), want);
      if (n <= 0) break;
      const auto size = static_cast<std::size_t>(n);
      newlines_ += CountNewlines(buffer_.data(), size);
      if (const void* last = ::memrchr(buffer_.data(), '\n', size); last != nullptr)
        line_start_ = counted_ + (static_cast<const char*>(last) - buffer_.data()) + 1;
      counted_ += n;
    }
    return {newlines_ + 1, target - line_start_ + 1};
  }

 private:
  std::vector<char> buffer_ = std::vector<char>(kPiece);
  std::int64_t counted_ = 0;     // bytes counted from offset 0
  std::int64_t newlines_ = 0;    // newlines among them
  std::int64_t line_start_ = 0;  // the offset after the last of them, or 0
};

// Appends the bytes of [offset, offset + length) escaped as names are, a
// piece at a time.
void AppendBytes(MatchSource& source, std::int64_t offset, std::int64_t length,
                 ResultLines& lines) {
  char buffer[4096];
  for (std::int64_t done = 0; done < length;) {
    const std::int64_t n =
        source.ReadAt(offset + done, buffer, std::min<std::int64_t>(length - done, sizeof buffer));
    // Going on after an empty or failed read would loop for ever, so the text is cut short
    // instead.
    if (n <= 0) break;
    lines.AppendPrintable(std::string_view(buffer, static_cast<std::size_t>(n)));
    done += n;
  }
}

}  // namespace

void ResultLines::Grow(std::size_t n) {
  // Doubling keeps copying in proportion to the bytes appended. Resizing may move the buffer, so
  // pointers from an earlier Room call go stale.
  buffer_.resize(std::max({2 * buffer_.size(), used_ + n, 2 * kPiece}));
}

void ResultLines::Append(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ResultLines::AppendNumber(std::int64_t n) {
  if (error_ != 0) return;
  // Two digits at a time, from the right, straight into the buffer.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* out = Room(24);
  if (n < 0) *out++ = '-';
  // Negating as unsigned keeps the lowest int64 value from overflowing.
  auto v = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::size_t digits = 1;
  for (std::uint64_t rest = v; rest >= 10; rest /= 10) ++digits;
  char* p = out + digits;
  // For 12345, the pairs 45 and 23 are written from the right, then the 1 left over alone.
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  used_ = static_cast<std::size_t>(out + digits - buffer_.data());
}

void ResultLines::AppendPrintable(std::string_view bytes) {
  if (error_ != 0) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  char* out = Room(4 * bytes.size());
  for (const char ch : bytes) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be escaped like
    // control bytes.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 0xF];
    } else {
      *out++ = ch;
    }
  }
  used_ = static_cast<std::size_t>(out - buffer_.data());
}

void ResultLines::EndLine() {
  if (error_ != 0) return;
  *Room(1) = '\n';
  ++used_;
  // Checked only at a line's end, so a long line makes a piece larger than kPiece rather than
  // being split here.
  if (write_ && used_ >= kPiece) Flush();
}

void ResultLines::Flush() {
  if (!write_ || used_ == 0 || error_ != 0) return;
  error_ = write_(std::string_view(buffer_.data(), used_));
  used_ = 0;
}

std::string ResultLines::Take() {
  if (used_ == 0) return {};
  std::string taken(buffer_.data(), used_);
  used_ = 0;
  return taken;
}

ListingResult ListMatches(MatchSource& source, rx::TRegularExpression& re, const ListingSpec& what,
                          std::string_view prefix, ResultLines& lines) {
  ListingResult result;
  LineTracker tracker;
  // The callback refers to lines, so it is cleared before returning.
  source.SetIdle([&lines] { lines.Flush(); });
  for (std::int64_t from = 1; lines.Error() == 0 && !InterruptRequested();) {
    const std::int64_t position = source.Find(from);
    if (position <= 0) break;
    const std::int64_t length = re.LastMatchLength();
    if (result.count == 0) result.first = position;
    ++result.count;
    if (!what.count) {
      lines.Append(prefix);
      if (what.line_numbers) {
        const LineColumn where = tracker.At(source, position - 1);
        lines.AppendNumber(where.line);
        lines.Append(":");
        lines.AppendNumber(where.column);
      } else {
        lines.AppendNumber(position);
      }
      if (what.only_matching) {
        lines.Append(":");
        AppendBytes(source, position - 1, length, lines);
      }
      lines.EndLine();
    }
    if (!what.all && !what.count) break;
    // A match of length 3 at 5 continues at 8. An empty one at 5 continues at 6, as searching from
    // 5 again would find it for ever.
    from = position + std::max<std::int64_t>(length, 1);
    // Lines are counted up to the next search's start, so that no byte
    // before it is read back later (a spool may then release them).
    if (what.line_numbers) tracker.At(source, from - 1);
  }
  if (what.count) {
    lines.Append(prefix);
    lines.Append(std::to_string(result.count));
    lines.EndLine();
  } else if (!what.all && result.count == 0 && !InterruptRequested()) {
    // A finished search for the first match reports a miss as 0; after an interrupt the answer is
    // not known, so nothing is printed.
    lines.Append(prefix);
    lines.Append("0");
    lines.EndLine();
  }
  source.SetIdle({});
  lines.Flush();
  return result;
}

}  // namespace rxsearch
