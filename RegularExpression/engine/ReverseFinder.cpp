// The backward literal search.  See ReverseFinder.h.
#include "RegularExpression/engine/ReverseFinder.h"

#include "RegularExpression/engine/BuildPath.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "RegularExpression/engine/Literals.h"

#include "RegularExpression/engine/VectorOps.h"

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
  // A range first: one byte («t») is a range of span 0, tested by three
  // operations where three compares would take six.
  if (static_cast<std::size_t>(m.back() - m.front()) + 1 == m.size()) {
    pr.mode = Mode::kRange;
    pr.low = m.front();
    pr.span = static_cast<std::uint8_t>(m.back() - m.front());
  } else if (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1]))) {
    pr.mode = Mode::kEq;
    pr.bits = static_cast<std::uint8_t>(m[0] ^ m[1]);
    pr.values[0] = pr.values[1] = pr.values[2] = m[1];  // the member with the bit set
  } else if (m.size() <= 3) {
    pr.mode = Mode::kEq;
    for (std::size_t i = 0; i < 3; ++i) pr.values[i] = m[std::min(i, m.size() - 1)];
  }
  return pr;
}

}  // namespace

struct ReverseScan {
  static const Probe& ProbeOf(const ReverseFinder& f, int i) { return f.probe_[i]; }
  static const LiteralMatcher& MatcherOf(const ReverseFinder& f) { return f.matcher_; }

  // Starts [low, top) from the highest down, one by one: the probed byte
  // tested against its set (a bit test), then the literal whole.
  static std::int64_t Between(const ReverseFinder& f, const std::uint8_t* data, std::size_t low,
                              std::size_t top) {
    const std::size_t offset = f.probe_[0].offset;
    const TSetOfChar& set = f.matcher_.Sets()[offset];
    const LiteralMatcher& matcher = f.matcher_;
    for (std::size_t q = top; q-- > low;)
      if (set.Contains(data[q + offset]) && matcher.Matches(data + q))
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
using Ops = vec_avx2::Ops;
#include "RegularExpression/engine/ReverseFinder.inc"
}  // namespace reverse_avx2
RX_TARGET_END

namespace reverse_sse2 {
using Ops = vec_sse2::Ops;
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
