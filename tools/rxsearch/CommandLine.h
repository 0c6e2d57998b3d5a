// The command line of rxsearch: options, the pattern and the inputs.
//
// Options may stand anywhere before "--", GNU style: short ones can be
// bundled (-cq) and take their argument attached or as the next word (-j4,
// -j 4); long ones take it after "=" or as the next word.  A lone "-" is an
// input (standard input).  Settings of the component are kept in the order
// given, so that options after --form change the loaded component further;
// the pattern is set last.  Parsing reads no file: --pattern-file and --form
// are only recorded here and read by LoadFiles.
#pragma once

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
  std::string value;  ///< the path of a file, or the text itself

  /// The name in NAME:POSITION listings: the path, "-" or "text".
  std::string Name() const;
};

/// Whether to draw a progress bar.
enum class ProgressMode { kAuto, kOn, kOff };

/// Everything the command line says.
struct Options {
  std::vector<Setting> settings;  ///< in command-line order, the pattern last
  std::string pattern_file;       ///< --pattern-file, read by LoadFiles
  std::vector<Input> inputs;      ///< in the order given; never empty
  classlib::TCodePage code_page = classlib::TCodePage::cp1252;
  ProgressMode progress = ProgressMode::kAuto;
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
