// Progress: the shared standard error, the progress bar and the trace.
//
// The bar costs the search nothing per position: each search reads its
// input through a WatchedStream (InputStreams.h) that stores the bytes
// consumed after every block in the input's InputProgress.  ProgressBar's
// own thread looks at those counts ten times a second and redraws the bar
// only when its text changes, so the terminal sees at most ten writes a
// second.  --trace-progress is different: it wants the component's own
// reports, so only then is an OnProgress handler (ProgressHandler)
// installed, with the cost of a call per start position.  Console
// serialises standard error, so that an error message clears the bar
// before it is written instead of being mixed into it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "Sink.h"

namespace rxsearch {

/// Standard error, shared by messages, the trace and the progress bar.
class Console {
 public:
  /// A console writing results to `out` and messages, the bar and the
  /// trace to `err` (both borrowed).
  Console(Sink& out, Sink& err) : out_(out), err_(err) {}

  /// Writes `line` and a newline; a drawn bar is cleared first.
  void Message(std::string_view line);
  /// Writes `bytes` as they are; a drawn bar is cleared first.
  void Write(std::string_view bytes);
  /// Writes `line` and a newline to standard output, clearing a drawn bar
  /// first (both may share one terminal).  Returns the errno of a failed
  /// write, or 0.
  int Output(std::string_view line);
  /// Writes `lines` (whole lines, each with its newline) to standard
  /// output as they are, clearing a drawn bar first.  Returns the errno
  /// of a failed write, or 0.
  int OutputLines(std::string_view lines);
  /// Draws `bar` in place of the bar drawn before (carriage return, no newline).
  void DrawBar(std::string_view bar);
  /// Removes a drawn bar.
  void ClearBar();

 private:
  void ClearBarLocked();
  Sink& out_;
  Sink& err_;
  std::mutex mutex_;
  bool bar_shown_ = false;
};

/// The progress of one input: written by its search, read by the bar.
struct InputProgress {
  enum State : std::uint8_t { kWaiting, kRunning, kDone };
  std::atomic<std::int64_t> consumed{0};  ///< bytes the search has read so far
  std::atomic<std::uint8_t> state{kWaiting};
};

/// A progress bar on standard error over all inputs, weighted by their
/// sizes.  Draws from its own thread, at most ten times a second, starting
/// one interval after construction (a search that ends sooner draws
/// nothing); the destructor stops the thread and clears the bar.
class ProgressBar {
 public:
  /// A bar over `progress`, whose inputs are called `names` and hold
  /// `sizes` bytes (-1 when unknown).  All three live as long as the bar.
  ProgressBar(Console& console, std::span<const InputProgress> progress,
              std::span<const std::string> names, std::span<const std::int64_t> sizes);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  /// The bar's text for a terminal `width` columns wide.
  std::string Render(int width) const;

 private:
  void Run();

  Console& console_;
  std::span<const InputProgress> progress_;
  std::span<const std::string> names_;
  std::span<const std::int64_t> sizes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

/// The progress reports of the searches as lines "STAGE PERCENT" (Start,
/// Step, Finish, Abort), each after `prefix`.  Buffered; written through
/// the console when the buffer fills and by Flush.  One search at a time.
class Trace {
 public:
  explicit Trace(Console& console) : console_(console) {}
  ~Trace() { Flush(); }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  /// Appends one report.
  void Report(std::string_view prefix, rx::TRegExprStage stage, std::uint8_t percent);
  /// Writes what is buffered.
  void Flush();

 private:
  Console& console_;
  std::string buffer_;
};

/// The OnProgress handler of traced searches: records into a Trace (may be
/// null; trace lines start with the prefix) and answers false once Ctrl-C
/// has been pressed.  Bound to the component as a
/// member function, so a report costs no allocation or reference count.
class ProgressHandler {
 public:
  /// A handler that records nothing.
  ProgressHandler() = default;
  ProgressHandler(const ProgressHandler&) = delete;
  ProgressHandler& operator=(const ProgressHandler&) = delete;

  /// Records the next search's reports into `trace`.
  void Retarget(Trace* trace, std::string prefix);
  /// The event to give the component's OnProgress; valid while this lives.
  rx::TRegExprProgressEvent Event();
  /// One report.
  bool OnProgress(classlib::TObject* sender, rx::TRegExprStage stage, std::uint8_t percent);

 private:
  Trace* trace_ = nullptr;
  std::string prefix_;
};

/// The name of `stage` in trace lines: "Start", "Step", "Finish", "Abort".
std::string_view StageName(rx::TRegExprStage stage);

}  // namespace rxsearch
