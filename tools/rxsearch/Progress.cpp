// Standard error's lock, the bar's drawing thread, the trace and the handlers.
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>

#include "Interrupt.h"

namespace rxsearch {
namespace {

// Turns counters that the searches update into one redrawn terminal line, and keeps other output
// from mixing with it. The drawing thread wakes at each interval, renders the shared progress
// records to text and hands it to the console, whose mutex makes clearing the bar and writing a
// line one step. Trace reports pass from the handler into a buffer that reaches standard error
// through the same console. The drawing thread takes the console's lock while holding its own, and
// the console never calls back, so the two cannot deadlock.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kTraceBuffer = std::size_t{1} << 16;
constexpr int kDefaultWidth = 80;

int TerminalWidth() {
  winsize size{};
  // The call fails when standard error is no terminal, and a terminal may report zero columns;
  // both fall back to the default.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// "512 B", "3.4 KiB", "12.0 MiB", "1.5 GiB", ...
std::string HumanBytes(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  std::size_t unit = 0;
  // Stops at the last unit, so the index stays inside the table; 1536 becomes 1.5 with unit 1,
  // "1.5 KiB".
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

// --- Console ---------------------------------------------------------------

void Console::ClearBarLocked() {
  // The caller must hold mutex_, which is not recursive: the methods that already hold it call
  // this and not ClearBar.
  if (!bar_shown_) return;
  err_.Write("\r\033[K");
  bar_shown_ = false;
}

void Console::Message(std::string_view line) {
  const std::lock_guard lock(mutex_);
  ClearBarLocked();
  std::string text(line);
  text += '\n';
  err_.Write(text);
}

void Console::Write(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  ClearBarLocked();
  err_.Write(bytes);
}

int Console::Output(std::string_view line) {
  const std::lock_guard lock(mutex_);
  // The bar is erased through err_ before the line goes to out_, under one lock, so no redraw can
  // slip in between.
  ClearBarLocked();
  std::string text(line);
  text += '\n';
  return out_.Write(text);
}

int Console::OutputLines(std::string_view lines) {
  const std::lock_guard lock(mutex_);
  ClearBarLocked();
  return out_.Write(lines);
}

void Console::DrawBar(std::string_view bar) {
  const std::lock_guard lock(mutex_);
  std::string text = "\r";
  text += bar;
  // Erases to the end of the line, or the tail of a longer earlier bar would stay behind the new
  // one.
  text += "\033[K";
  err_.Write(text);
  bar_shown_ = true;
}

void Console::ClearBar() {
  const std::lock_guard lock(mutex_);
  ClearBarLocked();
}

// --- ProgressBar -----------------------------------------------------------

ProgressBar::ProgressBar(Console& console, std::span<const InputProgress> progress,
                         std::span<const std::string> names, std::span<const std::int64_t> sizes)
    : console_(console), progress_(progress), names_(names), sizes_(sizes), thread_([this] {
        Run();
      }) {}

ProgressBar::~ProgressBar() {
  {
    // Set under the lock, so the change cannot fall between Run's test of stop_ and its sleep,
    // where the wake-up would be lost and the join would wait out the interval.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Only after the join, as the thread could otherwise draw once more over the cleared line.
  console_.ClearBar();
}

void ProgressBar::Run() {
  std::string drawn;
  std::unique_lock lock(mutex_);
  // A timeout with stop_ still false gives false and draws; a true stop_ ends the loop. The lock
  // is released only during the wait.
  while (!wake_.wait_for(lock, kRedrawInterval, [this] { return stop_; })) {
    std::string bar = Render(TerminalWidth());
    if (bar == drawn) continue;
    console_.DrawBar(bar);
    drawn = std::move(bar);
  }
}

std::string ProgressBar::Render(int width) const {
  // Each input counts with its size; inputs of unknown size count as the
  // average known one.  When no size is known at all, the bar gives way
  // to the number of bytes read.
  double known_total = 0;
  std::size_t known = 0;
  for (const std::int64_t size : sizes_) {
    if (size >= 0) {
      known_total += static_cast<double>(size);
      ++known;
    }
  }
  // Sizes 100, 300 and -1 give the unknown input 400 / 2 = 200. With no known bytes each unknown
  // input weighs 1.
  const double fallback =
      known > 0 && known_total > 0 ? known_total / static_cast<double>(known) : 1;
  double total = 0;
  double done = 0;
  std::size_t finished = 0;
  std::string current;
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    const double weight = sizes_[i] > 0    ? static_cast<double>(sizes_[i])
                          : sizes_[i] == 0 ? 0
                                           : fallback;
    // Relaxed loads suffice: the values are only displayed, and no other data is read on the
    // strength of them.
    const auto state = progress_[i].state.load(std::memory_order_relaxed);
    const double consumed =
        static_cast<double>(progress_[i].consumed.load(std::memory_order_relaxed));
    // A finished input counts in full even if its search stopped early at a match; one of unknown
    // size stays at 0 until then.
    const double percent = state == InputProgress::kDone ? 100
                           : sizes_[i] > 0 ? consumed * 100 / static_cast<double>(sizes_[i])
                                           : 0;
    total += weight;
    // The cap matters when more bytes are consumed than the size given: above 100 percent, the
    // count of dots below would turn negative and convert to a huge length.
    done += weight * std::min(percent, 100.0) / 100;
    if (state == InputProgress::kDone) ++finished;
    if (state == InputProgress::kRunning && current.empty()) current = names_[i];
  }
  // Sizes 100 (done) and 300 (150 consumed) give 250 * 100 / 400 = 62. If all inputs are empty the
  // total is 0, and the share of finished inputs is used.
  const int percent =
      total > 0 ? static_cast<int>(done * 100 / total)
                : static_cast<int>(finished * 100 / std::max<std::size_t>(1, progress_.size()));

  std::string text;
  if (known == 0) {
    // No length known (pipes, devices): the bytes read, no percentage.
    double read = 0;
    for (const InputProgress& p : progress_)
      read += static_cast<double>(p.consumed.load(std::memory_order_relaxed));
    text = HumanBytes(read) + " read";
  } else {
    text = std::to_string(percent);
    // Pads to three columns so that the bracket does not move as the number grows.
    text.insert(0, 3 - std::min<std::size_t>(3, text.size()), ' ');
    text += "% ";
    // At 80 columns the bar has 26 cells, and 62 percent fills 26 * 62 / 100 = 16 of them.
    const int bar_width = std::clamp(width / 3, 10, 40);
    const int filled = bar_width * percent / 100;
    text += '[';
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(bar_width - filled), '.');
    text += ']';
  }
  if (progress_.size() > 1) {
    text += ' ';
    text += std::to_string(finished);
    text += '/';
    text += std::to_string(progress_.size());
  }
  if (!current.empty()) {
    text += ' ';
    text += current;
  }
  // Stay within one line of the terminal.
  const auto room = static_cast<std::size_t>(std::max(width - 1, 1));
  if (text.size() > room) text.resize(room);
  // A name may hold control bytes such as a newline or escape, which would move the cursor off the
  // bar's line. The unsigned cast keeps bytes from 0x80 up out of the test.
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  return text;
}

// --- Trace -----------------------------------------------------------------

std::string_view StageName(rx::TRegExprStage stage) {
  switch (stage) {
    case rx::resSearchExpressionStart:
      return "Start";
    case rx::resSearchExpressionStep:
      return "Step";
    case rx::resSearchExpressionFinish:
      return "Finish";
    case rx::resSearchExpressionAbort:
      return "Abort";
  }
  return "Unknown";
}

void Trace::Report(std::string_view prefix, rx::TRegExprStage stage, std::uint8_t percent) {
  buffer_ += prefix;
  buffer_ += StageName(stage);
  buffer_ += ' ';
  buffer_ += std::to_string(percent);
  buffer_ += '\n';
  // Tested after a whole line is appended, so a flush never splits a report.
  if (buffer_.size() >= kTraceBuffer) Flush();
}

void Trace::Flush() {
  // Also keeps an empty flush from clearing a drawn bar.
  if (buffer_.empty()) return;
  console_.Write(buffer_);
  buffer_.clear();
}

// --- Handlers --------------------------------------------------------------

void ProgressHandler::Retarget(Trace* trace, std::string prefix) {
  trace_ = trace;
  prefix_ = std::move(prefix);
}

rx::TRegExprProgressEvent ProgressHandler::Event() {
  return rx::TRegExprProgressEvent::Bind<&ProgressHandler::OnProgress>(*this);
}

bool ProgressHandler::OnProgress(classlib::TObject* /*sender*/, rx::TRegExprStage stage,
                                 std::uint8_t percent) {
  // Recorded before the interrupt is tested, so the report that stops the search is still in the
  // trace.
  if (trace_ != nullptr) trace_->Report(prefix_, stage, percent);
  return !InterruptRequested();
}

}  // namespace rxsearch
