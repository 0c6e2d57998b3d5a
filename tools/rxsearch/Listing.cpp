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
    if (n <= 0) break;
    lines.AppendPrintable(std::string_view(buffer, static_cast<std::size_t>(n)));
    done += n;
  }
}

// Appends `n` in decimal, with no string made for it.
void AppendNumber(ResultLines& lines, std::int64_t n) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
  lines.Append(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

}  // namespace

void ResultLines::Append(std::string_view bytes) {
  if (error_ != 0) return;
  pending_.append(bytes);
}

void ResultLines::AppendPrintable(std::string_view bytes) {
  if (error_ != 0) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      pending_.append(escaped, sizeof escaped);
    } else {
      pending_ += ch;
    }
  }
}

void ResultLines::EndLine() {
  if (error_ != 0) return;
  pending_ += '\n';
  if (write_ && pending_.size() >= kPiece) Flush();
}

void ResultLines::Flush() {
  if (!write_ || pending_.empty() || error_ != 0) return;
  error_ = write_(pending_);
  pending_.clear();
}

ListingResult ListMatches(MatchSource& source, rx::TRegularExpression& re, const ListingSpec& what,
                          std::string_view prefix, ResultLines& lines) {
  ListingResult result;
  LineTracker tracker;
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
        AppendNumber(lines, where.line);
        lines.Append(":");
        AppendNumber(lines, where.column);
      } else {
        AppendNumber(lines, position);
      }
      if (what.only_matching) {
        lines.Append(":");
        AppendBytes(source, position - 1, length, lines);
      }
      lines.EndLine();
    }
    if (!what.all && !what.count) break;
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
    lines.Append(prefix);
    lines.Append("0");
    lines.EndLine();
  }
  source.SetIdle({});
  lines.Flush();
  return result;
}

}  // namespace rxsearch
