// Where the tool's output goes: standard output and standard error, or, when
// the tool runs inside another program (the command-line fuzz target),
// strings of that program's own.
#pragma once

#include <string>
#include <string_view>

namespace rxsearch {

/// A destination for bytes.
class Sink {
 public:
  virtual ~Sink() = default;
  /// Writes every byte of `bytes`; returns 0, or the errno of a failed write.
  virtual int Write(std::string_view bytes) = 0;
};

/// A file descriptor (borrowed), written with write(2).
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int Write(std::string_view bytes) override;

 private:
  int fd_;
};

/// A string that collects what is written, up to a limit (the rest is
/// dropped, as a reader that stops early would).
class StringSink : public Sink {
 public:
  explicit StringSink(std::size_t limit = std::string::npos) : limit_(limit) {}
  int Write(std::string_view bytes) override;
  /// What was written.
  const std::string& Text() const { return text_; }

 private:
  std::size_t limit_;
  std::string text_;
};

}  // namespace rxsearch
