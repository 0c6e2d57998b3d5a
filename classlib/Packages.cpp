// The package loader on top of dlopen, and the ELF reader for the note.
//
// A package is checked before any of its code runs: the entry points must
// be there, the resource table must be well formed and hold PACKAGEINFO,
// and every package PACKAGEINFO requires must already be part of the
// process (the module's own dependencies bring them in; a module whose
// record disagrees with how it was linked is refused).  Only then are its
// units initialised.  The set of loaded handles lets a second Load of the
// same module fail instead of initialising its units twice.
#include "classlib/Packages.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <utility>

namespace classlib {

namespace {

using TableFn = const TPackageInfoTable* (*)();
using VoidFn = void (*)();
using ResourcesFn = const unsigned char* (*)(std::size_t*);

std::set<void*>& LoadedHandles() {
  static std::set<void*> handles;
  return handles;
}

std::string DlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

template <class Fn>
Fn Entry(void* handle, const char* name) {
  dlerror();
  void* symbol = dlsym(handle, name);
  // A POSIX function pointer and an object pointer share a representation.
  return reinterpret_cast<Fn>(symbol);
}

// Reads `size` bytes at `offset` of the ELF file `in` (of `file_size`
// bytes); only the headers and note sections are read, not the whole file.
std::vector<std::uint8_t> ReadAt(std::ifstream& in, std::uint64_t file_size, std::uint64_t offset,
                                 std::uint64_t size, const std::string& path) {
  if (offset > file_size || size > file_size - offset)
    throw EPackageError("Cannot read package '%s': the ELF file is truncated", {path});
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) throw EPackageError("Cannot read package '%s'", {path});
  return bytes;
}

// A little-endian number of `bytes` bytes at `at` of `b`.
std::uint64_t Number(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

}  // namespace

TPackage::TPackage(std::string file_name, void* handle)
    : file_name_(std::move(file_name)), handle_(handle) {}

std::unique_ptr<TPackage> TPackage::Load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw EPackageError("Cannot load package '%s': %s", {path, DlError()});
  if (LoadedHandles().count(handle) != 0) {
    dlclose(handle);
    throw EPackageError("Package '%s' is already loaded", {path});
  }
  std::unique_ptr<TPackage> package(new TPackage(path, handle));

  const auto not_a_package = [&](const std::string& why) {
    return EPackageError("'%s' is not a package: %s", {path, why});
  };
  // The entry points every package has; Register only a design-time one.
  const auto required = [&]<class Fn>(Fn, const char* name) {
    const Fn fn = Entry<Fn>(handle, name);
    if (fn == nullptr) throw not_a_package(Format("it exports no %s", {name}));
    return fn;
  };
  const auto get_table = required(TableFn{}, kGetPackageInfoTableEntry);
  const auto initialize = required(VoidFn{}, kInitializeEntry);
  package->finalize_ = required(VoidFn{}, kFinalizeEntry);
  const auto get_resources = required(ResourcesFn{}, kGetPackageResourcesEntry);
  package->register_ = Entry<VoidFn>(handle, kRegisterEntry);

