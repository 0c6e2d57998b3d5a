// Reading and searching one input: a file, standard input or a --text.
//
// A regular file is searched as a stream (TFileStream through SearchStream),
// which the component reads in blocks, so memory stays the same whatever
// the file's size.  Standard input is streamed the same way when it is a
// regular file read from its start; otherwise (a pipe, a terminal) it is
// read into memory first (HeldInput.h), as is a named file that is not
// regular (a FIFO, a device), and searched from there with SearchStream.
// Texts are searched with SearchString.  Failures never escape: they come back in the Outcome as a
// message "NAME: reason".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "HeldInput.h"
#include "RegularExpression/RegularExpression.h"

namespace rxsearch {

/// An input ready to be searched.
struct PreparedInput {
  Input input;
  std::string stream_path;                 ///< the file to stream from, when streamed
  std::shared_ptr<const HeldBytes> bytes;  ///< the bytes, when held in memory
  std::int64_t size = -1;                  ///< bytes to search, -1 when not known yet
  std::string failure;                     ///< why preparing failed ("NAME: reason"), or empty
};

/// Makes `input` ready on the calling thread: standard input that cannot be
/// streamed is read here, so that Ctrl-C can interrupt the wait for data.
/// Never throws; a failure to read is reported by SearchInput.
PreparedInput PrepareInput(const Input& input);

/// What searching one input gave.
struct Outcome {
  enum class Status { kPending, kSearched, kFailed, kInterrupted };
  Status status = Status::kPending;
  std::int64_t position = 0;  ///< kSearched: the 1-based match position, or 0
  std::string message;        ///< kFailed: "NAME: reason"
};

/// Searches `input` with `re` (its OnProgress as the caller set it).
Outcome SearchInput(const PreparedInput& input, rx::TRegularExpression& re);

/// Every byte of file `path`; throws Error "PATH: reason".
std::string ReadFileBytes(const std::string& path);

}  // namespace rxsearch
