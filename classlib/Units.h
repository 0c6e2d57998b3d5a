// Unit tables: the initialisation and finalisation of a package's units.
//
// A package module lists the units it uses and contains in a unit table,
// the class library's units first and its own last.  Loading the package
// runs InitializeUnits over that table, in table order; unloading runs
// FinalizeUnits, in the reverse order.  A unit that several packages list is
// initialised by the first of them and finalised by the last: each unit has
// a count of the tables that initialised it, and its routines run only when
// that count leaves or reaches zero.
//
//   const TPackageUnitEntry units[] = {{"Classes", nullptr, nullptr},
//                                      {"MyUnit", &InitMyUnit, &DoneMyUnit}};
//   TPackageInfoTable table{2, units};
//   InitializeUnits(table);   // Classes, then MyUnit
//   FinalizeUnits(table);     // MyUnit, then Classes
//
// A null routine is a unit without work of its own; it is counted alike.
// A trace hook, when set, is told of every unit that changes state, so that
// a host (or a test) can see the order in which units come and go.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "classlib/Export.h"

namespace classlib {

/// One unit of a package's unit table.
struct RX_EXPORT TPackageUnitEntry {
  const char* Name;          ///< the unit's name
  void (*Initialization)();  ///< run when the unit is first initialised; may be null
  void (*Finalization)();    ///< run when the unit is last finalised; may be null
};

/// A package's unit table, as its GetPackageInfoTable entry point returns it.
struct RX_EXPORT TPackageInfoTable {
  std::int32_t UnitCount;          ///< number of entries in Units
  const TPackageUnitEntry* Units;  ///< the entries, in initialisation order
};

/// The class library's own units in dependency order (none has work of its
/// own); a package that uses the class library lists them first.
RX_EXPORT std::span<const TPackageUnitEntry> ClassLibraryUnits();

/// Initialises the units of `table` in table order.  If a unit's
/// initialisation throws, the units this call initialised are finalised in
/// reverse order and the exception goes on unchanged.
RX_EXPORT void InitializeUnits(const TPackageInfoTable& table);
/// Finalises the units of `table` in reverse table order.  Every unit is
/// finalised even when one of them throws; the first exception then goes on.
RX_EXPORT void FinalizeUnits(const TPackageInfoTable& table);
/// How many loaded unit tables hold the unit `name` initialised (0: not
/// initialised).
RX_EXPORT std::int32_t UnitInitCount(std::string_view name);

/// What the trace hook is told: a unit was initialised or finalised.
enum class TUnitEvent { ueInitialized, ueFinalized };
/// The trace hook: called after a unit's state changed.
using TUnitTrace = std::function<void(std::string_view unit, TUnitEvent event)>;
/// Installs `trace` (may be empty) and returns the hook it replaces.
RX_EXPORT TUnitTrace SetUnitTrace(TUnitTrace trace);

}  // namespace classlib
