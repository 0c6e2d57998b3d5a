// The command line of rxsearch: options, the pattern and the inputs.
//
// Words are read by the shared GNU-style parser (tools/common): options may
// stand anywhere before "--", short ones can be bundled (-cq) and take
// their argument attached or as the next word (-j4, -j 4), long ones after
// "=" or as the next word, and a lone "-" is an input (standard input).
// Settings of the component are kept in the order given, so that options
// after --form change the loaded component further; the pattern is set
// last.  Where the pattern comes from:
//
//   -e PATTERN or --pattern-file FILE   that pattern; every word is a FILE
//   otherwise, with --form              the form's stored pattern; every word is a FILE
//   otherwise                           the first word is PATTERN
//
// Parsing reads no file: --pattern-file and --form are only recorded here
// and read by LoadFiles; directories under -r are listed by ExpandInputs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Settings.h"
#include "classlib/CodePage.h"

namespace rxsearch {

/// One thing to search.
struct Input {
  enum class Kind { kFile, kStdin, kText };
  Kind kind = Kind::kFile;
  std::string value;    ///< the path of a file, or the text itself
  std::string failure;  ///< set when the input is known to fail already ("NAME: reason")

  /// The name in NAME:POSITION listings: the path, "-" or "text".
  std::string Name() const;
};

/// Whether to draw a progress bar.
enum class ProgressMode { kAuto, kOn, kOff };
/// What is printed for each input.
enum class ListMode {
  kPositions,    ///< the position (or LINE:COLUMN) of the first match, 0 for none
  kMatching,     ///< -l: the name of each input that matches
  kNonMatching,  ///< -L: the name of each input that does not
};
/// Whether result lines start with "NAME:".
enum class NameMode { kAuto, kAlways, kNever };
/// How directories among the inputs are treated.
enum class Recursion { kNone, kPhysical, kFollowLinks };

/// Everything the command line says.
struct Options {
  std::vector<Setting> settings;  ///< in command-line order, the pattern last (when given)
  std::optional<std::string> pattern_file;       ///< --pattern-file, read by LoadFiles
  std::vector<Input> inputs;                     ///< in the order given; never empty
  std::optional<classlib::TCodePage> code_page;  ///< --code-page, when given
  ProgressMode progress = ProgressMode::kAuto;
  ListMode list = ListMode::kPositions;
  NameMode names = NameMode::kAuto;
  Recursion recursion = Recursion::kNone;
  bool line_numbers = false;   ///< -n
  bool only_matching = false;  ///< -o: the matched bytes after the position
  bool all = false;            ///< --all: every match, not only the first
  bool count = false;          ///< --count: how many matches (as --all finds them)
  /// -r without a FILE: the working directory is searched, its files
  /// named without a leading "./".
  bool working_directory = false;
  bool trace = false;  ///< --trace-progress
  bool quiet = false;
  unsigned jobs = 0;  ///< 0: one per core
  bool help = false;
  bool version = false;
};

/// Parses the arguments after the program name.  Throws Error for an
/// unknown option, a missing or bad argument, or a missing PATTERN.  With
/// -h/--help or --version parsing stops there and only that flag is set.
Options ParseCommandLine(std::span<const char* const> args);

/// Reads the files that settings name (--pattern-file, --form) into the
/// options; throws Error "FILE: reason" when one cannot be read.
void LoadFiles(Options& options);

}  // namespace rxsearch
