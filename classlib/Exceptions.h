// Exceptions of the class library and the message formatter they use.
//
// Every failure in the library is reported by throwing one of these classes.
// `Exception` is the general class; the others name the few specific errors
// that callers may want to tell apart (list index, stream read and write,
// file open, conversion, range).  Messages are plain byte strings.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "classlib/Export.h"

namespace classlib {

/// One argument of `Format`: a string or an integer.
class RX_EXPORT FormatArg {
 public:
  FormatArg(std::string_view text) : text_(text) {}                 // NOLINT: implicit on purpose
  FormatArg(const char* text) : text_(text) {}                      // NOLINT
  FormatArg(const std::string& text) : text_(text) {}               // NOLINT
  FormatArg(int value) : text_(std::to_string(value)) {}            // NOLINT
  FormatArg(long value) : text_(std::to_string(value)) {}           // NOLINT
  FormatArg(long long value) : text_(std::to_string(value)) {}      // NOLINT
  FormatArg(unsigned long value) : text_(std::to_string(value)) {}  // NOLINT
  FormatArg(unsigned long long value) : text_(std::to_string(value)) {}  // NOLINT
  /// The argument's text.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

/// Formats `pattern`: each `%s` or `%d` is replaced by the next argument's
/// text, `%%` by a single percent sign.  Missing arguments expand to nothing.
RX_EXPORT std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);

/// The general exception class: carries a message.
class RX_EXPORT Exception : public std::exception {
 public:
  /// Creates an exception with the given message.
  explicit Exception(std::string message) : message_(std::move(message)) {}
  /// Creates an exception whose message is `Format(pattern, args)`.
  Exception(std::string_view pattern, std::initializer_list<FormatArg> args)
      : message_(Format(pattern, args)) {}
  /// The message.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// A list was indexed outside 0 … Count − 1: "List index out of bounds (%d)".
class RX_EXPORT EListError : public Exception {
 public:
  using Exception::Exception;
};

/// A value was outside its permitted range: "Range check error".
class RX_EXPORT ERangeError : public Exception {
 public:
  using Exception::Exception;
};

/// A value could not be converted or assigned, for instance
/// "Cannot assign a TFoo to a TBar".
class RX_EXPORT EConvertError : public Exception {
 public:
  using Exception::Exception;
};

/// Base of the stream errors.
class RX_EXPORT EStreamError : public Exception {
 public:
  using Exception::Exception;
};

/// A stream could not deliver every byte asked of it: "Stream read error".
class RX_EXPORT EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

/// A stream could not take every byte given to it: "Stream write error".
class RX_EXPORT EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

/// A file could not be opened or created: "Cannot open file "%s". %s".
class RX_EXPORT EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

/// A component operation was refused, for instance a duplicate name.
class RX_EXPORT EComponentError : public Exception {
 public:
  using Exception::Exception;
};

/// Throws `EListError` for `index`.
[[noreturn]] void ThrowListIndexError(std::int64_t index);

}  // namespace classlib
