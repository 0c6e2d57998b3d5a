// Reading and searching one input: a file, standard input or a --text.
//
// A regular file whose size can be trusted is opened once, by the worker
// that searches it.  One of 4 MiB or more is searched in place, mapped
// into memory, in segments on up to four threads when it is the only
// input; one of up to 1 MiB wholly in the page cache is read whole and
// searched in memory (MappedSearch.h); any other, one that cannot be
// mapped, or any with -n, as a stream read with pread(2) (FileStream),
// which the component reads in blocks.  Memory stays the same whatever the file's
// size either way.  Standard input is searched the same way when it is
// such a file read from its start.  Everything else is searched
// forward-only as it arrives (ForwardStream, InputStreams.h), also in
// constant memory (a pipe's buffer grown to 1 MiB first): pipes, FIFOs,
// terminals, devices, standard input read from elsewhere than its start,
// and regular files whose size cannot be trusted (SizeIsTrusted).  -n on a
// forward-only input spools the bytes to an unlinked temporary file as
// they pass (Spool), so that the line of a match can be counted from bytes
// the search has left behind.  Texts are searched with SearchString.  When
// the bar is drawn or -n is given the stream is wrapped in a
// WatchedStream; otherwise the component reads the stream directly.  With
// --all, -o or --count the matches are listed (Listing.h) from a source of
// the input's kind: the text, the file read through a window held in
// memory, or a forward-only input replayed from its spool (see
// ForwardSource in Inputs.cpp).  Failures never escape: they come back in
// the Outcome as a message "NAME: reason".
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "InputStreams.h"
#include "Listing.h"
#include "Progress.h"
#include "RegularExpression/RegularExpression.h"
#include "RegularExpression/engine/SearchCache.h"

namespace rxsearch {

/// An input ready to be searched.
struct PreparedInput {
  Input input;
  int stdin_fd = -1;            ///< standard input's descriptor (kStdin)
  bool stdin_seekable = false;  ///< standard input is read with pread, else forward-only
  std::int64_t size = -1;       ///< bytes to search, -1 when not known
  std::string failure;          ///< why preparing failed ("NAME: reason"), or empty
};

/// Makes `input` ready on the calling thread: tells how standard input
/// (`stdin_fd`) is read; reads nothing.  A file's size is looked up only
/// with `want_size` (for the progress bar).  Never throws.
PreparedInput PrepareInput(const Input& input, int stdin_fd, bool want_size);

/// What searching one input gave.
struct Outcome {
  enum class Status { kPending, kSearched, kFailed, kInterrupted };
  Status status = Status::kPending;
  std::int64_t position = 0;  ///< kSearched: the 1-based match position, or 0
  LineColumn where;           ///< kSearched with -n and a match: its line and column
  std::string message;        ///< kFailed: "NAME: reason"
  /// With a listing: its result lines, when they were collected rather
  /// than written; and the errno of a failed write of them, or 0.
  std::string lines;
  int output_error = 0;
};

/// What to watch while an input is searched.
struct SearchWatch {
  InputProgress* progress = nullptr;  ///< receives the bytes consumed (the bar), or null
  bool line_numbers = false;          ///< find the match's line and column (-n)
  /// --all, -o or --count: list the matches (Listing.h) into
  /// Outcome::lines, or through `write` when it is set; null otherwise.
  const ListingSpec* listing = nullptr;
  std::function<int(std::string_view)> write;
  /// The calling thread's scratch storage for searches of a file in place
  /// (MappedSearch.h); null: such a search makes its own.
  rx::engine::SearchCache* cache = nullptr;
  /// The calling thread's buffer for small files read whole; null: such a
  /// search makes its own.
  std::vector<char>* buffer = nullptr;
  /// Threads a search of one large file in place may use at once.
  unsigned threads = 1;
};

/// Searches `input` with `re` (its OnProgress as the caller set it).
Outcome SearchInput(const PreparedInput& input, rx::TRegularExpression& re,
                    const SearchWatch& watch);

/// Whether the size fstat gave for the open file `fd` is its content's
/// length: a regular file of at least one byte outside the kernel's
/// pseudo file systems.  procfs, sysfs, debugfs, tracefs, securityfs,
/// cgroup, pstore and efivarfs files (told by statfs's f_type) make their
/// content when read and give a size of 0 or 4096 whatever it is; an
/// empty regular file may be one of those elsewhere, and costs nothing to
/// read forward.
bool SizeIsTrusted(int fd, const struct stat& info);

/// Every byte of file `path`; throws Error "PATH: reason".
std::string ReadFileBytes(const std::string& path);

}  // namespace rxsearch
