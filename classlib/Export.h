// RX_EXPORT: marks the library's public classes and functions.
//
// The library is built with hidden symbol visibility, so its shared object
// exports only what carries this mark: the class-library stand-in and the
// RegularExpression unit's public classes.  The search engine under them
// stays internal and can change without changing the shared object's ABI.
// RX_HIDDEN keeps a private member of an exported class internal when its
// signature names an engine type.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define RX_EXPORT __attribute__((visibility("default")))
#define RX_HIDDEN __attribute__((visibility("hidden")))
#else
#define RX_EXPORT
#define RX_HIDDEN
#endif
