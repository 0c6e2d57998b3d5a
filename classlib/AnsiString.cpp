// AnsiString construction and the few operations that make a new value.
#include "classlib/AnsiString.h"

#include <algorithm>

#include "classlib/Exceptions.h"

namespace classlib {

namespace {
// Makes the immutable byte strings: the constructors pass their bytes through MakeRep, which holds
// an empty text as a null pointer, and SubString and operator+ return a copy sharing the
// original's buffer when they would cut or add nothing.
std::shared_ptr<const std::string> MakeRep(std::string text) {
  if (text.empty()) return nullptr;
  return std::make_shared<const std::string>(std::move(text));
}
}  // namespace

AnsiString::AnsiString(const char* text)
    : rep_(MakeRep(text ? std::string(text) : std::string())) {}
AnsiString::AnsiString(std::string text) : rep_(MakeRep(std::move(text))) {}
AnsiString::AnsiString(std::string_view text) : rep_(MakeRep(std::string(text))) {}
AnsiString::AnsiString(const char* data, std::size_t length)
    : rep_(MakeRep(std::string(data, length))) {}

unsigned char AnsiString::At(std::int64_t index) const {
  // Must come before operator[], which dereferences rep_ unchecked; the empty string has Length()
  // 0, so no index passes.
  if (index < 1 || index > Length()) throw ERangeError("Range check error");
  return (*this)[index];
}

AnsiString AnsiString::SubString(std::int64_t start, std::int64_t count) const {
  const std::int64_t length = Length();
  start = std::max<std::int64_t>(start, 1);
  if (start > length || count <= 0) return {};
  // For length 5, start 4 and count 10 this gives min(10, 5 - 4 + 1) = 2, the bytes at indexes 4
  // and 5.
  count = std::min(count, length - start + 1);
  if (start == 1 && count == length) return *this;
  return AnsiString(
      View().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

AnsiString operator+(const AnsiString& a, std::string_view b) {
  if (b.empty()) return a;
  std::string joined;
  joined.reserve(a.View().size() + b.size());
  joined.append(a.View()).append(b);
  return AnsiString(std::move(joined));
}

}  // namespace classlib
