// The entry points that the RegularExpression package module exports.
//
// The module is loaded at run time (classlib::TPackage::Load, or dlopen);
// these C functions are its whole interface, looked up by name:
//
//   GetPackageInfoTable   the unit table: the class library's units, then
//                         RegularExpressionPackage and RegularExpression;
//                         the package's own entries have no work
//   Initialize            initialises the table's units in table order
//   Finalize              finalises them in reverse order
//   GetPackageResources   the resource table (classlib/Resources.h) and its size
//   Register              RegisterComponents("Extras", {TRegularExpression})
//
// Besides, the module's header carries an ELF note (owner "rxpackage",
// type 1) with the package description, which a tool reads without loading
// the module (classlib::ReadPackageDescription, or `readelf -n`).
#pragma once

#include <cstddef>

#include "classlib/Units.h"

#define RX_PACKAGE_EXPORT __attribute__((visibility("default")))

extern "C" {
/// The package's unit table; valid while the module is loaded.
RX_PACKAGE_EXPORT const classlib::TPackageInfoTable* GetPackageInfoTable();
/// Initialises the package's units in table order.
RX_PACKAGE_EXPORT void Initialize();
/// Finalises the package's units in reverse table order.
RX_PACKAGE_EXPORT void Finalize();
/// The package's resource table; stores its size in `*size`.
RX_PACKAGE_EXPORT const unsigned char* GetPackageResources(std::size_t* size);
/// The design-time registration: puts TRegularExpression on the palette page "Extras".
RX_PACKAGE_EXPORT void Register();
}
