// Listing through a window held in memory.  See WindowSource.h.
#include "WindowSource.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace rxsearch {
namespace {

// After this many fresh windows in a row that did not decide, the rest of
// the input goes to the source's own searches: its matches are too far
// apart, or too long, for a window.
constexpr int kMisses = 4;

}  // namespace

WindowSource::WindowSource(rx::TRegularExpression& re, MatchSource& fallback, Fill fill,
                           bool short_means_end, std::atomic<std::int64_t>* consumed,
                           std::int64_t window, std::int64_t size)
    : re_(re),
      fallback_(fallback),
      fill_(std::move(fill)),
      short_means_end_(short_means_end),
      consumed_(consumed),
      window_size_(std::max<std::int64_t>(window, 2)),
      size_(size) {}

void WindowSource::Refill(std::int64_t offset) {
  window_from_ = -1;
  // No more than the input holds, when that is known (one more byte, so
  // that a file that ends there is known to end).
  const std::int64_t want =
      size_ >= 0 ? std::clamp<std::int64_t>(size_ - offset + 1, 1, window_size_) : window_size_;
  if (window_.size() < static_cast<std::size_t>(want))
    window_.resize(static_cast<std::size_t>(want));
  // One read: a pipe gives what has arrived, so that the matches in it
  // are listed before the tool waits for more.
  held_ = std::max<std::int64_t>(fill_(offset, window_.data(), want), 0);
  // A short read is the end only where the source says so (a file); a
  // pipe's ends with a read of nothing.
  last_ = held_ == 0 || (short_means_end_ && held_ < want);
  full_ = held_ == window_size_;
  window_from_ = offset;
  if (consumed_ != nullptr) consumed_->store(offset + held_, std::memory_order_relaxed);
}

std::int64_t WindowSource::InWindow(std::int64_t from) {
  if (window_from_ < 0) return -1;
  const std::int64_t at = from - window_from_;
  // From position 2 of a window that does not begin the input (for «^»).
  if (at < (window_from_ == 0 ? 1 : 2)) return -1;
  if (at > held_ + 1) return last_ ? 0 : -1;
  std::int64_t length = 0;
  const std::int64_t found = re_.SearchPieceFrom(
      std::string_view(window_.data(), static_cast<std::size_t>(held_)), at, last_, length);
  return found > 0 ? found + window_from_ : found;
}

std::int64_t WindowSource::Find(std::int64_t from) {
  if (misses_ < kMisses) {
    if (const std::int64_t found = InWindow(from); found >= 0) return found;
    Refill(std::max<std::int64_t>(from - 2, 0));
    if (const std::int64_t found = InWindow(from); found >= 0) {
      misses_ = 0;
      return found;
    }
    if (full_) ++misses_;
  }
  return fallback_.Find(from);
}

std::int64_t WindowSource::ReadAt(std::int64_t offset, char* buffer, std::int64_t count) {
  if (window_from_ >= 0 && offset >= window_from_ && offset < window_from_ + held_) {
    const std::int64_t n = std::min(count, window_from_ + held_ - offset);
    std::memcpy(buffer, window_.data() + (offset - window_from_), static_cast<std::size_t>(n));
    return n;
  }
  return fallback_.ReadAt(offset, buffer, count);
}

}  // namespace rxsearch
