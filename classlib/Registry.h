// The class registry and the designer's component palette.
//
// The class registry maps class names to their run-time information, so
// that a stored form can name the class of the component it describes.
// The palette is what a form designer offers: pages of component classes,
// filled by the RegisterComponents calls of the packages it installs.
//
//   RegisterComponents("Extras", {&TMyComponent::kClassInfo});
//   const TPaletteEntry* e = FindPaletteEntry("TMyComponent");  // page "Extras"
//   const TClassInfo* info = FindClass("TMyComponent");          // also registered
//
// Registrations made while a TRegistrationScope is open are recorded as the
// scope's module's; UnregisterModule takes all of them back, which is what
// unloading a package does.  Everything here runs on the caller's thread.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Exceptions.h"
#include "classlib/Export.h"
#include "classlib/TypeInfo.h"

namespace classlib {

/// A registration was refused: a name taken by another class, a class
/// registered twice on the palette, or a class that is not a component.
class RX_EXPORT ERegistryError : public Exception {
 public:
  using Exception::Exception;
};

/// Registers a component class so that forms can name it (idempotent for the same info).
/// Another class of the same name throws ERegistryError.
RX_EXPORT void RegisterClass(const TClassInfo& info);
/// The registered class called `name`, or null.
RX_EXPORT const TClassInfo* FindClass(std::string_view name);
/// Removes `info` from the class registry; does nothing when it is not there.
RX_EXPORT void UnregisterClass(const TClassInfo& info);

/// One component class on the palette.
struct RX_EXPORT TPaletteEntry {
  std::string Page;         ///< the palette page, e.g. "Extras"
  const TClassInfo* Class;  ///< the registered class
  const void* Module;       ///< the module whose Register put it there, or null
};

/// Puts `classes` on palette page `page` (created when new) and registers
/// each with RegisterClass.  All or nothing: a class already on the palette,
/// a class without a factory (not a component), a null class or an empty
/// page name throws ERegistryError and registers none of the list.
RX_EXPORT void RegisterComponents(std::string_view page,
                                  std::span<const TClassInfo* const> classes);
/// The same, for a braced list: RegisterComponents("Extras", {&TFoo::kClassInfo}).
RX_EXPORT void RegisterComponents(std::string_view page,
                                  std::initializer_list<const TClassInfo*> classes);

/// The palette pages in the order they were created.
RX_EXPORT std::vector<std::string> PalettePages();
/// The classes on `page`, in registration order.
RX_EXPORT std::vector<const TClassInfo*> PaletteClasses(std::string_view page);
/// The palette entry of the class called `name`, or null.
RX_EXPORT const TPaletteEntry* FindPaletteEntry(std::string_view name);

/// While alive, records every palette and class registration as `module`'s
/// (a package loader opens one around a package's Register).  Scopes nest;
/// the innermost one counts.
class RX_EXPORT TRegistrationScope {
 public:
  /// Opens a scope for `module` (any address that identifies it).
  explicit TRegistrationScope(const void* module);
  /// Closes the scope; registrations made in it stay.
  ~TRegistrationScope();
  TRegistrationScope(const TRegistrationScope&) = delete;
  TRegistrationScope& operator=(const TRegistrationScope&) = delete;

 private:
  const void* previous_;
};

/// Removes every palette entry and class registration recorded for `module`;
/// pages left empty disappear.  Returns how many palette entries went.
RX_EXPORT std::size_t UnregisterModule(const void* module);

}  // namespace classlib
