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
#include <iterator>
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

// Little-endian reads that check the bounds of the file image.
std::uint64_t Read(const std::vector<std::uint8_t>& file, std::uint64_t at, int bytes,
                   const std::string& path) {
  if (at > file.size() || static_cast<std::uint64_t>(bytes) > file.size() - at)
    throw EPackageError("Cannot read package '%s': the ELF file is truncated", {path});
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | file[at + static_cast<std::uint64_t>(i)];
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
  const auto get_table = Entry<TableFn>(handle, kGetPackageInfoTableEntry);
  const auto initialize = Entry<VoidFn>(handle, kInitializeEntry);
  const auto get_resources = Entry<ResourcesFn>(handle, kGetPackageResourcesEntry);
  package->finalize_ = Entry<VoidFn>(handle, kFinalizeEntry);
  package->register_ = Entry<VoidFn>(handle, kRegisterEntry);
  for (const auto& [present, name] :
       {std::pair{get_table != nullptr, kGetPackageInfoTableEntry},
        std::pair{initialize != nullptr, kInitializeEntry},
        std::pair{package->finalize_ != nullptr, kFinalizeEntry},
        std::pair{get_resources != nullptr, kGetPackageResourcesEntry}})
    if (!present) throw not_a_package(Format("it exports no %s", {name}));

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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EPackageError("Cannot open package '%s'", {path});
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  if (file.size() < 64 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F' ||
      file[4] != 2 || file[5] != 1)
    throw EPackageError("'%s' is not a 64-bit little-endian ELF file", {path});
  const std::uint64_t section_offset = Read(file, 0x28, 8, path);
  const std::uint64_t entry_size = Read(file, 0x3A, 2, path);
  const std::uint64_t count = Read(file, 0x3C, 2, path);
  constexpr std::uint32_t kNoteSection = 7;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t header = section_offset + i * entry_size;
    if (Read(file, header + 4, 4, path) != kNoteSection) continue;
    std::uint64_t at = Read(file, header + 0x18, 8, path);
    const std::uint64_t end = at + Read(file, header + 0x20, 8, path);
    // Notes: u32 name size, u32 description size, u32 type, name, description,
    // each of the last two padded to four bytes.
    while (at + 12 <= end) {
      const std::uint64_t name_size = Read(file, at, 4, path);
      const std::uint64_t desc_size = Read(file, at + 4, 4, path);
      const std::uint64_t type = Read(file, at + 8, 4, path);
      const std::uint64_t name_at = at + 12;
      const std::uint64_t desc_at = name_at + ((name_size + 3) & ~std::uint64_t{3});
      at = desc_at + ((desc_size + 3) & ~std::uint64_t{3});
      if (name_size == 0 || name_at + name_size > file.size() || desc_at + desc_size > file.size())
        break;
      const std::string_view name(reinterpret_cast<const char*>(file.data() + name_at),
                                  name_size - 1);
      if (name != kPackageNoteOwner || type != kPackageNoteDescription) continue;
      std::string text(file.begin() + static_cast<std::ptrdiff_t>(desc_at),
                       file.begin() + static_cast<std::ptrdiff_t>(desc_at + desc_size));
      text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
      return text;
    }
  }
  throw EPackageError("'%s' carries no package description note", {path});
}

}  // namespace classlib
