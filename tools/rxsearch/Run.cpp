// rxsearch's run: the whole tool but the process around it.
//
// The flow: parse the command line; set the code page (process-wide, so
// before any thread starts); read the pattern file and forms; apply the
// settings once to a component of its own and compile, so that a bad
// setting or pattern is reported before anything is searched; list the
// directories under -r; prepare the inputs (standard input may be read
// here); choose how Ctrl-C stops the searches; search them on the worker
// threads; print the outcomes in input order.
#include "Run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Error.h"
#include "Help.h"
#include "Inputs.h"
#include "Interrupt.h"
#include "Jobs.h"
#include "Progress.h"
#include "Tree.h"
#include "classlib/CodePage.h"
#include "classlib/Exceptions.h"

namespace rxsearch {
namespace {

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

// Whether the bar may be wanted, before the sizes are known.
bool MayWantBar(const Options& options) {
  switch (options.progress) {
    case ProgressMode::kOn:
      return true;
    case ProgressMode::kOff:
      return false;
    case ProgressMode::kAuto:
      break;
  }
  return !options.quiet && !options.trace && ::isatty(STDERR_FILENO) != 0;
}

bool WantBar(const Options& options, std::span<const PreparedInput> inputs) {
  if (!MayWantBar(options)) return false;
  if (options.progress == ProgressMode::kOn) return true;
  std::int64_t total = 0;
  for (const PreparedInput& input : inputs) total += input.size > 0 ? input.size : 0;
  return total >= kAutoProgressBytes;
}

unsigned Threads(const Options& options) {
  if (options.trace) return 1;  // trace lines of one search stay together
  if (options.jobs > 0) return options.jobs;
  return std::max(1U, std::thread::hardware_concurrency());
}

classlib::TCodePage CodePage(const Options& options, const RunContext& context) {
  if (options.code_page) return *options.code_page;
  // On UTF-8 text only ASCII letters have case: a byte from 0x80 up is
  // part of a multi-byte character and must match exactly.
  return context.utf8_locale ? classlib::TCodePage::cpAscii : classlib::TCodePage::cp1252;
}

int RunTool(std::span<const char* const> args, const RunContext& context, Console& console) {
  auto fail = [&console](const std::string& message) {
    console.Message("rxsearch: " + Printable(message));
    return kTrouble;
  };
  auto output_failed = [&fail](int error) {
    return error == EPIPE ? kOutputClosed : fail("standard output: " + ErrnoText(error));
  };

  Options options;
  try {
    options = ParseCommandLine(args);
  } catch (const Error& e) {
    return fail(e.Message());
  }
  if (options.help || options.version) {
    std::string text = options.help ? HelpText() : VersionText();
    if (!text.empty() && text.back() == '\n') text.pop_back();  // Output ends the line
    const int error = console.Output(text);
    return error == 0 ? kMatched : output_failed(error);
  }

  classlib::SetCodePage(CodePage(options, context));
  try {
    LoadFiles(options);
    CheckSettings(options);
  } catch (const Error& e) {
    return fail(e.Message());
  }

  bool walked = false;
  options.inputs =
      ExpandInputs(std::move(options.inputs), options.recursion, options.working_directory, walked);

  // Ctrl-C while standard input is read: the read gives up (see Interrupt.h).
  if (context.signals) InstallInterruptHandler(InterruptMode::kRefuse);
  const bool may_want_bar = MayWantBar(options);
  std::vector<PreparedInput> inputs;
  inputs.reserve(options.inputs.size());
  for (const Input& input : options.inputs)
    inputs.push_back(PrepareInput(input, context.stdin_fd, may_want_bar));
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

  // Searches that show progress can be stopped between blocks (the bar's
  // stream) or reports (the trace's handler); the others take the fast
  // path, and Ctrl-C ends the process at once.
  const bool stoppable = bar || options.trace;
  if (context.signals)
    InstallInterruptHandler(stoppable ? InterruptMode::kRefuse : InterruptMode::kExit);
  if (InterruptRequested()) return kInterruptedStatus;

  JobConfig config;
  config.settings = options.settings;
  config.threads = Threads(options);
  config.progress = progress;
  config.trace = trace ? &*trace : nullptr;
  config.name_trace_lines = inputs.size() > 1;
  config.progress_handler = options.trace;
  config.line_numbers = options.line_numbers && options.list == ListMode::kPositions;

  const bool show_names = options.names == NameMode::kAlways ||
                          (options.names == NameMode::kAuto && (inputs.size() > 1 || walked));
  // -o, --all and --count list matches; -q, -l and -L need only the first.
  ListingSpec listing;
  listing.all = options.all;
  listing.only_matching = options.only_matching;
  listing.count = options.count;
  listing.line_numbers = options.line_numbers;
  listing.names = show_names;
  if (!options.quiet && options.list == ListMode::kPositions &&
      (options.all || options.only_matching || options.count)) {
    config.listing = &listing;
    config.write = [&console](std::string_view lines) { return console.OutputLines(lines); };
  }
  bool matched = false;
  bool failed = false;
  bool interrupted = false;
  int output_error = 0;
  auto emit = [&](std::size_t index, const Outcome& outcome) {
    switch (outcome.status) {
      case Outcome::Status::kSearched: {
        const bool hit = outcome.position > 0;
        matched = matched || hit;
        if (options.quiet || output_error != 0) break;
        if (config.listing != nullptr) {
          if (outcome.output_error != 0) output_error = outcome.output_error;
          if (!outcome.lines.empty() && output_error == 0)
            output_error = console.OutputLines(outcome.lines);
          break;
        }
        std::string line;
        if (options.list != ListMode::kPositions) {
          if (hit != (options.list == ListMode::kMatching)) break;
          line = Printable(names[index]);
        } else {
          line = config.line_numbers && hit ? std::to_string(outcome.where.line) + ":" +
                                                  std::to_string(outcome.where.column)
                                            : std::to_string(outcome.position);
          if (show_names) line = Printable(names[index]) + ":" + line;
        }
        output_error = console.Output(line);
        break;
      }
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
  if (output_error != 0) return output_failed(output_error);
  if (failed) return kTrouble;
  return matched ? kMatched : kNoMatch;
}

}  // namespace

int Run(std::span<const char* const> args, const RunContext& context) {
  Console console(context.out, context.err);
  try {
    return RunTool(args, context, console);
  } catch (const Error& e) {
    console.Message("rxsearch: " + Printable(e.Message()));
  } catch (const classlib::Exception& e) {
    console.Message("rxsearch: " + Printable(e.Message()));
  } catch (const std::bad_alloc&) {
    console.Message("rxsearch: out of memory");
  } catch (const std::exception& e) {  // a thread that cannot be started, say
    console.Message(std::string("rxsearch: ") + Printable(e.what()));
  }
  return kTrouble;
}

}  // namespace rxsearch
