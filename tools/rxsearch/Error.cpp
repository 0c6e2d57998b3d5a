// One-line message helpers: control bytes escaped, errno texts.
#include "Error.h"

#include <system_error>

namespace rxsearch {

// A line feed (0x0A) comes out as the four characters \x0A: the high four bits pick the first
// digit, the low four the second.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the test below 0x20 and
    // index kHex out of range.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ErrnoText(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace rxsearch
