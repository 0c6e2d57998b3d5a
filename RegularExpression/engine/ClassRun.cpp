// The bit-parallel search of a short literal of byte sets.  See the header
// for the method; the loop itself is ClassRun.inc, compiled once for AVX2
// and once in plain C++.
#include "RegularExpression/engine/ClassRun.h"

#include "RegularExpression/engine/BuildPath.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "RegularExpression/engine/Literals.h"

#include "RegularExpression/engine/VectorOps.h"

namespace rx::engine {

// What the loop of ClassRun.inc reads of a finder.
struct ClassRunScan {
  using Set = ClassRun::Set;
  using Position = ClassRun::Position;
  using Kind = ClassRun::Kind;
  static std::size_t Size(const ClassRun& f) { return f.size_; }
  static const std::vector<Set>& Sets(const ClassRun& f) { return f.sets_; }
  static const std::vector<Position>& Order(const ClassRun& f) { return f.order_; }
  static std::size_t EqCount(const ClassRun& f) { return f.eq_count_; }
  static std::size_t RangeCount(const ClassRun& f) { return f.range_count_; }
};

namespace {

// The built-in share of a set's members in ordinary text.
double Share(const TSetOfChar& set) {
  double share = 0;
  for (const std::uint8_t b : SetMembers(set)) share += ByteFrequency::Table(b);
  return share;
}

// The members of `set` form one run lo … hi.
bool IsRange(const TSetOfChar& set, std::uint8_t& lo, std::uint8_t& hi) {
  const SetMembers m(set);
  if (m.empty() || static_cast<std::size_t>(m.back() - m.front()) + 1 != m.size()) return false;
  lo = m.front();
  hi = m.back();
  return true;
}

// Vector operations one set's mask costs per 64 bytes.
std::size_t MaskCost(const TSetOfChar& set) {
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
  if (set.Count() == 1) return 4;
  if (IsRange(set, lo, hi)) return 8;
  return 22;
}

}  // namespace

#ifdef RX_ENGINE_X86
RX_TARGET_BEGIN("avx2,bmi2")
// AVX2 and BMI2 (shifts by a variable count in one step, for the windows).
namespace class_run_avx2 {

// 0xFF in each byte of x that is a member, by the nibble tables
// (VectorOps.h).
inline __m256i TableMember(__m256i lo, __m256i hi, __m256i x) {
  return vec_avx2::Ops::Table(lo, hi, x);
}

inline std::uint64_t Bits(__m256i a, __m256i b) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
         (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32);
}

// The sets come by kind (ClassRunScan::EqCount, RangeCount): one loop
// each, with no test of the kind per set.
inline void Masks(const ClassRun& f, const std::uint8_t* at, std::uint64_t* out) {
  const auto& sets = ClassRunScan::Sets(f);
  const std::size_t eq = ClassRunScan::EqCount(f);
  const std::size_t range = eq + ClassRunScan::RangeCount(f);
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  std::size_t s = 0;
  for (; s < eq; ++s) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(sets[s].low));
    out[s] = Bits(_mm256_cmpeq_epi8(a, v), _mm256_cmpeq_epi8(b, v));
  }
  for (; s < range; ++s) {
    // x − low, unsigned, is at most the span exactly for the members.
    const __m256i low = _mm256_set1_epi8(static_cast<char>(sets[s].low));
    const __m256i span = _mm256_set1_epi8(static_cast<char>(sets[s].span));
    const __m256i ta = _mm256_sub_epi8(a, low);
    const __m256i tb = _mm256_sub_epi8(b, low);
    out[s] = Bits(_mm256_cmpeq_epi8(_mm256_min_epu8(ta, span), ta),
                  _mm256_cmpeq_epi8(_mm256_min_epu8(tb, span), tb));
  }
  for (; s < sets.size(); ++s) {
    const __m256i lo = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(sets[s].rows_low)));
    const __m256i hi = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(sets[s].rows_high)));
    out[s] = Bits(TableMember(lo, hi, a), TableMember(lo, hi, b));
  }
}

#include "RegularExpression/engine/ClassRun.inc"

}  // namespace class_run_avx2
RX_TARGET_END
#endif  // RX_ENGINE_X86

namespace class_run_scalar {

inline void Masks(const ClassRun& f, const std::uint8_t* at, std::uint64_t* out) {
  const auto& sets = ClassRunScan::Sets(f);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= std::uint64_t{sets[s].members.Contains(at[i])} << i;
    out[s] = bits;
  }
}

#include "RegularExpression/engine/ClassRun.inc"

}  // namespace class_run_scalar

namespace {

// The vector loop needs BMI2 besides AVX2 (every processor with AVX2 so
// far has it, but it is asked for all the same).
bool HasBmi2() {
#ifdef RX_ENGINE_X86
  static const bool has = __builtin_cpu_supports("bmi2") != 0;
  return has;
#else
  return false;
#endif
}

}  // namespace