  std::size_t size = 0;
  const unsigned char* bytes = get_resources(&size);
  if (bytes == nullptr) throw not_a_package("it has no resources");
  try {
    package->resources_ = TResourceTable(std::span(bytes, size));
    const auto info = package->FindResource(TResourceType::rtRCData, "PACKAGEINFO");
    if (!info) throw not_a_package("it has no PACKAGEINFO resource");
    package->info_ = DecodePackageInfo(*info);
  } catch (const EResourceError& e) {
    throw not_a_package(e.Message());
  }
  for (const std::string& required : package->info_.Requires) {
    void* other = dlopen(required.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (other == nullptr)
      throw EPackageError("Package '%s' requires '%s', which is not loaded", {path, required});
    dlclose(other);  // RTLD_NOLOAD took a reference too
  }
  package->table_ = get_table();
  if (package->table_ == nullptr || package->table_->UnitCount <= 0 ||
      package->table_->Units == nullptr)
    throw not_a_package("its unit table is empty");

  initialize();
  package->initialized_ = true;
  LoadedHandles().insert(handle);
  return package;
}

TPackage::~TPackage() {
  Uninstall();
  if (initialized_) {
    try {
      finalize_();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report it
    }
    LoadedHandles().erase(handle_);
  }
  dlclose(handle_);
}

std::span<const TPackageUnitEntry> TPackage::Units() const {
  if (table_ == nullptr) return {};
  return {table_->Units, static_cast<std::size_t>(table_->UnitCount)};
}

std::string TPackage::Description() const {
  const auto bytes = FindResource(TResourceType::rtRCData, "DESCRIPTION");
  if (!bytes) return {};
  try {
    return DecodeUtf16z(*bytes);
  } catch (const EResourceError& e) {
    throw EPackageError("Package '%s' has a bad DESCRIPTION: %s", {file_name_, e.Message()});
  }
}

void TPackage::Install() {
  if (installed_) throw EPackageError("Package '%s' is already installed", {file_name_});
  if (register_ == nullptr)
    throw EPackageError("Package '%s' cannot be installed: it exports no %s",
                        {file_name_, kRegisterEntry});
  {
    const TRegistrationScope scope(this);
    try {
      register_();
    } catch (...) {
      UnregisterModule(this);
      throw;
    }
  }
  installed_ = true;
}

void TPackage::Uninstall() {
  if (!installed_) return;
  UnregisterModule(this);
  installed_ = false;
}

std::vector<const TPaletteEntry*> TPackage::PaletteEntries() const {
  std::vector<const TPaletteEntry*> out;
  for (const std::string& page : PalettePages())
    for (const TClassInfo* info : PaletteClasses(page))
      if (const TPaletteEntry* e = FindPaletteEntry(info->Name); e != nullptr && e->Module == this)
        out.push_back(e);
  return out;
}

std::string ReadPackageDescription(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw EPackageError("Cannot open package '%s'", {path});
  const auto file_size = static_cast<std::uint64_t>(in.tellg());
  if (file_size < 64) throw EPackageError("'%s' is not a 64-bit little-endian ELF file", {path});
  const std::vector<std::uint8_t> header = ReadAt(in, file_size, 0, 64, path);
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' ||
      header[4] != 2 || header[5] != 1)
    throw EPackageError("'%s' is not a 64-bit little-endian ELF file", {path});
  const std::uint64_t section_offset = Number(header, 0x28, 8);
  const std::uint64_t entry_size = Number(header, 0x3A, 2);
  const std::uint64_t count = Number(header, 0x3C, 2);
  if (entry_size < 0x28 && count > 0)
    throw EPackageError("Cannot read package '%s': bad ELF section headers", {path});
  const std::vector<std::uint8_t> sections =
      ReadAt(in, file_size, section_offset, entry_size * count, path);
  constexpr std::uint32_t kNoteSection = 7;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i * entry_size);
    if (Number(sections, at + 4, 4) != kNoteSection) continue;
    const std::vector<std::uint8_t> notes =
        ReadAt(in, file_size, Number(sections, at + 0x18, 8), Number(sections, at + 0x20, 8), path);
    // Notes: u32 name size, u32 description size, u32 type, the name, the
    // description, each of the last two padded to four bytes.
    std::uint64_t pos = 0;
    while (pos + 12 <= notes.size()) {
      const std::uint64_t name_size = Number(notes, pos, 4);
      const std::uint64_t desc_size = Number(notes, pos + 4, 4);
      const std::uint64_t type = Number(notes, pos + 8, 4);
      const std::uint64_t name_at = pos + 12;
      const std::uint64_t desc_at = name_at + ((name_size + 3) & ~std::uint64_t{3});
      pos = desc_at + ((desc_size + 3) & ~std::uint64_t{3});
      if (name_size == 0 || name_at + name_size > notes.size() ||
          desc_at + desc_size > notes.size())
        break;
      const std::string_view name(reinterpret_cast<const char*>(notes.data() + name_at),
                                  name_size - 1);
      if (name != kPackageNoteOwner || type != kPackageNoteDescription) continue;
      std::string text(notes.begin() + static_cast<std::ptrdiff_t>(desc_at),
                       notes.begin() + static_cast<std::ptrdiff_t>(desc_at + desc_size));
      text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
      return text;
    }
  }
  throw EPackageError("'%s' carries no package description note", {path});
}

}  // namespace classlib
