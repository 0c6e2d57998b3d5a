// Fuzz target: the package's resource readers on any bytes.  The resource
// table, the bitmap, package-information, version and UTF-16 decoders each
// either refuse with a clear error or decode, and every entry a table
// yields lies inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "classlib/Graphics.h"
#include "classlib/Resources.h"

namespace {

void DecodeAll(std::span<const std::uint8_t> bytes) {
  try {
    (void)classlib::TBitmap::FromDib(bytes);
  } catch (const classlib::Exception&) {
  }
  try {
    (void)classlib::DecodePackageInfo(bytes);
  } catch (const classlib::Exception&) {
  }
  try {
    (void)classlib::DecodeVersionInfo(bytes);
  } catch (const classlib::Exception&) {
  }
  try {
    (void)classlib::DecodeUtf16z(bytes);
  } catch (const classlib::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  DecodeAll(bytes);
  try {
    classlib::TResourceTable table(bytes);
    for (const auto& entry : table.Entries()) {
      if (!entry.Data.empty() &&
          (entry.Data.data() < data || entry.Data.data() + entry.Data.size() > data + size))
        std::abort();
      if (!table.Find(entry.Type, entry.Name)) std::abort();
      DecodeAll(entry.Data);
    }
  } catch (const classlib::Exception&) {
  }
  return 0;
}