RX_BUILD_PATH bool ClassRun::Suits(const std::vector<TSetOfChar>& literal, VectorIsa isa) {
  if (ResolveVectorIsa(isa) < VectorIsa::kAvx2 || !HasBmi2()) return false;
  if (literal.size() < 2 || literal.size() > kMaxSize) return false;
  std::vector<TSetOfChar> distinct;
  std::size_t cost = 4 * literal.size();
  for (const TSetOfChar& set : literal) {
    if (set.IsEmpty()) return false;
    if (std::find(distinct.begin(), distinct.end(), set) != distinct.end()) continue;
    distinct.push_back(set);
    cost += MaskCost(set);
  }
  return distinct.size() <= kMaxSets && cost <= kMaxCost;
}

RX_BUILD_PATH ClassRun::ClassRun(const std::vector<TSetOfChar>& literal, VectorIsa isa)
    : size_(literal.size()), isa_(ResolveVectorIsa(isa)) {
  if (literal.empty() || literal.size() > kMaxSize)
    throw std::invalid_argument("ClassRun: the literal must have 1 to 64 sets");
  std::vector<double> shares;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const TSetOfChar& members = literal[i];
    if (members.IsEmpty()) throw std::invalid_argument("ClassRun: a set of the literal is empty");
    auto it = std::find_if(sets_.begin(), sets_.end(),
                           [&](const Set& s) { return s.members == members; });
    if (it == sets_.end()) {
      if (sets_.size() == kMaxSets)
        throw std::invalid_argument("ClassRun: the literal has more than 8 distinct sets");
      Set s;
      s.members = members;
      std::uint8_t lo = 0;
      std::uint8_t hi = 0;
      if (members.Count() == 1) {
        s.kind = Kind::kEq;
        s.low = SetMembers(members).front();
      } else if (IsRange(members, lo, hi)) {
        s.kind = Kind::kRange;
        s.low = lo;
        s.span = static_cast<std::uint8_t>(hi - lo);
      } else {
        s.kind = Kind::kTable;
        for (const std::uint8_t b : SetMembers(members)) {
          std::uint8_t* const rows = b < 0x80 ? s.rows_low : s.rows_high;
          rows[b & 15] = static_cast<std::uint8_t>(rows[b & 15] | (1U << ((b >> 4) & 7)));
        }
      }
      sets_.push_back(s);
      shares.push_back(Share(members));
      it = sets_.end() - 1;
    }
    order_.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(it - sets_.begin())});
  }
  // The sets by kind, so that the mask loop has one test per run of sets.
  std::vector<std::uint8_t> by_kind(sets_.size());
  for (std::size_t i = 0; i < by_kind.size(); ++i) by_kind[i] = static_cast<std::uint8_t>(i);
  std::stable_sort(by_kind.begin(), by_kind.end(),
                   [&](std::uint8_t a, std::uint8_t b) { return sets_[a].kind < sets_[b].kind; });
  std::vector<Set> sorted;
  std::vector<double> sorted_shares;
  std::vector<std::uint8_t> new_index(sets_.size());
  for (std::size_t i = 0; i < by_kind.size(); ++i) {
    sorted.push_back(sets_[by_kind[i]]);
    sorted_shares.push_back(shares[by_kind[i]]);
    new_index[by_kind[i]] = static_cast<std::uint8_t>(i);
  }
  sets_ = std::move(sorted);
  shares = std::move(sorted_shares);
  for (Position& at : order_) at.set = new_index[at.set];
  for (const Set& set : sets_) {
    eq_count_ += set.kind == Kind::kEq ? 1 : 0;
    range_count_ += set.kind == Kind::kRange ? 1 : 0;
  }
  // The rarest sets first: the and of their positions empties soonest.
  std::stable_sort(order_.begin(), order_.end(), [&](const Position& a, const Position& b) {
    return shares[a.set] < shares[b.set];
  });
  if (isa_ == VectorIsa::kAvx2 && !HasBmi2()) isa_ = VectorIsa::kSse2;
#ifndef RX_ENGINE_X86
  isa_ = VectorIsa::kScalar;
#endif
}

RX_BUILD_PATH double ClassRun::PairRate(const ByteFrequency& freq) const {
  double first = 1;
  double second = 1;
  for (const Position& at : order_) {
    const double share = freq.Of(sets_[at.set].members);
    if (share < first) {
      second = first;
      first = share;
    } else if (share < second) {
      second = share;
    }
  }
  return first * second;
}

const std::uint8_t* ClassRun::Find(const std::uint8_t* p, const std::uint8_t* end) const {
#ifdef RX_ENGINE_X86
  if (isa_ == VectorIsa::kAvx2) return class_run_avx2::Find(*this, p, end);
#endif
  return class_run_scalar::Find(*this, p, end);
}

}  // namespace rx::engine
