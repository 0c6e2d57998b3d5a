// The pair search loops.  PairFinder.inc holds the loop, templated on how
// each of the two sets is tested, so that the inner loop has no branch but
// the one on survivors; it is compiled here once per vector level (AVX2,
// SSE2), each copy with its own Ops, and Select picks the instance when
// the finder is made.  See the header for the method.
#include "RegularExpression/engine/PairFinder.h"

#include "RegularExpression/engine/BuildPath.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "RegularExpression/engine/VectorOps.h"

namespace rx::engine {

struct PairScan {
  using Mode = PairFinder::Mode;
  using Probe = PairFinder::Probe;
  using ScanFn = PairFinder::ScanFn;
  static const Probe& ProbeOf(const PairFinder& f, int i) { return f.probe_[i]; }

  // Checks at a survivor `c` what the vector test left out: a set tested
  // only here (kNone), then the literal when asked.
  // A start whose literal does not match is counted down from *misses
  // (when given); the one that takes it to 0 is returned as if it matched.
  template <Mode kA, Mode kB>
  static bool Survives(const PairFinder& f, const std::uint8_t* c, bool verify,
                       std::uint32_t* misses) {
    if (kA == Mode::kNone && !f.probe_[0].set.Contains(c[f.probe_[0].offset])) return false;
    if (kB == Mode::kNone && !f.probe_[1].set.Contains(c[f.probe_[1].offset])) return false;
    return !verify || f.Matches(c) || Missed(misses);
  }
  static bool Missed(std::uint32_t* misses) { return misses != nullptr && --*misses == 0; }

  // Start positions q ≤ last, one by one.
  static const std::uint8_t* Tail(const PairFinder& f, const std::uint8_t* q,
                                  const std::uint8_t* last, const std::uint8_t* end, bool verify,
                                  std::uint32_t* misses) {
    const PairFinder::Probe& a = f.probe_[0];
    const PairFinder::Probe& b = f.probe_[1];
    for (; q <= last; ++q)
      if (a.set.Contains(q[a.offset]) && b.set.Contains(q[b.offset]) && ExtrasFit(f, q) &&
          (!verify || f.Matches(q) || Missed(misses)))
        return q;
    return end;
  }

  static const std::uint8_t* Scalar(const PairFinder& f, const std::uint8_t* p,
                                    const std::uint8_t* end, bool verify, std::uint32_t* misses) {
    if (static_cast<std::size_t>(end - p) < f.Size()) return end;
    return Tail(f, p, end - f.Size(), end, verify, misses);
  }

  static const PairFinder::ExtraProbe& ExtraOf(const PairFinder& f, int i) { return f.extra_[i]; }
  static bool ExtrasFit(const PairFinder& f, const std::uint8_t* q) {
    for (int i = 0; i < f.extra_count_; ++i) {
      const PairFinder::ExtraProbe& x = f.extra_[i];
      if ((q[x.offset] | x.or_bits) != x.value) return false;
    }
    return true;
  }

