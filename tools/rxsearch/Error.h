// The tool's error type and the one-line form of its messages.
//
// Everything that goes wrong in rxsearch (a bad option, an unreadable file,
// a character the component refuses) becomes an Error whose message names
// the problem without the program's name; main prints it as
// "rxsearch: MESSAGE" on one line of standard error and exits with status 2.
// The message is carried as a std::string and read with Message(), never
// through what(): a NUL byte in it (a refused character 0x00, say) would
// cut a C string short.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace rxsearch {

/// A failure with a message fit for "rxsearch: MESSAGE".
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  /// The whole message, NUL bytes included.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// `text` with every control byte (below 0x20, and 0x7F) written as \xNN,
/// so that a message built from file names, patterns or refused
/// characters always stays on one line.
std::string Printable(std::string_view text);

/// The error text of the C library for `error_number`, e.g.
/// "No such file or directory".
std::string ErrnoText(int error_number);

}  // namespace rxsearch
