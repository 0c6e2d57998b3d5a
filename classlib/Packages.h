// The package loader: loads package modules, installs them into the
// designer's palette and unloads them again.
//
// A package module is a shared object that exports these C functions:
//
//   const classlib::TPackageInfoTable* GetPackageInfoTable();  // its unit table
//   void Initialize();   // initialises the table's units, in table order
//   void Finalize();     // finalises them, in reverse order
//   const unsigned char* GetPackageResources(std::size_t* size);  // its resource table
//   void Register();     // design-time registration (RegisterComponents calls)
//
// and whose resources hold a PACKAGEINFO entry (classlib/Resources.h).
// Register is needed only to install the package into a designer.
//
//   auto package = TPackage::Load("RegularExpressionPackage.so");   // units initialised
//   package->Install();               // Register: the palette gains its classes
//   package.reset();                  // uninstalled, units finalised, module closed
//
// A module is loaded once: loading a path whose module is already loaded as
// a package throws.  The description the module carries in its file header
// (an ELF note) can be read without loading it: ReadPackageDescription.
//
// Before the dynamic loader sees a file, the file is read (only a regular
// file: a named pipe or a device is refused without waiting on it) and
// checked as a package module (classlib/PackageFile.h): its ELF structure,
// its entry points, its notes and the digest its build sealed it with.  A
// file that fails is refused with a one-line EPackageError and none of its
// code runs.  What stays trusted: a file that passes is a whole package as
// some build sealed it, and loading it runs its code (and that of the
// libraries it names) with the host's rights -- that is what loading a
// package means.  The digest is no signature; a file that is replaced
// between the check and the load is refused only when its identity (device,
// inode, size, modification time) changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Export.h"
#include "classlib/PackageFile.h"
#include "classlib/Registry.h"
#include "classlib/Resources.h"
#include "classlib/Units.h"

namespace classlib {

/// One loaded package module.
class RX_EXPORT TPackage {
 public:
  /// Checks the file at `path` (see above), loads it, checks its
  /// PACKAGEINFO and that the packages it requires are loaded, and
  /// initialises its units.  EPackageError when it cannot be read or loaded
  /// or is no sound package; an exception from a unit's initialisation
  /// closes the module and goes on.
  static std::unique_ptr<TPackage> Load(const std::string& path);
  /// Uninstalls, finalises the units in reverse order and closes the module.
  ~TPackage();
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  /// The path the package was loaded from.
  const std::string& FileName() const { return file_name_; }
  /// The module's unit table.
  std::span<const TPackageUnitEntry> Units() const;
  /// The decoded PACKAGEINFO resource.
  const TPackageInfo& Info() const { return info_; }
  /// The module's resources.
  const TResourceTable& Resources() const { return resources_; }
  /// The resource `name` of `type` (case ignored), or none.
  std::optional<std::span<const std::uint8_t>> FindResource(TResourceType type,
                                                            std::string_view name) const {
    return resources_.Find(type, name);
  }
  /// The DESCRIPTION resource as UTF-8 ("" when there is none).
  std::string Description() const;

  /// Installs the package into the designer: calls its Register inside a
  /// registration scope of this package.  If Register throws, whatever it
  /// registered is taken back and the exception goes on.  EPackageError when
  /// already installed or when the module has no Register.
  void Install();
  /// Takes back every registration the package made; its classes leave the
  /// palette and the class registry.  Nothing happens when not installed.
  void Uninstall();
  /// True between Install and Uninstall.
  bool Installed() const { return installed_; }
  /// The palette entries this package registered, in registration order.
  std::vector<const TPaletteEntry*> PaletteEntries() const;

 private:
  TPackage(std::string file_name, void* handle);

  std::string file_name_;
  void* handle_;  // from dlopen; closed by the destructor
  const TPackageInfoTable* table_ = nullptr;
  void (*finalize_)() = nullptr;
  void (*register_)() = nullptr;
  TResourceTable resources_;
  TPackageInfo info_;
  bool initialized_ = false;
  bool installed_ = false;
};

/// The description in the header of the package module file at `path` (the
/// "rxpackage" ELF note), read without loading the module.  EPackageError
/// when the file cannot be read or fails the same checks as TPackage::Load.
RX_EXPORT std::string ReadPackageDescription(const std::string& path);

/// The contents of the package module file at `path`, read as TPackage::Load
/// reads it: EPackageError when it is no regular file, cannot be read or is
/// larger than kMaxPackageFileSize.  A named pipe or a device is refused
/// without blocking.
RX_EXPORT std::vector<std::uint8_t> ReadPackageFile(const std::string& path);

}  // namespace classlib
