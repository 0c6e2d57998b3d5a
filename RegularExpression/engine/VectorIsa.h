// VectorIsa: which vector instructions the literal finders use.
//
// The finders (PairFinder, TwoWay's skip) have one loop per instruction
// set: AVX2 (32 bytes a round, chosen at run time), SSE2 (16 bytes a
// round, always present on x86-64) and plain C++.  Best() asks
// the processor once; a finder can also be made for a lower level, which
// the tests use to run every loop on the same machine.
#pragma once

namespace rx::engine {

/// An instruction-set level for the vector loops, lowest first.
enum class VectorIsa : unsigned char {
  kScalar,  ///< plain loops only
  kSse2,    ///< 16-byte compares
  kAvx2,    ///< 32-byte compares and nibble lookups
  kBest,    ///< the highest level this processor runs
};

/// The highest level this processor runs (kScalar off x86-64).
inline VectorIsa BestVectorIsa() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const VectorIsa best =
      __builtin_cpu_supports("avx2") != 0 ? VectorIsa::kAvx2 : VectorIsa::kSse2;
  return best;
#else
  return VectorIsa::kScalar;
#endif
}

/// `wanted`, with kBest resolved and capped at what the processor runs.
inline VectorIsa ResolveVectorIsa(VectorIsa wanted) {
  const VectorIsa best = BestVectorIsa();
  return wanted == VectorIsa::kBest || wanted > best ? best : wanted;
}

}  // namespace rx::engine
