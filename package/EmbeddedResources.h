// The resource table compiled into the package module (generated at build
// time by rxpackage-resources; see classlib/Resources.h for its format).
#pragma once

#include <cstddef>

namespace rxpackage {

/// The encoded resource table.
extern const unsigned char kResourceTable[];
/// Its size in bytes.
extern const std::size_t kResourceTableSize;

}  // namespace rxpackage
