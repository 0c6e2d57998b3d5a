// Message formatting and the shared throw helpers of the exception classes.
#include "classlib/Exceptions.h"

namespace classlib {

// Builds exception messages in one left-to-right pass that takes the arguments in order; %s and %d
// are treated alike, as each argument is already text, and surplus arguments are ignored.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char directive = pattern[i + 1];
    if (directive == '%') {
      out += '%';
      ++i;
    } else if (directive == 's' || directive == 'd') {
      if (next != args.end()) out += (next++)->Text();
      ++i;
    } else {
      // Only the percent sign is copied; the next pass copies the character after it, so "%x"
      // stays "%x".
      out += c;
    }
  }
  return out;
}

void ThrowListIndexError(std::int64_t index) {
  throw EListError("List index out of bounds (%d)", {static_cast<long long>(index)});
}

}  // namespace classlib
