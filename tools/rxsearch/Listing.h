// Listing: every match of one input, for --all, -o and --count.
//
// A search from a position finds the next match and its length
// (LastMatchLength), which says where the next search starts: just after
// the match, or one position on after a match that consumed nothing.  The
// bytes of a match (-o) and the line of its start (-n) are read back from
// the MatchSource: the text itself, the file, or the spool of a
// forward-only input.  Lines are counted forward from the previous match,
// so however many matches an input has, it is read back at most once, in
// increasing order.  Result lines go to ResultLines: straight to the output
// when the input is the one being printed, else collected for the Outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "InputStreams.h"
#include "RegularExpression/RegularExpression.h"

namespace rxsearch {

/// Where the matches of one input are found and read back.
class MatchSource {
 public:
  virtual ~MatchSource() = default;
  /// The first match whose 1-based start is at or after `from`, or 0; the
  /// component's LastMatchLength then tells its length.
  virtual std::int64_t Find(std::int64_t from) = 0;
  /// Reads up to `count` bytes from 0-based `offset`, which lies within the
  /// bytes searched so far and not before the 1-based `from` of the last
  /// Find less one; returns how many were read (0 past the end).
  virtual std::int64_t ReadAt(std::int64_t offset, char* buffer, std::int64_t count) = 0;
  /// Calls `idle` whenever the source is about to wait for its input (a
  /// pipe), so that the lines found so far can be written first.  Taken by
  /// value: an override keeps it.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void SetIdle(std::function<void()> /*idle*/) {}
};

/// What to list.
struct ListingSpec {
  bool all = false;            ///< every match (--all), else the first
  bool only_matching = false;  ///< ":TEXT" after the position (-o)
  bool count = false;          ///< only how many (--count)
  bool line_numbers = false;   ///< LINE:COLUMN in place of the position (-n)
  bool names = false;          ///< start every line with "NAME:"
};

/// Result lines, written through a function or collected.
class ResultLines {
 public:
  /// Writes through `write` (returns 0 or an errno) in pieces of up to
  /// 64 KiB, or collects everything when `write` is empty.
  explicit ResultLines(std::function<int(std::string_view)> write = {})
      : write_(std::move(write)) {}
  /// Appends bytes to the current line.
  void Append(std::string_view bytes);
  /// Appends `n` in decimal.
  void AppendNumber(std::int64_t n);
  /// Appends bytes to the current line with every control byte (below
  /// 0x20, and 0x7F) written \xNN, as Printable writes names.
  void AppendPrintable(std::string_view bytes);
  /// Ends the current line.
  void EndLine();
  /// Writes what is pending (with a write function).
  void Flush();
  /// The errno of the first failed write, or 0; nothing is written after it.
  int Error() const { return error_; }
  /// What was collected (without a write function).
  std::string Take();

 private:
  // Room for `n` more bytes after the pending ones.
  char* Room(std::size_t n) {
    if (used_ + n > buffer_.size()) Grow(n);
    return buffer_.data() + used_;
  }
  void Grow(std::size_t n);

  std::function<int(std::string_view)> write_;
  // The pending bytes: the first used_ of buffer_, written or taken whole.
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

/// What ListMatches found.
struct ListingResult {
  std::int64_t first = 0;  ///< the first match's position, or 0
  std::int64_t count = 0;  ///< how many matches were listed (or counted)
};

/// Lists the matches of `source` (searched with `re`) as `what` says into
/// `lines`, each line after `prefix`.  Stops early once Ctrl-C has set the
/// interrupt flag or a write has failed.
ListingResult ListMatches(MatchSource& source, rx::TRegularExpression& re, const ListingSpec& what,
                          std::string_view prefix, ResultLines& lines);

}  // namespace rxsearch
