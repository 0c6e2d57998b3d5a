// AnsiString: an immutable, reference-counted byte string.
//
// Copying an AnsiString shares its characters; nothing is ever copied until a
// new value is made (concatenation, SubString, construction from other text).
// So handing a string to a source, a search or a property costs one reference
// count, and whoever holds a copy keeps seeing the text it was given even when
// the original variable is assigned a new value.  Characters are bytes 0…255;
// the first character has index 1, as everywhere in this library.
//
//   AnsiString s = "abc";
//   AnsiString t = s;          // shares the buffer
//   s = "xyz";                 // t still reads "abc"
//   unsigned char c = t[1];    // 'a'
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classlib/Export.h"

namespace classlib {

class RX_EXPORT AnsiString {
 public:
  /// The empty string.
  AnsiString() = default;
  /// A string holding the bytes of `text` up to its terminating zero.
  AnsiString(const char* text);  // NOLINT: implicit like a string literal
  /// A string holding `text`'s bytes (moved in, not copied).
  AnsiString(std::string text);  // NOLINT
  /// A string holding the bytes of `text`.
  AnsiString(std::string_view text);  // NOLINT
  /// A string holding `length` bytes from `data`.
  AnsiString(const char* data, std::size_t length);

  /// Number of bytes.
  std::int64_t Length() const { return rep_ ? static_cast<std::int64_t>(rep_->size()) : 0; }
  /// True for the empty string.
  bool IsEmpty() const { return Length() == 0; }
  /// The byte at 1-based `index`; `index` must lie in 1 … Length().
  unsigned char operator[](std::int64_t index) const {
    return static_cast<unsigned char>((*rep_)[static_cast<std::size_t>(index - 1)]);
  }
  /// The byte at 1-based `index`; throws ERangeError outside 1 … Length().
  unsigned char At(std::int64_t index) const;
  /// The bytes, as a view valid while this string (or a copy) lives.
  std::string_view View() const { return rep_ ? std::string_view(*rep_) : std::string_view(); }
  /// A pointer to the bytes, followed by a zero byte.
  const char* c_str() const { return rep_ ? rep_->c_str() : ""; }
  /// A copy of the bytes as a std::string.
  std::string ToString() const { return std::string(View()); }
  /// `count` bytes from 1-based `start`, clipped to the string.
  AnsiString SubString(std::int64_t start, std::int64_t count) const;
  /// True when both strings share one buffer (an assignment, not a copy).
  bool SharesBufferWith(const AnsiString& other) const {
    return rep_ != nullptr && rep_ == other.rep_;
  }

  friend bool operator==(const AnsiString& a, const AnsiString& b) {
    return a.rep_ == b.rep_ || a.View() == b.View();
  }
  friend RX_EXPORT AnsiString operator+(const AnsiString& a, std::string_view b);

 private:
  std::shared_ptr<const std::string> rep_;
};

}  // namespace classlib
