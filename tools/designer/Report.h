// The sections of rxdesigner's report on an installed package.
//
// Every section starts with a line "[name]" and holds lines of columns
// separated by two or more spaces, so that a person can read it and a
// script can split it (awk -F '  +').
#pragma once

#include <ostream>
#include <string_view>

#include "classlib/Graphics.h"
#include "classlib/Packages.h"

namespace rxdesigner {

/// [package]: file, description, flags, required packages, contained units, unit table.
void WritePackage(std::ostream& out, const classlib::TPackage& package);
/// [palette]: one line per component the package put on the palette: page,
/// class, palette bitmap (name and size, or "none").
void WritePalette(std::ostream& out, const classlib::TPackage& package);
/// [version]: the fixed versions, each string table's strings, the translations.
void WriteVersion(std::ostream& out, const classlib::TPackage& package);
/// [resources]: one line per resource: type, name, size in bytes; then
/// [options]: the PACKAGEOPTIONS lines, key and value.
void WriteResources(std::ostream& out, const classlib::TPackage& package);
/// The palette bitmap of class `class_name` in `package`; EPackageError when
/// the package has none.
classlib::TBitmap PaletteBitmap(const classlib::TPackage& package, std::string_view class_name);

}  // namespace rxdesigner
