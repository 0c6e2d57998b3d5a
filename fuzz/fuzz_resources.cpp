// Fuzz target: the package's resource readers on any bytes.  The resource
// table, the bitmap, package-information, version and UTF-16 decoders each
// either refuse with a clear error or decode, and every entry a table
// yields lies inside the bytes.  Bytes that begin like an ELF file are also
// written to a file of this process's own and read by the package
// description reader, which takes a path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include <unistd.h>

#include "classlib/Graphics.h"
#include "classlib/Packages.h"
#include "classlib/Resources.h"

namespace {

// A file of this process's own, removed at exit.  The name is never freed,
// so that the exit handler can still use it.
const char* ScratchPath() {
  static const std::string* const path = [] {
    const char* dir = std::getenv("TMPDIR");
    auto* p = new std::string(std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_resources." +
                              std::to_string(::getpid()) + ".so");
    std::atexit([] { std::remove(ScratchPath()); });
    return p;
  }();
  return path->c_str();
}

void ReadAsPackageFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
    return;
  {
    std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();  // the scratch file must be writable
  }
  try {
    (void)classlib::ReadPackageDescription(ScratchPath());
  } catch (const classlib::Exception&) {
  }
}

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
  ReadAsPackageFile(bytes);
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
