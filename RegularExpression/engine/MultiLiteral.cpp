// The nibble-mask filter for several literals.  See the header for the
// method.
#include "RegularExpression/engine/MultiLiteral.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RX_LITERALS_X86 1
#include <immintrin.h>
#endif

namespace rx::engine {

// Validates every literal before any table is filled. The probe depth comes from the shortest
// literal, so probing a start where that one fits never reads beyond it.
MultiLiteral::MultiLiteral(std::vector<std::vector<TSetOfChar>> literals, VectorIsa isa)
    : isa_(ResolveVectorIsa(isa)) {
  if (literals.empty()) throw std::invalid_argument("MultiLiteral: no literal");
  shortest_ = literals[0].size();
  for (const auto& lit : literals) {
    if (lit.empty()) throw std::invalid_argument("MultiLiteral: a literal is empty");
    for (const TSetOfChar& s : lit)
      if (s.IsEmpty()) throw std::invalid_argument("MultiLiteral: a set of a literal is empty");
    shortest_ = std::min(shortest_, lit.size());
  }
  probe_ = std::min(shortest_, kMaxProbe);
  for (std::size_t i = 0; i < literals.size(); ++i) {
    // Literal i takes bit i mod 8, so literals 0 and 8 share bit 0; Check must use the same
    // mapping.
    const auto bucket = static_cast<std::uint8_t>(1U << (i % 8));
    for (std::size_t k = 0; k < probe_; ++k) {
      for (std::uint8_t b : literals[i][k].Members()) {
        // Splitting nibbles can admit extra bytes: a set {0x41, 0x62} fills low 1 and 2 and high 4
        // and 6, so 0x42 passes too. exact_ has no such mixing.
        low_[k][b & 15] |= bucket;
        high_[k][b >> 4] |= bucket;
        exact_[k][b] |= bucket;
      }
    }
  }
  matchers_.reserve(literals.size());
  // Moves the sets out, so this must follow the table loop; keeping the order makes a matcher's
  // index the literal's index.
  for (auto& lit : literals) matchers_.emplace_back(std::move(lit));
}

std::size_t MultiLiteral::Check(const std::uint8_t* q, const std::uint8_t* end,
                                unsigned buckets) const {
  const auto room = static_cast<std::size_t>(end - q);
  for (std::size_t i = 0; i < matchers_.size(); ++i) {
    if ((buckets >> (i % 8) & 1U) == 0) continue;
    // The filter only ensures room for the shortest literal, so each longer one is measured before
    // Matches, which is not told where the text ends.
    if (matchers_[i].Size() <= room && matchers_[i].Matches(q)) return i;
  }
  return matchers_.size();
}

MultiLiteral::Hit MultiLiteral::Scalar(const std::uint8_t* q, const std::uint8_t* end) const {
  if (static_cast<std::size_t>(end - q) < shortest_) return Hit{end, 0};
  const std::uint8_t* last = end - shortest_;
  for (; q <= last; ++q) {
    unsigned buckets = exact_[0][q[0]];
    for (std::size_t k = 1; k < probe_ && buckets != 0; ++k) buckets &= exact_[k][q[k]];
    if (buckets == 0) continue;
    const std::size_t i = Check(q, end, buckets);
    if (i < matchers_.size()) return Hit{q, i};
  }
  return Hit{end, 0};
}

#ifdef RX_LITERALS_X86

namespace {

// The buckets of the 32 bytes at `at` for one position's tables.
__attribute__((target("avx2"))) inline __m256i Buckets(const std::uint8_t* at, __m256i low,
                                                       __m256i high, __m256i nibble) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble));
  // The shift works on 16-bit lanes and drags in bits of the neighbouring byte; the mask removes
  // them.
  const __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
  return _mm256_and_si256(lo, hi);
}

// The shuffle looks up within each 128-bit half, so both halves need the table. The aligned load
// relies on the alignas(16) of the members.
__attribute__((target("avx2"))) inline __m256i Table(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

}  // namespace

__attribute__((target("avx2"))) MultiLiteral::Hit MultiLiteral::Avx2(
    const std::uint8_t* p, const std::uint8_t* end) const {
  if (static_cast<std::size_t>(end - p) < shortest_) return Hit{end, 0};
  const std::uint8_t* last = end - shortest_;  // the last start where a literal can fit
  const __m256i nibble = _mm256_set1_epi8(15);
  const __m256i zero = _mm256_setzero_si256();
  __m256i low[kMaxProbe];
  __m256i high[kMaxProbe];
  for (std::size_t k = 0; k < kMaxProbe; ++k) {
    // Positions past probe_ pass every bucket.
    low[k] = k < probe_ ? Table(low_[k]) : _mm256_set1_epi8(-1);
    high[k] = k < probe_ ? Table(high_[k]) : _mm256_set1_epi8(-1);
  }
  // With one-byte literals, q + 31 may be the last text byte, so a load at q + 1 would cross the
  // end.
  const std::size_t second = probe_ > 1 ? 1 : 0;  // loads past probe_ repeat position 0
  const std::size_t third = probe_ > 2 ? 2 : 0;
  const std::uint8_t* q = p;
  alignas(32) std::uint8_t found[32];
  // Needs all 32 starts q to q + 31 to be at most `last`.
  while (last - q >= 31) {
    const __m256i b =
        _mm256_and_si256(_mm256_and_si256(Buckets(q, low[0], high[0], nibble),
                                          Buckets(q + second, low[1], high[1], nibble)),
                         Buckets(q + third, low[2], high[2], nibble));
    // A set bit j means that start q + j kept at least one bucket.
    auto mask = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
    if (mask != 0) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(found), b);
      while (mask != 0) {
        // Lowest bit first, so the first confirmed hit is the leftmost.
        const int j = __builtin_ctz(mask);
        const std::size_t i = Check(q + j, end, found[j]);
        if (i < matchers_.size()) return Hit{q + j, i};
        mask &= mask - 1;
      }
    }
    q += 32;
  }
  // Handles the fewer than 32 starts left; if none remain, q is last + 1 and Scalar's length test
  // returns no hit.
  return Scalar(q, end);
}

#else

MultiLiteral::Hit MultiLiteral::Avx2(const std::uint8_t* p, const std::uint8_t* end) const {
  return Scalar(p, end);
}

#endif  // RX_LITERALS_X86

// Any level other than AVX2 takes the scalar path.
MultiLiteral::Hit MultiLiteral::Find(const std::uint8_t* p, const std::uint8_t* end) const {
  return isa_ == VectorIsa::kAvx2 ? Avx2(p, end) : Scalar(p, end);
}

}  // namespace rx::engine
