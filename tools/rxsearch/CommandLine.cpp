// Command-line parsing: a table of options and one pass over the words.
#include "CommandLine.h"

#include <array>
#include <charconv>
#include <string_view>

#include "Error.h"
#include "Inputs.h"

namespace rxsearch {
namespace {

enum class Id {
  kText,
  kPatternFile,
  kCaseSensitive,
  kIgnoreCase,
  kMeta,
  kCodePage,
  kForm,
  kProgress,
  kNoProgress,
  kTrace,
  kQuiet,
  kJobs,
  kHelp,
  kVersion,
};

struct OptionSpec {
  char short_name;  // '\0' when there is none
  std::string_view long_name;
  bool takes_argument;
  Id id;
};

constexpr std::array<OptionSpec, 14> kOptions{{
    {'t', "text", true, Id::kText},
    {'\0', "pattern-file", true, Id::kPatternFile},
    {'c', "case-sensitive", false, Id::kCaseSensitive},
    {'i', "ignore-case", false, Id::kIgnoreCase},
    {'m', "meta", true, Id::kMeta},
    {'\0', "code-page", true, Id::kCodePage},
    {'f', "form", true, Id::kForm},
    {'p', "progress", false, Id::kProgress},
    {'\0', "no-progress", false, Id::kNoProgress},
    {'\0', "trace-progress", false, Id::kTrace},
    {'q', "quiet", false, Id::kQuiet},
    {'j', "jobs", true, Id::kJobs},
    {'h', "help", false, Id::kHelp},
    {'\0', "version", false, Id::kVersion},
}};

constexpr unsigned kMaxJobs = 1024;

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& option : kOptions)
    if (option.long_name == name) return &option;
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptions)
    if (option.short_name != '\0' && option.short_name == name) return &option;
  return nullptr;
}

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
// word is PATTERN is known only once the whole line is read (--pattern-file
// may come last).
struct Word {
  bool is_text;  // from -t, else a positional word
  std::string value;
};

class Parser {
 public:
  explicit Parser(std::span<const char* const> args) : args_(args) {}

  Options Parse() {
    bool options_done = false;
    for (next_ = 0; next_ < args_.size();) {
      const std::string_view word = args_[next_++];
      if (options_done || word == "-" || word.size() < 2 || word[0] != '-') {
        words_.push_back({false, std::string(word)});
      } else if (word == "--") {
        options_done = true;
      } else if (word[1] == '-') {
        LongOption(word);
      } else {
        ShortOptions(word);
      }
      if (options_.help || options_.version) return std::move(options_);
    }
    Finish();
    return std::move(options_);
  }

 private:
  void LongOption(std::string_view word) {
    const std::size_t eq = word.find('=');
    const std::string_view name = word.substr(2, eq == std::string_view::npos ? eq : eq - 2);
    const std::string spelled = "--" + std::string(name);
    const OptionSpec* option = FindLong(name);
    if (option == nullptr) throw Error("unknown option '" + spelled + "' (see rxsearch --help)");
    if (!option->takes_argument) {
      if (eq != std::string_view::npos) throw Error("option '" + spelled + "' takes no argument");
      Handle(*option, spelled, {});
      return;
    }
    if (eq != std::string_view::npos) {
      Handle(*option, spelled, word.substr(eq + 1));
    } else {
      Handle(*option, spelled, NextArgument(spelled));
    }
  }

  void ShortOptions(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      const std::string spelled = std::string("-") + word[i];
      const OptionSpec* option = FindShort(word[i]);
      if (option == nullptr)
        throw Error("unknown option '" + Printable(spelled) + "' (see rxsearch --help)");
      if (!option->takes_argument) {
        Handle(*option, spelled, {});
        if (options_.help || options_.version) return;
        continue;
      }
      if (i + 1 < word.size()) {
        Handle(*option, spelled, word.substr(i + 1));
      } else {
        Handle(*option, spelled, NextArgument(spelled));
      }
      return;
    }
  }

  std::string_view NextArgument(const std::string& spelled) {
    if (next_ >= args_.size()) throw Error("option '" + spelled + "' needs an argument");
    return args_[next_++];
  }

  void Handle(const OptionSpec& option, const std::string& spelled, std::string_view value) {
    switch (option.id) {
      case Id::kText:
        words_.push_back({true, std::string(value)});
        break;
      case Id::kPatternFile:
        options_.pattern_file = std::string(value);
        break;
      case Id::kCaseSensitive:
      case Id::kIgnoreCase: {
        Setting setting;
        setting.kind = Setting::Kind::kCaseSensitive;
        setting.flag = option.id == Id::kCaseSensitive;
        setting.context = spelled;
        options_.settings.push_back(std::move(setting));
        break;
      }
      case Id::kMeta:
        options_.settings.push_back(ParseMetaSetting(value));
        break;
      case Id::kCodePage: {
        const auto page = classlib::CodePageFromName(value);
        if (!page)
          throw Error("unknown code page '" + std::string(value) + "' (1252, 8859-1 or ascii)");
        options_.code_page = *page;
        break;
      }
      case Id::kForm: {
        Setting setting;
        setting.kind = Setting::Kind::kForm;
        setting.context = std::string(value);
        options_.settings.push_back(std::move(setting));
        break;
      }
      case Id::kProgress:
        options_.progress = ProgressMode::kOn;
        break;
      case Id::kNoProgress:
        options_.progress = ProgressMode::kOff;
        break;
      case Id::kTrace:
        options_.trace = true;
        break;
      case Id::kQuiet:
        options_.quiet = true;
        break;
      case Id::kJobs:
        options_.jobs = ParseJobs(spelled, value);
        break;
      case Id::kHelp:
        options_ = Options{};
        options_.help = true;
        break;
      case Id::kVersion:
        options_ = Options{};
        options_.version = true;
        break;
    }
  }

  void Finish() {
    Setting pattern;
    pattern.kind = Setting::Kind::kPattern;
    bool pattern_taken = !options_.pattern_file.empty();
    if (pattern_taken) pattern.context = options_.pattern_file;
    for (Word& word : words_) {
      if (word.is_text) {
        options_.inputs.push_back({Input::Kind::kText, std::move(word.value)});
      } else if (!pattern_taken) {
        pattern.text = std::move(word.value);
        pattern.context = "pattern '" + pattern.text + "'";
        pattern_taken = true;
      } else if (word.value == "-") {
        options_.inputs.push_back({Input::Kind::kStdin, "-"});
      } else {
        options_.inputs.push_back({Input::Kind::kFile, std::move(word.value)});
      }
    }
    if (!pattern_taken) throw Error("missing PATTERN (see rxsearch --help)");
    options_.settings.push_back(std::move(pattern));
    if (options_.inputs.empty()) options_.inputs.push_back({Input::Kind::kStdin, "-"});
  }

  std::span<const char* const> args_;
  std::size_t next_ = 0;
  std::vector<Word> words_;
  Options options_;
};

}  // namespace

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

void LoadFiles(Options& options) {
  for (Setting& setting : options.settings) {
    if (setting.kind == Setting::Kind::kForm) setting.text = ReadFileBytes(setting.context);
  }
  if (options.pattern_file.empty()) return;
  std::string pattern = ReadFileBytes(options.pattern_file);
  if (!pattern.empty() && pattern.back() == '\n') pattern.pop_back();
  Setting& last = options.settings.back();  // the pattern, set last
  last.text = std::move(pattern);
}

}  // namespace rxsearch
