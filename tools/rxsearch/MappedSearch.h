// Searching a regular file in memory: a large one in place, mapped, in
// constant memory; a small one read whole.
//
// A search of a file read with pread(2) copies every byte from the page
// cache into the search's block first; on a cached file that copy costs
// more than the search.  Here the file is mapped (mmap, read-only, shared)
// and the compiled plan (TRegularExpression::Plan) searches the mapping as
// one text, in place, with a start observer; only a plan that reads a text
// in order (SearchPlan::ReadsInOrder) is searched so.  The plan reports the
// failed start positions in order as it goes, and each report lets the
// mapped pages well behind it go (madvise MADV_DONTNEED, which unmaps them
// from this process and leaves the page cache alone), and now and then
// those beyond a MiB ahead of it.  A plan that samples its text early on
// (SearchPlan::SamplesText: 256 small reads spread over it) is mapped one page off the bounds of
// the page tables' last level, as a fault maps a large folio of the page cache (up to 2 MiB) whole
// when it lies within one table: so each sampled read maps some 64 KiB, not 2 MiB.  The resident
// set so stays a few MiB a thread whatever the file's size (up to 256 × 64 KiB more for the sample,
// for its first 4 MiB). A page let go that the search reads again is mapped again from the page
// cache.  The same reports feed the progress bar and stop the search once
// Ctrl-C has set the interrupt flag.
//
// A file that shrinks while it is mapped makes a read past its new end
// raise SIGBUS: a handler maps zero pages over the missing part of a
// mapping that is being searched, so the search ends normally, and the
// search then reports the file as not wholly read ("Stream read error", as
// a short pread does).  A SIGBUS anywhere else takes its default action.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/SearchCache.h"

namespace rxsearch {

/// Searches the first `size` bytes of the open regular file `fd` (borrowed)
/// with `re`'s compiled plan, mapped into memory, using `cache` (one per
/// thread).  Returns the 1-based position of the first match or 0; nullopt
/// when the in-place road does not apply (the component has a progress
/// handler or a pending rebuild, its token list is not searched by the
/// automata or its plan does not read in order, the plan samples the text
/// and the file is not in the page cache (judged by a few pages spread over
/// it), or it cannot be mapped): then the caller reads the file.
/// `consumed`, when not null, receives the bytes decided so far (the bar).
/// A large file is cut into segments searched by up to `threads` threads
/// at once (the calling one and helpers it starts and joins), each from
/// its segment's first start on; the answer is the match of the first
/// segment that holds one, and a segment's search ends once its starts
/// have all failed or an earlier segment holds a match.
/// Throws Interrupted once Ctrl-C has set the interrupt flag, and
/// classlib::EReadError when the file shrank during the search.
std::optional<std::int64_t> SearchMapped(int fd, std::int64_t size, rx::TRegularExpression& re,
                                         rx::engine::SearchCache& cache,
                                         std::atomic<std::int64_t>* consumed, unsigned threads);

/// The most bytes SearchWhole reads at once.
inline constexpr std::int64_t kWholeUpTo = std::int64_t{1} << 20;

/// Searches the first `size` bytes (at most kWholeUpTo) of the open
/// regular file `fd` read whole with one pread(2) into `buffer` (one per
/// thread, kept between files) with `re`'s compiled plan, in memory: a
/// small file costs one system call rather than a read per block of the
/// stream search, whose blocks start at 256 bytes.  nullopt under the
/// conditions of SearchMapped, and when the file is not wholly in the
/// page cache or delivers fewer bytes than `size` (it shrank): then the
/// caller reads it as a stream.
std::optional<std::int64_t> SearchWhole(int fd, std::int64_t size, rx::TRegularExpression& re,
                                        rx::engine::SearchCache& cache, std::vector<char>& buffer);

}  // namespace rxsearch
