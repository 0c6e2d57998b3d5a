// Command-line parsing: a table of options for the shared parser and the
// rules that decide which word is the pattern.
#include "CommandLine.h"

#include <array>
#include <charconv>
#include <string_view>

#include "Error.h"
#include "Inputs.h"
#include "OptionParser.h"

namespace rxsearch {
namespace {

// The ids link the rows of kOptions to the cases of Parser::Handle, and both must be extended
// together.
enum Id : int {
  kText,
  kPattern,
  kPatternFile,
  kCaseSensitive,
  kIgnoreCase,
  kMeta,
  kCodePage,
  kForm,
  kLineNumber,
  kOnlyMatching,
  kAll,
  kCount,
  kFilesWithMatches,
  kFilesWithoutMatch,
  kWithFilename,
  kNoFilename,
  kRecursive,
  kDereferenceRecursive,
  kProgress,
  kNoProgress,
  kTrace,
  kQuiet,
  kJobs,
  kHelp,
  kVersion,
};

// The size is written out: an extra row fails to compile, but a missing one would leave a
// zero-filled entry with the id of kText. Change the number along with the rows.
constexpr std::array<tools::OptionSpec, 25> kOptions{{
    {'t', "text", true, kText},
    {'e', "regexp", true, kPattern},
    {'\0', "pattern-file", true, kPatternFile},
    {'c', "case-sensitive", false, kCaseSensitive},
    {'i', "ignore-case", false, kIgnoreCase},
    {'m', "meta", true, kMeta},
    {'\0', "code-page", true, kCodePage},
    {'f', "form", true, kForm},
    {'n', "line-number", false, kLineNumber},
    {'o', "only-matching", false, kOnlyMatching},
    {'\0', "all", false, kAll},
    {'\0', "count", false, kCount},
    {'l', "files-with-matches", false, kFilesWithMatches},
    {'L', "files-without-match", false, kFilesWithoutMatch},
    {'H', "with-filename", false, kWithFilename},
    {'\0', "no-filename", false, kNoFilename},
    {'r', "recursive", false, kRecursive},
    {'R', "dereference-recursive", false, kDereferenceRecursive},
    {'p', "progress", false, kProgress},
    {'\0', "no-progress", false, kNoProgress},
    {'\0', "trace-progress", false, kTrace},
    {'q', "quiet", false, kQuiet},
    {'j', "jobs", true, kJobs},
    {'h', "help", false, kHelp},
    {'\0', "version", false, kVersion},
}};

constexpr unsigned kMaxJobs = 1024;

// from_chars skips no blanks and takes no sign, so " 4" and "+4" fail. "4x" stops at the x, short
// of `last`, and is refused too. 0 is turned away because Options::jobs uses it for one job per
// core.
unsigned ParseJobs(std::string_view spelled, std::string_view text) {
  unsigned value = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, value);
  if (text.empty() || ec != std::errc() || end != last || value == 0 || value > kMaxJobs)
    throw Error(std::string(spelled) + ": '" + std::string(text) + "' is not a number from 1 to " +
                std::to_string(kMaxJobs));
  return value;
}

// Inputs and the pattern as they stand on the command line: which positional
// word is PATTERN is known only once the whole line is read (-e may come last).
struct Word {
  bool is_text;  // from -t, else a positional word
  std::string value;
};

// Options take effect as they are read, while words are only collected, and Finish sorts them once
// the pattern's source is known. An object serves for one Parse, which moves the result out.
class Parser {
 public:
  explicit Parser(std::span<const char* const> args) : parser_(kOptions, args, "rxsearch") {}

  Options Parse() {
    tools::ParsedItem item;
    try {
      while (parser_.Next(item)) {
        if (item.option == nullptr) {
          // The text is copied because `item` is filled anew by each call of Next.
          words_.push_back({false, std::string(item.value)});
        } else {
          Handle(item.option->id, item.spelled, item.value);
          // Leaving here skips Finish, so "--help" alone doesn't complain about a missing PATTERN.
          if (options_.help || options_.version) return std::move(options_);
        }
      }
    } catch (const tools::UsageError& e) {
      // Usage errors from the shared parser are turned into Error, so callers see one type for a
      // bad command line.
      throw Error(e.Message());
    }
    Finish();
    // A member is not moved implicitly on return; without std::move the options would be copied.
    return std::move(options_);
  }

