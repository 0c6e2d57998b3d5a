// The backward literal search.  See ReverseFinder.h.
#include "RegularExpression/engine/ReverseFinder.h"

#include "RegularExpression/engine/BuildPath.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "RegularExpression/engine/Literals.h"

#include "RegularExpression/engine/VectorTarget.h"

namespace rx::engine {

namespace {

using Mode = ReverseFinder::Mode;
using Probe = ReverseFinder::Probe;

// The last starts of a text compared one by one before the vector loop.
constexpr std::size_t kFirstStarts = 16;

RX_BUILD_PATH Probe MakeProbe(const TSetOfChar& set, std::size_t offset) {
  Probe pr;
  pr.offset = offset;
  const SetMembers m(set);
  if (m.empty()) return pr;
  if (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1]))) {
    pr.mode = Mode::kEq;
    pr.bits = static_cast<std::uint8_t>(m[0] ^ m[1]);
    pr.values[0] = pr.values[1] = pr.values[2] = m[1];  // the member with the bit set
  } else if (m.size() <= 3) {
    pr.mode = Mode::kEq;
    for (std::size_t i = 0; i < 3; ++i) pr.values[i] = m[std::min(i, m.size() - 1)];
  } else if (static_cast<std::size_t>(m.back() - m.front()) + 1 == m.size()) {
    pr.mode = Mode::kRange;
    pr.low = m.front();
    pr.span = static_cast<std::uint8_t>(m.back() - m.front());
  }
  return pr;
}

}  // namespace

struct ReverseScan {
  static const Probe& ProbeOf(const ReverseFinder& f, int i) { return f.probe_[i]; }
  static const LiteralMatcher& MatcherOf(const ReverseFinder& f) { return f.matcher_; }

  static bool Fits(const Probe& pr, std::uint8_t x) {
    switch (pr.mode) {
      case Mode::kEq: {
        const auto y = static_cast<std::uint8_t>(x | pr.bits);
        return y == pr.values[0] || y == pr.values[1] || y == pr.values[2];
      }
      case Mode::kRange:
        return static_cast<std::uint8_t>(x - pr.low) <= pr.span;
      case Mode::kNone:
        break;
    }
    return true;
  }

  // Starts [low, top) from the highest down, one by one.
  static std::int64_t Between(const ReverseFinder& f, const std::uint8_t* data, std::size_t low,
                              std::size_t top) {
    const Probe& a = f.probe_[0];
    for (std::size_t q = top; q-- > low;)
      if (Fits(a, data[q + a.offset]) && f.matcher_.Matches(data + q))
        return static_cast<std::int64_t>(q);
    return -1;
  }
  static std::int64_t Scalar(const ReverseFinder& f, const std::uint8_t* data, std::size_t top) {
    return Between(f, data, 0, top);
  }

  static std::int64_t Nothing(const ReverseFinder&, const std::uint8_t*, std::size_t) { return -1; }

  static std::int64_t All(const ReverseFinder& f, const std::uint8_t* data, std::size_t size) {
    const std::size_t m = f.matcher_.Size();
    if (m == 0 || size < m) return -1;
    // The last few starts one by one first: a T on the last line is found
    // before any vector is set up.
    const std::size_t top = size - m + 1;
    const std::size_t low = top > kFirstStarts ? top - kFirstStarts : 0;
    if (const std::int64_t q = Between(f, data, low, top); q >= 0 || low == 0) return q;
    return f.scan_(f, data, low);
  }
};

#ifdef RX_ENGINE_X86

RX_TARGET_BEGIN("avx2")
namespace reverse_avx2 {
using V = __m256i;
constexpr std::size_t kWidth = 32;
V Load(const std::uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const V*>(at)); }
V And(V x, V y) { return _mm256_and_si256(x, y); }
std::uint32_t Mask(V x) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(x)); }
struct Test {
  explicit Test(const Probe& pr)
      : bits(_mm256_set1_epi8(static_cast<char>(pr.bits))),
        v0(_mm256_set1_epi8(static_cast<char>(pr.values[0]))),
        v1(_mm256_set1_epi8(static_cast<char>(pr.values[1]))),
        v2(_mm256_set1_epi8(static_cast<char>(pr.values[2]))),
        low(_mm256_set1_epi8(static_cast<char>(pr.low))),
        span(_mm256_set1_epi8(static_cast<char>(pr.span))) {}
  template <Mode kMode>
  V Of(V x) const {
    if constexpr (kMode == Mode::kEq) {
      const V y = _mm256_or_si256(x, bits);
      return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(y, v0), _mm256_cmpeq_epi8(y, v1)),
                             _mm256_cmpeq_epi8(y, v2));
    } else {
      const V d = _mm256_sub_epi8(x, low);
      return _mm256_cmpeq_epi8(_mm256_min_epu8(d, span), d);
    }
  }
  V bits, v0, v1, v2, low, span;
};
#include "RegularExpression/engine/ReverseFinder.inc"
}  // namespace reverse_avx2
RX_TARGET_END