  static PairFinder::ScanFn Pick(VectorIsa isa, Mode a, Mode b, bool rare_first, int extra);
};

#ifdef RX_ENGINE_X86

// The AVX2 copy: every function of this region is compiled for AVX2.
RX_TARGET_BEGIN("avx2")
namespace pair_avx2 {
using Ops = vec_avx2::Ops;
#include "RegularExpression/engine/PairFinder.inc"
}  // namespace pair_avx2
RX_TARGET_END

// The SSE2 copy (always there on x86-64): no byte shuffle, so a set of
// more than three bytes is checked on the survivors.
namespace pair_sse2 {
using Ops = vec_sse2::Ops;
#include "RegularExpression/engine/PairFinder.inc"
}  // namespace pair_sse2

PairFinder::ScanFn PairScan::Pick(VectorIsa isa, Mode a, Mode b, bool rare_first, int extra) {
  const PairFinder::ScanFn fn = isa == VectorIsa::kAvx2 ? pair_avx2::Pick(a, b, rare_first, extra)
                                                        : pair_sse2::Pick(a, b, rare_first, extra);
  return fn != nullptr ? fn : &Scalar;
}

#endif  // RX_ENGINE_X86

RX_BUILD_PATH PairFinder::PairFinder(std::vector<TSetOfChar> literal, std::size_t first,
                                     std::size_t second, VectorIsa isa)
    : isa_(ResolveVectorIsa(isa)) {
  if (literal.empty()) throw std::invalid_argument("PairFinder: the literal is empty");
  for (const TSetOfChar& s : literal)
    if (s.IsEmpty()) throw std::invalid_argument("PairFinder: a set of the literal is empty");
  if (first >= literal.size() || second >= literal.size())
    throw std::invalid_argument("PairFinder: an offset lies outside the literal");
  probe_[0] = MakeProbe(literal[first], first);
  probe_[1] = MakeProbe(literal[second], second);
  matcher_ = LiteralMatcher(std::move(literal));
  scan_ = Select();
}

RX_BUILD_PATH PairFinder::PairFinder(const std::vector<TSetOfChar>& literal,
                                     const ByteFrequency& freq, VectorIsa isa)
    : PairFinder(literal, literal.empty() ? 0 : RarestPair(literal, freq).first,
                 literal.empty() ? 0 : RarestPair(literal, freq).second, isa) {}

RX_BUILD_PATH PairFinder::Probe PairFinder::MakeProbe(const TSetOfChar& set, std::size_t offset) {
  Probe pr;
  pr.offset = offset;
  pr.set = set;
  const SetMembers members(set);
  if (members.size() == 1) {
    pr.mode = Mode::kEq;
    pr.bytes[0] = members[0];
  } else if (members.size() == 2 &&
             std::has_single_bit(static_cast<unsigned>(members[0] ^ members[1]))) {
    pr.mode = Mode::kFold;
    pr.or_bits = static_cast<std::uint8_t>(members[0] ^ members[1]);
    pr.bytes[0] = members[1];  // the one with the bit set
  } else if (members.size() <= 3) {
    pr.mode = Mode::kEq3;
    for (std::size_t i = 0; i < 3; ++i) pr.bytes[i] = members[std::min(i, members.size() - 1)];
  } else {
    pr.mode = Mode::kTable;
  }
  for (std::uint8_t m : members) {
    if (m < 0x80)
      pr.low[m & 15] = static_cast<std::uint8_t>(pr.low[m & 15] | (1U << (m >> 4)));
    else
      pr.high[m & 15] = static_cast<std::uint8_t>(pr.high[m & 15] | (1U << ((m >> 4) & 7)));
  }
  return pr;
}

PairFinder::ScanFn PairFinder::Select() const {
#ifdef RX_ENGINE_X86
  if (isa_ != VectorIsa::kScalar)
    return PairScan::Pick(isa_, probe_[0].mode, probe_[1].mode, rare_first_,
                          rare_first_ ? 0 : extra_count_);
#endif
  return &PairScan::Scalar;
}

const std::uint8_t* PairFinder::Find(const std::uint8_t* p, const std::uint8_t* end) const {
  return scan_(*this, p, end, true, nullptr);
}

const std::uint8_t* PairFinder::FindCounting(const std::uint8_t* p, const std::uint8_t* end,
                                             std::uint32_t& misses) const {
  if (misses == 0) misses = 1;
  return scan_(*this, p, end, true, &misses);
}

const std::uint8_t* PairFinder::Candidate(const std::uint8_t* p, const std::uint8_t* end) const {
  return scan_(*this, p, end, false, nullptr);
}

RX_BUILD_PATH int PairFinder::Widen(const ByteFrequency& freq) {
  if (extra_count_ > 0) return 0;
  if (freq.Of(probe_[0].set) * freq.Of(probe_[1].set) <= kWidenRate) return 0;
  const std::vector<TSetOfChar>& sets = matcher_.Sets();
  // The rarest testable offsets besides the two, rarest first.
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i == probe_[0].offset || i == probe_[1].offset) continue;
    const SetMembers m(sets[i]);
    const bool one_bit =
        m.size() == 1 || (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1])));
    if (one_bit) order.emplace_back(freq.Of(sets[i]), i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [share, i] : order) {
    if (extra_count_ == kMaxExtra) break;
    const SetMembers m(sets[i]);
    ExtraProbe& x = extra_[extra_count_++];
    x.offset = i;
    x.or_bits = m.size() == 2 ? static_cast<std::uint8_t>(m[0] ^ m[1]) : 0;
    x.value = m.back();  // with the bit set, for a pair
  }
  scan_ = Select();
  return extra_count_;
}