 private:
  void Handle(int id, const std::string& spelled, std::string_view value) {
    switch (id) {
      case kText:
        // Texts join the same list as positional words to keep their common order. "abc f.txt -t
        // xyz g.txt" gives the inputs f.txt, the text xyz and g.txt, in that order.
        words_.push_back({true, std::string(value)});
        break;
      case kPattern:
        // Both sources are tested in both cases, so two patterns are refused in either order, as
        // is a repeated -e.
        if (pattern_ || options_.pattern_file)
          throw Error("only one pattern: " + spelled + " after -e or --pattern-file");
        // An empty argument is accepted: the optional then holds an empty string, which still
        // counts as a given pattern.
        pattern_ = std::string(value);
        break;
      case kPatternFile:
        if (pattern_ || options_.pattern_file)
          throw Error("only one pattern: " + spelled + " after -e or --pattern-file");
        if (value.empty()) throw Error("option '--pattern-file' needs a file name, not ''");
        options_.pattern_file = std::string(value);
        break;
      case kCaseSensitive:
      // Both options make the same kind of setting, with `flag` true for -c and false for -i. Each
      // is appended rather than merged, which keeps its place relative to --meta and --form.
      case kIgnoreCase: {
        Setting setting;
        setting.kind = Setting::Kind::kCaseSensitive;
        setting.flag = id == kCaseSensitive;
        setting.context = spelled;
        options_.settings.push_back(std::move(setting));
        break;
      }
      case kMeta:
        options_.settings.push_back(ParseMetaSetting(value));
        break;
      case kCodePage: {
        const auto page = classlib::CodePageFromName(value);
        if (!page)
          throw Error("unknown code page '" + std::string(value) + "' (1252, 8859-1 or ascii)");
        options_.code_page = *page;
        break;
      }
      case kForm: {
        if (value.empty()) throw Error("option '" + spelled + "' needs a file name, not ''");
        Setting setting;
        setting.kind = Setting::Kind::kForm;
        // Only the file name is recorded, in `context`; LoadFiles uses it to fill in `text`.
        setting.context = std::string(value);
        options_.settings.push_back(std::move(setting));
        // Finish needs this to know that a pattern may come from the form, so that no positional
        // word is taken for it.
        form_ = true;
        break;
      }
      case kLineNumber:
        options_.line_numbers = true;
        break;
      case kOnlyMatching:
        options_.only_matching = true;
        break;
      case kAll:
        options_.all = true;
        break;
      case kCount:
        options_.count = true;
        break;
      case kFilesWithMatches:
        // -l and -L write the same field, so the later one wins. The pairs for file names,
        // recursion and progress work the same way.
        options_.list = ListMode::kMatching;
        break;
      case kFilesWithoutMatch:
        options_.list = ListMode::kNonMatching;
        break;
      case kWithFilename:
        options_.names = NameMode::kAlways;
        break;
      case kNoFilename:
        options_.names = NameMode::kNever;
        break;
      case kRecursive:
        options_.recursion = Recursion::kPhysical;
        break;
      case kDereferenceRecursive:
        options_.recursion = Recursion::kFollowLinks;
        break;
      case kProgress:
        options_.progress = ProgressMode::kOn;
        break;
      case kNoProgress:
        options_.progress = ProgressMode::kOff;
        break;
      case kTrace:
        options_.trace = true;
        break;
      case kQuiet:
        options_.quiet = true;
        break;
      case kJobs:
        options_.jobs = ParseJobs(spelled, value);
        break;
      case kHelp:
        // Everything set so far is discarded, and Parse returns right after this call.
        options_ = Options{};
        options_.help = true;
        break;
      case kVersion:
        options_ = Options{};
        options_.version = true;
        break;
      default:
        break;
    }
  }

