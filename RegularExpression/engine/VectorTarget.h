// VectorTarget: compiling a region of a file for one instruction set.
//
// The vector loops of the finders and scanners are written once (an .inc
// file) and included once per instruction set, each copy inside
//
//     RX_TARGET_BEGIN("avx2")
//     namespace some_avx2 { ... #include "Loop.inc" ... }
//     RX_TARGET_END
//
// so that every function of the region is compiled for that set while
// the rest of the library is not; which copy runs is chosen at run time
// (VectorIsa.h).  RX_ENGINE_X86 is defined where these regions and the
// intrinsics of <immintrin.h> exist: x86-64 under GCC or clang.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RX_ENGINE_X86 1
#include <immintrin.h>

#define RX_ENGINE_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define RX_TARGET_BEGIN(isa) \
  RX_ENGINE_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define RX_TARGET_END RX_ENGINE_PRAGMA(clang attribute pop)
#else
#define RX_TARGET_BEGIN(isa) RX_ENGINE_PRAGMA(GCC push_options) RX_ENGINE_PRAGMA(GCC target(isa))
#define RX_TARGET_END RX_ENGINE_PRAGMA(GCC pop_options)
#endif
#endif
