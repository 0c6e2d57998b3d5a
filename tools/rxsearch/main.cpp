// rxsearch: prints where a pattern first matches in files, standard input
// or texts, searching with the TRegularExpression component.
//
// The flow: parse the command line; set the code page (process-wide, so
// before any thread starts); read the pattern file and forms; apply the
// settings once to a component of main's own and compile, so that a bad
// setting or pattern is reported before anything is searched; prepare the
// inputs (standard input may be read here); choose how Ctrl-C stops the
// searches; search them on the worker threads; print the outcomes in input
// order.  Exit status: 0 when some input matched, 1 when none did, 2 after
// any error, 130 after Ctrl-C.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Error.h"
#include "Help.h"
#include "Inputs.h"
#include "Interrupt.h"
#include "Jobs.h"
#include "Progress.h"
#include "classlib/CodePage.h"
#include "classlib/Exceptions.h"

namespace rxsearch {
namespace {

constexpr int kMatched = 0;
constexpr int kNoMatch = 1;
constexpr int kTrouble = 2;

// Below this many bytes in all, searches end too soon for a bar to help.
constexpr std::int64_t kAutoProgressBytes = std::int64_t{32} << 20;

// Applies the settings to a component of its own and compiles the pattern.
void CheckSettings(const Options& options) {
  rx::TRegularExpression re(nullptr);
  ApplySettings(options.settings, re);
  try {
    re.BuildTokenList();
  } catch (const classlib::Exception& e) {
    throw Error(options.settings.back().context + ": " + e.Message());
  }
}

bool WantBar(const Options& options, std::span<const PreparedInput> inputs) {
  switch (options.progress) {
    case ProgressMode::kOn:
      return true;
    case ProgressMode::kOff:
      return false;
    case ProgressMode::kAuto:
      break;
  }
  if (options.quiet || options.trace || ::isatty(STDERR_FILENO) == 0) return false;
  std::int64_t total = 0;
  for (const PreparedInput& input : inputs) total += input.size > 0 ? input.size : 0;
  return total >= kAutoProgressBytes;
}

unsigned Threads(const Options& options) {
  if (options.trace) return 1;  // trace lines of one search stay together
  if (options.jobs > 0) return options.jobs;
  return std::max(1U, std::thread::hardware_concurrency());
}

int Run(std::span<const char* const> args) {
  Console console;
  auto fail = [&console](const std::string& message) {
    console.Message("rxsearch: " + Printable(message));
    return kTrouble;
  };

  Options options;
  try {
    options = ParseCommandLine(args);
  } catch (const Error& e) {
    return fail(e.what());
  }
  if (options.help || options.version) {
    std::string text = options.help ? HelpText() : VersionText();
    if (!text.empty() && text.back() == '\n') text.pop_back();  // Output ends the line
    const int error = console.Output(text);
    return error == 0 ? kMatched : fail("standard output: " + ErrnoText(error));
  }

  classlib::SetCodePage(options.code_page);
  try {
    LoadFiles(options);
    CheckSettings(options);
  } catch (const Error& e) {
    return fail(e.what());
  }

  // Ctrl-C while standard input is read: the read gives up (see Interrupt.h).
  InstallInterruptHandler(InterruptMode::kRefuse);
  std::vector<PreparedInput> inputs;
  inputs.reserve(options.inputs.size());
  for (const Input& input : options.inputs) inputs.push_back(PrepareInput(input));
  if (InterruptRequested()) return kInterruptedStatus;

  std::vector<std::string> names;
  std::vector<std::int64_t> sizes;
  for (const PreparedInput& input : inputs) {
    names.push_back(input.input.Name());
    sizes.push_back(input.size);
  }
  const bool bar = WantBar(options, inputs);
  std::vector<InputProgress> progress(bar ? inputs.size() : 0);
  std::optional<Trace> trace;
  if (options.trace) trace.emplace(console);

  // Searches get a progress handler only when progress is shown; otherwise
  // they take the fast path and Ctrl-C ends the process at once.
  const bool handler = bar || options.trace;
  InstallInterruptHandler(handler ? InterruptMode::kRefuse : InterruptMode::kExit);
  if (InterruptRequested()) return kInterruptedStatus;

  JobConfig config;
  config.settings = options.settings;
  config.threads = Threads(options);
  config.progress = progress;
  config.trace = trace ? &*trace : nullptr;
  config.name_trace_lines = inputs.size() > 1;
  config.progress_handler = handler;

  bool matched = false;
  bool failed = false;
  bool interrupted = false;
  int output_error = 0;
  auto emit = [&](std::size_t index, const Outcome& outcome) {
    switch (outcome.status) {
      case Outcome::Status::kSearched:
        matched = matched || outcome.position > 0;
        if (!options.quiet && output_error == 0) {
          std::string line = std::to_string(outcome.position);
          if (inputs.size() > 1) line = Printable(names[index]) + ":" + line;
          output_error = console.Output(line);
        }
        break;
      case Outcome::Status::kFailed:
        failed = true;
        console.Message("rxsearch: " + Printable(outcome.message));
        break;
      case Outcome::Status::kPending:
      case Outcome::Status::kInterrupted:
        interrupted = true;
        break;
    }
  };
  {
    std::optional<ProgressBar> drawing;
    if (bar) {
      const BlockInterruptInThisThread block;  // the bar's thread leaves Ctrl-C to this one
      drawing.emplace(console, progress, names, sizes);
    }
    RunSearches(inputs, config, emit);
  }

  if (interrupted || InterruptRequested()) return kInterruptedStatus;
  if (output_error != 0) return fail("standard output: " + ErrnoText(output_error));
  if (failed) return kTrouble;
  return matched ? kMatched : kNoMatch;
}

}  // namespace
}  // namespace rxsearch

int main(int argc, char** argv) {
  // A reader that goes away early is reported as a write error (one line,
  // status 2) instead of ending the tool silently.
  std::signal(SIGPIPE, SIG_IGN);
  const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
  try {
    return rxsearch::Run(all.subspan(1));
  } catch (const std::exception& e) {  // out of memory outside a search, say
    rxsearch::Console().Message(std::string("rxsearch: ") + e.what());
    return 2;
  }
}
