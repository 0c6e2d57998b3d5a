// Searching the inputs: one component per thread, results in input order.
//
// The pattern is compiled once, before any thread starts; each thread has
// its own TRegularExpression sharing that compiled pattern (Assign), so
// memory does not grow with the number of threads, and takes the next
// input not yet taken, until none is left.  Outcomes are
// handed to the caller's `emit` in input order as soon as every earlier one
// is known, so the output comes in the order given whatever finishes
// first.  With one thread everything runs on the calling thread.  When
// the system refuses to create as many threads as asked, the searches run
// on those that were created (or on the calling thread when none was).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "Inputs.h"
#include "Progress.h"
#include "Settings.h"

namespace rxsearch {

/// How to run the searches.
struct JobConfig {
  std::span<const Setting> settings;  ///< applied to every thread's component
  unsigned threads = 1;               ///< at least 1; more than the inputs are not started
  std::span<InputProgress> progress;  ///< one per input, or empty when no bar is drawn
  Trace* trace = nullptr;             ///< the trace, or null; needs threads == 1
  bool name_trace_lines = false;      ///< start each trace line with "NAME:"
  /// Give the components a progress handler (for the trace).  Without one
  /// the component reports nothing and runs without a call per start
  /// position; the bar is fed by the bytes consumed instead.
  bool progress_handler = true;
  bool line_numbers = false;  ///< find each match's line and column (-n)
  /// --all, -o or --count: how to list the matches of each input; null
  /// for the first match's position.
  const ListingSpec* listing = nullptr;
  /// Writes result lines to the output.  Searches on the calling thread,
  /// which come in input order, write their listings through it as they
  /// go; the others collect them in Outcome::lines.
  std::function<int(std::string_view)> write;
};

/// Searches every input and calls `emit(index, outcome)` for each, in input
/// order, on the calling thread.  Once Ctrl-C has set the interrupt flag no
/// further input is started; those never searched are emitted as
/// kInterrupted.
void RunSearches(std::span<const PreparedInput> inputs, const JobConfig& config,
                 const std::function<void(std::size_t, const Outcome&)>& emit);

}  // namespace rxsearch
