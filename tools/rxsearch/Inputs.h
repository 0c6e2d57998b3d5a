// Reading and searching one input: a file, standard input or a --text.
//
// A regular file is opened once, by the worker that searches it, and
// searched as a stream read with pread(2) (FileStream), which the component
// reads in blocks, so memory stays the same whatever the file's size.
// Standard input is streamed the same way when it is a regular file read
// from its start; otherwise (a pipe, a terminal) it is read into memory
// first (HeldInput.h), as is a named file that is not regular (a FIFO, a
// device), and searched from there.  Texts are searched with SearchString.
// When the bar is drawn or -n is given the stream is wrapped in a
// WatchedStream (InputStreams.h); otherwise the component reads the file
// stream directly.  Failures never escape: they come back in the Outcome
// as a message "NAME: reason".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "HeldInput.h"
#include "InputStreams.h"
#include "Progress.h"
#include "RegularExpression/RegularExpression.h"

namespace rxsearch {

/// An input ready to be searched.
struct PreparedInput {
  Input input;
  std::shared_ptr<const HeldBytes> bytes;  ///< the bytes, when held in memory
  int stdin_fd = -1;                       ///< standard input, when streamed from it
  std::int64_t size = -1;                  ///< bytes to search, -1 when not known
  std::string failure;                     ///< why preparing failed ("NAME: reason"), or empty
};

/// Makes `input` ready on the calling thread: standard input (`stdin_fd`)
/// that cannot be streamed is read here, so that Ctrl-C can interrupt the
/// wait for data.  A file's size is looked up only with `want_size` (for
/// the progress bar).  Never throws; a failure to read (out of memory
/// included) is reported by SearchInput.
PreparedInput PrepareInput(const Input& input, int stdin_fd, bool want_size);

/// What searching one input gave.
struct Outcome {
  enum class Status { kPending, kSearched, kFailed, kInterrupted };
  Status status = Status::kPending;
  std::int64_t position = 0;  ///< kSearched: the 1-based match position, or 0
  LineColumn where;           ///< kSearched with -n and a match: its line and column
  std::string message;        ///< kFailed: "NAME: reason"
};

/// What to watch while an input is searched.
struct SearchWatch {
  InputProgress* progress = nullptr;  ///< receives the bytes consumed (the bar), or null
  bool line_numbers = false;          ///< find the match's line and column (-n)
};

/// Searches `input` with `re` (its OnProgress as the caller set it).
Outcome SearchInput(const PreparedInput& input, rx::TRegularExpression& re,
                    const SearchWatch& watch);

/// Every byte of file `path`; throws Error "PATH: reason".
std::string ReadFileBytes(const std::string& path);

}  // namespace rxsearch
