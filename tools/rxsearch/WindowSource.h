// WindowSource: the matches of a file or pipe found in a window of it held
// in memory, for listings (--all, -o, --count).
//
// Each search from a position is a search of the window, a piece of the
// input held in memory (SearchPieceFrom), so it costs what a string search
// costs: no stream, no block set-up, no copy of a first block.  The window
// is one buffer, read into again and again.  The
// component answers only what the window decides: a match that ends
// inside it and cannot go on past its end; so the answers are exactly
// those of a search of the whole input.  When the window does not decide,
// it is read anew from just before the search's start; when a fresh window
// does not decide either (no match in it, or one that goes past it), that
// one search goes to the input's own source (a stream search, which reads
// as far as it must), and the window is read anew after its match.  A
// window that does not begin the input starts one byte before the search,
// which is then from the window's position 2 on, so that «^» cannot match
// inside it.  The window is read through a function of the source (pread
// of a file; the spool and the pipe of a forward-only input): a window is
// read from just before the search that needs it, so bytes are read twice
// only where a window did not decide, and the window is their only copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "Listing.h"
#include "RegularExpression/RegularExpression.h"

namespace rxsearch {

class WindowSource : public MatchSource {
 public:
  /// Reads up to `count` bytes from 0-based `offset` into `buffer`: 0 only
  /// at the input's end; fewer than asked at the end, or when no more have
  /// arrived (a pipe).
  using Fill = std::function<std::int64_t(std::int64_t offset, char* buffer, std::int64_t count)>;
  /// Default window size.
  static constexpr std::int64_t kWindow = std::int64_t{1} << 20;

  /// Matches found with `re` in windows of `window` bytes, each read by
  /// one call of `fill` (`short_means_end`: fewer bytes than asked only at
  /// the end, as from a file); searches the window cannot decide go to
  /// `fallback` (borrowed), which also reads back what lies outside the
  /// window.  `consumed`, when not null, receives the end of every window
  /// read (the bar).  `size`, when known (≥ 0), keeps the windows of a
  /// small input small.
  WindowSource(rx::TRegularExpression& re, MatchSource& fallback, Fill fill, bool short_means_end,
               std::atomic<std::int64_t>* consumed, std::int64_t window = kWindow,
               std::int64_t size = -1);

  std::int64_t Find(std::int64_t from) override;
  std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) override;
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  void SetIdle(std::function<void()> idle) override { fallback_.SetIdle(std::move(idle)); }

 private:
  // Reads the window from 0-based `offset`.
  void Refill(std::int64_t offset);
  // The window's answer for a search from 1-based `from`: the position, 0
  // for none, -1 when the window does not decide.
  std::int64_t InWindow(std::int64_t from);

  rx::TRegularExpression& re_;
  MatchSource& fallback_;
  Fill fill_;
  bool short_means_end_;
  std::atomic<std::int64_t>* consumed_;
  std::int64_t window_size_;
  std::int64_t size_;
  std::vector<char> window_;       // window_size_ bytes at most, reused
  std::int64_t held_ = 0;          // bytes of it held
  std::int64_t window_from_ = -1;  // the 0-based offset of the window's first byte; -1: none
  bool last_ = false;              // the window reaches the input's end
  bool full_ = false;              // the window holds its whole size
  int misses_ = 0;                 // fresh full windows in a row that did not decide
};

}  // namespace rxsearch
