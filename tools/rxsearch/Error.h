// The tool's error type and the one-line form of its messages.
//
// Everything that goes wrong in rxsearch (a bad option, an unreadable file,
// a character the component refuses) becomes an Error whose message names
// the problem without the program's name; main prints it as
// "rxsearch: MESSAGE" on one line of standard error and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rxsearch {

/// A failure with a message fit for "rxsearch: MESSAGE".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// `text` with every control byte (below 0x20, and 0x7F) written as \xNN,
/// so that a message built from file names, patterns or refused
/// characters always stays on one line.
std::string Printable(std::string_view text);

/// The error text of the C library for `error_number`, e.g.
/// "No such file or directory".
std::string ErrnoText(int error_number);

}  // namespace rxsearch