namespace reverse_sse2 {
using V = __m128i;
constexpr std::size_t kWidth = 16;
V Load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const V*>(at)); }
V And(V x, V y) { return _mm_and_si128(x, y); }
std::uint32_t Mask(V x) { return static_cast<std::uint32_t>(_mm_movemask_epi8(x)); }
struct Test {
  explicit Test(const Probe& pr)
      : bits(_mm_set1_epi8(static_cast<char>(pr.bits))),
        v0(_mm_set1_epi8(static_cast<char>(pr.values[0]))),
        v1(_mm_set1_epi8(static_cast<char>(pr.values[1]))),
        v2(_mm_set1_epi8(static_cast<char>(pr.values[2]))),
        low(_mm_set1_epi8(static_cast<char>(pr.low))),
        span(_mm_set1_epi8(static_cast<char>(pr.span))) {}
  template <Mode kMode>
  V Of(V x) const {
    if constexpr (kMode == Mode::kEq) {
      const V y = _mm_or_si128(x, bits);
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(y, v0), _mm_cmpeq_epi8(y, v1)),
                          _mm_cmpeq_epi8(y, v2));
    } else {
      const V d = _mm_sub_epi8(x, low);
      return _mm_cmpeq_epi8(_mm_min_epu8(d, span), d);
    }
  }
  V bits, v0, v1, v2, low, span;
};
#include "RegularExpression/engine/ReverseFinder.inc"
}  // namespace reverse_sse2

#endif  // RX_ENGINE_X86

RX_BUILD_PATH ReverseFinder::ReverseFinder(std::vector<TSetOfChar> literal, VectorIsa isa) {
  const bool empty =
      literal.empty() ||
      std::any_of(literal.begin(), literal.end(), [](const TSetOfChar& s) { return s.IsEmpty(); });
  if (empty) {
    scan_ = &ReverseScan::Nothing;  // nothing can match
    matcher_ = LiteralMatcher(std::move(literal));
    return;
  }
  // The two rarest positions a vector can test; the rarest of all when
  // none can.
  const ByteFrequency& freq = BuiltInFrequency();
  const std::size_t none = literal.size();
  std::size_t best[2] = {none, none};
  double share[2] = {2, 2};
  std::size_t rarest = 0;
  double rarest_share = 2;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const double s = freq.Of(literal[i]);
    if (s < rarest_share) {
      rarest_share = s;
      rarest = i;
    }
    if (MakeProbe(literal[i], i).mode == Mode::kNone) continue;
    if (s < share[0]) {
      best[1] = best[0];
      share[1] = share[0];
      best[0] = i;
      share[0] = s;
    } else if (s < share[1]) {
      best[1] = i;
      share[1] = s;
    }
  }
  probe_[0] =
      MakeProbe(literal[best[0] != none ? best[0] : rarest], best[0] != none ? best[0] : rarest);
  probe_[1] = best[1] != none ? MakeProbe(literal[best[1]], best[1]) : probe_[0];
  matcher_ = LiteralMatcher(std::move(literal));
  scan_ = &ReverseScan::Scalar;
#ifdef RX_ENGINE_X86
  const VectorIsa level = ResolveVectorIsa(isa);
  if (probe_[0].mode != Mode::kNone && level != VectorIsa::kScalar)
    scan_ = level == VectorIsa::kAvx2 ? reverse_avx2::Pick(probe_[0].mode, probe_[1].mode)
                                      : reverse_sse2::Pick(probe_[0].mode, probe_[1].mode);
#else
  (void)isa;
#endif
}

std::int64_t ReverseFinder::Last(const std::uint8_t* data, std::size_t size) const {
  return ReverseScan::All(*this, data, size);
}

}  // namespace rx::engine
