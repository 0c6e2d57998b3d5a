// VectorOps: the byte-vector operations the finders' loops are written in.
//
// ByteFinder.inc and PairFinder.inc are written against a struct `Ops`
// (the vector type, its width and a few operations on it); each is
// included once with vec_avx2::Ops (32 bytes, compiled for AVX2) and once
// with vec_sse2::Ops (16 bytes, always there on x86-64).  SSE2 has no
// byte shuffle, so kHasTable is false there and the nibble look-ups
// (Table, TableMask) are never called: a loop falls back for such a set.
//
// The nibble tables of a set: for a byte x below 0x80, bit (x >> 4) of
// lo[x & 15]; from 0x80, bit ((x >> 4) & 7) of hi[x & 15] (a shuffle index
// with its top bit set gives 0, so each byte reads one table only).
#pragma once

#include <cstdint>

#include "RegularExpression/engine/VectorTarget.h"

#ifdef RX_ENGINE_X86
namespace rx::engine {

RX_TARGET_BEGIN("avx2")
namespace vec_avx2 {
struct Ops {
  using V = __m256i;
  static constexpr int kWidth = 32;
  static constexpr bool kHasTable = true;
  static V Load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(at));
  }
  static V Splat(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static V Broadcast16(const std::uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  static V Or(V x, V y) { return _mm256_or_si256(x, y); }
  static V And(V x, V y) { return _mm256_and_si256(x, y); }
  static V Eq(V x, V y) { return _mm256_cmpeq_epi8(x, y); }
  static V Sub(V x, V y) { return _mm256_sub_epi8(x, y); }
  static V MinU8(V x, V y) { return _mm256_min_epu8(x, y); }
  static V Ones() { return _mm256_set1_epi8(-1); }
  static std::uint32_t Mask(V x) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(x)); }
  static bool Any(V x) { return _mm256_testz_si256(x, x) == 0; }
  // Each byte of x that is a member, by the nibble tables, as zero or not.
  static V Member(V lo, V hi, V x) {
    const V bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1,
                                    2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const V rows =
        _mm256_or_si256(_mm256_shuffle_epi8(lo, x),
                        _mm256_shuffle_epi8(hi, _mm256_xor_si256(x, _mm256_set1_epi8(-128))));
    const V column = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(7));
    return _mm256_and_si256(rows, _mm256_shuffle_epi8(bits, column));
  }
  // 0xFF in each member byte of x.
  static V Table(V lo, V hi, V x) {
    return _mm256_xor_si256(_mm256_cmpeq_epi8(Member(lo, hi, x), _mm256_setzero_si256()), Ones());
  }
  // A bit for each member byte of x.
  static std::uint32_t TableMask(V lo, V hi, V x) {
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(Member(lo, hi, x), _mm256_setzero_si256())));
  }
};
}  // namespace vec_avx2
RX_TARGET_END

namespace vec_sse2 {
struct Ops {
  using V = __m128i;
  static constexpr int kWidth = 16;
  static constexpr bool kHasTable = false;
  static V Load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const V*>(at)); }
  static V Splat(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static V Broadcast16(const std::uint8_t* t) {
    return _mm_load_si128(reinterpret_cast<const V*>(t));
  }
  static V Or(V x, V y) { return _mm_or_si128(x, y); }
  static V And(V x, V y) { return _mm_and_si128(x, y); }
  static V Eq(V x, V y) { return _mm_cmpeq_epi8(x, y); }
  static V Sub(V x, V y) { return _mm_sub_epi8(x, y); }
  static V MinU8(V x, V y) { return _mm_min_epu8(x, y); }
  static V Ones() { return _mm_set1_epi8(-1); }
  static std::uint32_t Mask(V x) { return static_cast<std::uint32_t>(_mm_movemask_epi8(x)); }
  static bool Any(V x) { return _mm_movemask_epi8(x) != 0; }
  static V Table(V, V, V) { return Ones(); }             // never called: kHasTable is false
  static std::uint32_t TableMask(V, V, V) { return 0; }  // the same
};
}  // namespace vec_sse2

}  // namespace rx::engine
#endif  // RX_ENGINE_X86
