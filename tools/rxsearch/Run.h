// One run of rxsearch, given its arguments and where its input and output
// go: main passes the process's own, the command-line fuzz target strings
// of its own.
#pragma once

#include <span>

#include "Sink.h"

namespace rxsearch {

/// Exit statuses.
inline constexpr int kMatched = 0;
inline constexpr int kNoMatch = 1;
inline constexpr int kTrouble = 2;
/// Returned when standard output was closed by its reader: main then ends
/// the process by SIGPIPE, quietly, as grep does (shells show 141).
inline constexpr int kOutputClosed = 141;

/// What a run reads from and writes to.
struct RunContext {
  Sink& out;                 ///< standard output
  Sink& err;                 ///< standard error
  int stdin_fd = 0;          ///< standard input
  bool utf8_locale = false;  ///< the locale's character set is UTF-8
  bool signals = true;       ///< install the Ctrl-C handlers (the process's own run)
};

/// Runs the tool on `args` (the words after the program name) and returns
/// its exit status.  Sets the process-wide code page.  Never throws.
int Run(std::span<const char* const> args, const RunContext& context);

}  // namespace rxsearch