double PairFinder::ExpectedRate(const std::vector<TSetOfChar>& sets, const ByteFrequency& freq) {
  const LiteralPair pair = RarestPair(sets, freq);
  double rate = pair.rate;
  if (sets.empty() || freq.Of(sets[pair.first]) * freq.Of(sets[pair.second]) <= kWidenRate)
    return rate;
  // Widen's choice: the rarest offsets of one byte or a letter in both
  // cases besides the two.
  std::array<double, kMaxExtra> extra{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i == pair.first || i == pair.second) continue;
    const SetMembers m(sets[i]);
    const bool one_bit =
        m.size() == 1 || (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1])));
    if (!one_bit) continue;
    double share = freq.Of(sets[i]);
    for (std::size_t k = 0; k < count; ++k)
      if (share < extra[k]) std::swap(share, extra[k]);
    if (count < extra.size()) extra[count++] = share;
  }
  for (std::size_t k = 0; k < count; ++k) rate *= std::min(1.0, extra[k] * kAdjacentFactor);
  return rate;
}

void PairFinder::SetExtras(const std::vector<std::size_t>& offsets) {
  if (offsets.size() > static_cast<std::size_t>(kMaxExtra))
    throw std::invalid_argument("PairFinder: too many extra offsets");
  const std::vector<TSetOfChar>& sets = matcher_.Sets();
  ExtraProbe made[kMaxExtra];
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const std::size_t i = offsets[k];
    if (i >= sets.size() || i == probe_[0].offset || i == probe_[1].offset)
      throw std::invalid_argument("PairFinder: an extra offset is outside or searched already");
    const std::vector<std::uint8_t> m = sets[i].Members();
    const bool one_bit =
        m.size() == 1 || (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1])));
    if (!one_bit) throw std::invalid_argument("PairFinder: an extra set is not one byte or a pair");
    made[k].offset = i;
    made[k].or_bits = m.size() == 2 ? static_cast<std::uint8_t>(m[0] ^ m[1]) : 0;
    made[k].value = m.back();
  }
  extra_count_ = static_cast<int>(offsets.size());
  for (int k = 0; k < extra_count_; ++k) extra_[k] = made[k];
  scan_ = Select();
}

RX_BUILD_PATH bool PairFinder::SearchRareSetAlone(const ByteFrequency& freq) {
  if (probe_[0].mode == Mode::kTable) return rare_first_;
  // Rare by the estimate, or by the bytes counted: none or almost none of
  // the set among those seen (a «b» in a text of «a»), however common the
  // built-in table takes it to be.
  const double share = freq.Of(probe_[0].set);
  std::uint64_t seen = 0;
  for (std::uint8_t m : SetMembers(probe_[0].set)) seen += freq.Seen(m);
  const std::uint64_t observed = freq.Observed();
  const bool rare = share < kLoneShare ||
                    (observed >= kLoneSample &&
                     static_cast<double>(seen) < kLoneShare * static_cast<double>(observed));
  if (rare) {
    rare_first_ = true;
    scan_ = Select();
  }
  return rare_first_;
}

}  // namespace rx::engine
