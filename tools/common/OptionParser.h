// A small GNU-style command-line parser shared by the tools.
//
// The caller describes its options in a table (short letter, long name,
// whether an argument follows, an id of its own) and pulls the words one
// by one with Next: each is an option with its argument, or a positional
// word.  The rules are those of GNU getopt_long with argument permutation:
//
//   -a -b, -ab          short options, bundled
//   -j4, -j 4           a short option's argument, attached or the next word
//   --jobs=4, --jobs 4  a long option's argument, after "=" or the next word
//   --jo 4              an unambiguous prefix of a long name stands for it
//   --                  every later word is positional
//   -                   a positional word (standard input, by convention)
//
// Options and positional words may be mixed in any order.  A word that
// cannot be understood throws UsageError with a message that names the
// word as typed and ends with "(see PROGRAM --help)" where that helps.
// Parsing reads nothing but the words and keeps no copies of them: the
// values handed out point into the caller's argument array.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools {

/// One option the program accepts.
struct OptionSpec {
  char short_name = '\0';       ///< the letter after "-", or '\0' for a long-only option
  std::string_view long_name;   ///< the name after "--", or empty for a short-only option
  bool takes_argument = false;  ///< whether a value follows
  int id = 0;                   ///< the caller's own identification
};

/// A word the parser cannot accept.  The message keeps every byte of the
/// word (it may hold control characters; escape it before printing).
class UsageError : public std::exception {
 public:
  explicit UsageError(std::string message) : message_(std::move(message)) {}
  /// The whole message, NUL bytes included.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// One item of the command line.
struct ParsedItem {
  const OptionSpec* option = nullptr;  ///< the option, or null for a positional word
  std::string spelled;                 ///< the option as named: "-j" or "--jobs"
  std::string_view value;              ///< the option's argument, or the positional word
};

/// Pulls the items of a command line one by one.
class OptionParser {
 public:
  /// A parser of `args` (the words after the program name) against
  /// `options`; both must outlive it.  `program` names the tool in
  /// messages ("see PROGRAM --help").
  OptionParser(std::span<const OptionSpec> options, std::span<const char* const> args,
               std::string_view program);

  /// The next item into `item`; false when every word has been read.
  /// Throws UsageError for an unknown or ambiguous option, a missing
  /// argument or an argument given to an option that takes none.
  bool Next(ParsedItem& item);

 private:
  const OptionSpec& FindLong(std::string_view name) const;
  const OptionSpec& FindShort(char name) const;
  std::string_view TakeNextWord(const std::string& spelled);
  [[noreturn]] void Unknown(const std::string& spelled) const;

  std::span<const OptionSpec> options_;
  std::span<const char* const> args_;
  std::string program_;
  std::size_t next_ = 0;          // the next word to read
  std::string_view bundle_;       // the rest of a word of bundled short options
  bool positional_only_ = false;  // after "--"
};

/// The one positional word of a command line that takes exactly one (a
/// PACKAGE, a FILE), named by `what` in the messages.
class SingleOperand {
 public:
  explicit SingleOperand(std::string_view what) : what_(what) {}
  /// Keeps `word`; throws UsageError "only one WHAT, not also 'WORD'" for a second.
  void Take(std::string_view word);
  /// The word kept; throws UsageError "no WHAT given" when there was none.
  std::string_view Get() const;

 private:
  std::string_view what_;
  std::string_view word_;
  bool taken_ = false;
};

/// The argument of `item` as a whole number from `min` to `max`; throws
/// UsageError "option 'X' wants a whole number from MIN to MAX, not 'V'".
int WholeNumber(const ParsedItem& item, int min, int max);

}  // namespace tools
