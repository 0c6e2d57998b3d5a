// The object-inspector listing: a class's published properties with their
// types, a fresh instance's values and the declared defaults.
#pragma once

#include <ostream>

#include "classlib/TypeInfo.h"

namespace rxdesigner {

/// Writes one line per published property of `info` (base classes' first,
/// a persistent sub-object's properties as dotted sub-properties) with the
/// columns Property, Type, Value (of an instance made by the class's
/// factory), Default ("-": none declared) and Stored.
void WriteInspector(std::ostream& out, const classlib::TClassInfo& info);

}  // namespace rxdesigner
