// --count of one large file on several threads.
//
// A listing searches again just after each match, so each search depends
// on the one before.  Here the file is cut into segments and each thread
// lists its segment as though a search started at its first byte: a chain
// of searches, each from just after the match before, for as long as the
// search's start lies in the segment.  The true chain (from the file's
// start) enters a segment at some start f, and as soon as it searches
// from a start between one of the segment chain's starts and the match
// that search found, it finds that same match, and from there on both
// chains are the same.  So the segments are joined in order: where the
// true chain meets the segment's chain (usually at its first search), the
// segment's count from there is taken; where it does not (a match that
// runs past the segment's first starts), the true chain is searched on
// one thread until it meets, or to the segment's end.  The answer is the
// count of one search of the whole file, whatever the cuts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Listing.h"
#include "RegularExpression/RegularExpression.h"

namespace rxsearch {

/// Makes a source of the matches of the input for one thread, searched
/// with `re` (that thread's component).
using SourceMaker = std::function<std::unique_ptr<MatchSource>(rx::TRegularExpression& re)>;

/// What SegmentedCount found.
struct SegmentedCountResult {
  std::int64_t first = 0;  ///< the first match's 1-based position, or 0
  std::int64_t count = 0;  ///< how many matches a listing of the input has
};

/// Counts the matches of `re` in an input of `size` bytes on up to
/// `threads` threads, cut into segments of at least `segment` bytes; each
/// thread searches a source from `make` with a component of its own that
/// shares `re`'s compiled pattern.  Throws Interrupted once Ctrl-C has set
/// the interrupt flag, and what a source throws.
SegmentedCountResult SegmentedCount(rx::TRegularExpression& re, std::int64_t size, unsigned threads,
                                    std::int64_t segment, const SourceMaker& make);

}  // namespace rxsearch