  void Finish() {
    Setting pattern;
    pattern.kind = Setting::Kind::kPattern;
    // -e and --pattern-file name the pattern; a form holds one; otherwise
    // the first positional word is it.
    const bool named = pattern_.has_value() || options_.pattern_file.has_value();
    // When this starts out true, every positional word is an input. "abc f.txt" searches f.txt for
    // abc, but "-e abc f.txt g.txt" and "--form a.rxform f.txt g.txt" search both files.
    bool pattern_taken = named || form_;
    if (pattern_) {
      pattern.text = std::move(*pattern_);
      pattern.context = "pattern '" + pattern.text + "'";
    } else if (options_.pattern_file) {
      // The text stays empty until LoadFiles has read the file.
      pattern.context = *options_.pattern_file;
    }
    bool pattern_word = false;
    for (Word& word : words_) {
      if (word.is_text) {
        options_.inputs.push_back({Input::Kind::kText, std::move(word.value), {}});
      } else if (!pattern_taken) {
        // This branch stands before the test for "-", so a lone "-" as the first word is the
        // pattern when nothing else supplies one.
        pattern.text = std::move(word.value);
        pattern.context = "pattern '" + pattern.text + "'";
        pattern_taken = true;
        // `pattern_taken` is also true for a form's stored pattern, so a second flag is needed to
        // tell whether a word supplied one that must be added to the settings.
        pattern_word = true;
      } else if (word.value == "-") {
        options_.inputs.push_back({Input::Kind::kStdin, "-", {}});
      } else {
        options_.inputs.push_back({Input::Kind::kFile, std::move(word.value), {}});
      }
    }
    // Texts never fill in for the pattern: "-t abc" alone ends here.
    if (!pattern_taken) throw Error("missing PATTERN (see rxsearch --help)");
    // A form alone keeps its stored pattern: no pattern is set after it.
    if (named || pattern_word) options_.settings.push_back(std::move(pattern));
    // "abc" alone reads standard input, while "-r abc" searches the working directory. A single -t
    // text is enough to prevent either default.
    if (options_.inputs.empty()) {
      // No input named: standard input, or the working directory under -r.
      if (options_.recursion != Recursion::kNone) {
        options_.inputs.push_back({Input::Kind::kFile, ".", {}});
        options_.working_directory = true;
      } else {
        options_.inputs.push_back({Input::Kind::kStdin, "-", {}});
      }
    }
  }

  tools::OptionParser parser_;
  std::vector<Word> words_;
  std::optional<std::string> pattern_;  // -e
  bool form_ = false;                   // some --form given
  Options options_;
};

}  // namespace

// Standard input and texts get fixed labels, so a long text from -t is not repeated in front of
// its results.
std::string Input::Name() const {
  switch (kind) {
    case Kind::kFile:
      return value;
    case Kind::kStdin:
      return "-";
    case Kind::kText:
      return "text";
  }
  return value;
}

Options ParseCommandLine(std::span<const char* const> args) { return Parser(args).Parse(); }

// Call this after ParseCommandLine and before the settings are used, since forms and a pattern
// file have no text until then.
void LoadFiles(Options& options) {
  for (Setting& setting : options.settings) {
    if (setting.kind == Setting::Kind::kForm) setting.text = ReadFileBytes(setting.context);
  }
  // The return protects the use of back() below, which holds the pattern only when a pattern file
  // was named. Finish appends it last in that case, so nothing may be added to the settings
  // between parsing and this call.
  if (!options.pattern_file) return;
  std::string pattern = ReadFileBytes(*options.pattern_file);
  // Just one final newline is removed, the one that editors add. "ab\n\n" keeps its first newline,
  // and "ab\r\n" keeps the carriage return.
  if (!pattern.empty() && pattern.back() == '\n') pattern.pop_back();
  Setting& last = options.settings.back();  // the pattern, set last
  last.text = std::move(pattern);
}

}  // namespace rxsearch
