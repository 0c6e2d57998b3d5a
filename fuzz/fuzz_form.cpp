// Fuzz target: read any bytes as a stored form.  The result is a clear
// error or a component — never a crash or a leak — and a failed read into
// an existing component leaves it exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RegularExpression/RegularExpression.h"
#include "classlib/Forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    classlib::RegisterClass(rx::TRegularExpression::kClassInfo);
    return true;
  }();
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  classlib::TComponent root(nullptr);
  try {
    std::unique_ptr<classlib::TComponent> made =
        classlib::CreateComponentFromText(text, nullptr, &root);
    if (made != nullptr) (void)classlib::WriteComponentToText(*made);
  } catch (const classlib::Exception&) {
  }

  rx::TRegularExpression re(nullptr);
  re.SetRegularExpression("keep[me]+");
  re.MetaCharacters().SetQuoteChar('#');
  const std::string before = classlib::WriteComponentToText(re);
  try {
    classlib::ReadComponentFromText(text, re, &root);
  } catch (const classlib::Exception&) {
    if (classlib::WriteComponentToText(re) != before) std::abort();
  }
  (void)re.SearchString("keepme");
  return 0;
}
