// The pair search loops.  PairScan holds one loop per vector level,
// templated on how each of the two sets is tested, so that the inner loop
// has no branch but the one on survivors; Select picks the instance when
// the finder is made.  See the header for the method.
#include "RegularExpression/engine/PairFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RX_LITERALS_X86 1
#include <immintrin.h>
#endif

namespace rx::engine {

struct PairScan {
  using Mode = PairFinder::Mode;
  using Probe = PairFinder::Probe;

  // Checks at a survivor `c` what the vector test left out: a set tested
  // only here (kNone), then the literal when asked.
  template <Mode kA, Mode kB>
  static bool Survives(const PairFinder& f, const std::uint8_t* c, bool verify) {
    if (kA == Mode::kNone && !f.probe_[0].set.Contains(c[f.probe_[0].offset])) return false;
    if (kB == Mode::kNone && !f.probe_[1].set.Contains(c[f.probe_[1].offset])) return false;
    return !verify || f.Matches(c);
  }

  // Start positions q ≤ last, one by one.
  static const std::uint8_t* Tail(const PairFinder& f, const std::uint8_t* q,
                                  const std::uint8_t* last, const std::uint8_t* end, bool verify) {
    const Probe& a = f.probe_[0];
    const Probe& b = f.probe_[1];
    for (; q <= last; ++q)
      if (a.set.Contains(q[a.offset]) && b.set.Contains(q[b.offset]) && (!verify || f.Matches(q)))
        return q;
    return end;
  }

  static const std::uint8_t* Scalar(const PairFinder& f, const std::uint8_t* p,
                                    const std::uint8_t* end, bool verify) {
    if (static_cast<std::size_t>(end - p) < f.Size()) return end;
    return Tail(f, p, end - f.Size(), end, verify);
  }

#ifdef RX_LITERALS_X86
  struct V256 {
    __m256i o, a, b, c, lo, hi;
  };

  template <Mode kM>
  __attribute__((target("avx2"))) static V256 Load256(const Probe& pr) {
    V256 v{};
    v.o = _mm256_set1_epi8(static_cast<char>(pr.or_bits));
    v.a = _mm256_set1_epi8(static_cast<char>(pr.bytes[0]));
    v.b = _mm256_set1_epi8(static_cast<char>(pr.bytes[1]));
    v.c = _mm256_set1_epi8(static_cast<char>(pr.bytes[2]));
    v.lo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pr.low)));
    v.hi = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pr.high)));
    return v;
  }

  // 0xFF in each byte of `x` that is a member.
  template <Mode kM>
  __attribute__((target("avx2"))) static __m256i Test256(const V256& v, __m256i x) {
    if constexpr (kM == Mode::kNone) {
      return _mm256_set1_epi8(-1);
    } else if constexpr (kM == Mode::kEq) {
      return _mm256_cmpeq_epi8(_mm256_or_si256(x, v.o), v.a);
    } else if constexpr (kM == Mode::kEq3) {
      return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, v.a), _mm256_cmpeq_epi8(x, v.b)),
                             _mm256_cmpeq_epi8(x, v.c));
    } else {
      const __m256i bits =
          _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                           16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
      const __m256i rows =
          _mm256_or_si256(_mm256_shuffle_epi8(v.lo, x),
                          _mm256_shuffle_epi8(v.hi, _mm256_xor_si256(x, _mm256_set1_epi8(-128))));
      const __m256i column = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(7));
      const __m256i member = _mm256_and_si256(rows, _mm256_shuffle_epi8(bits, column));
      return _mm256_xor_si256(_mm256_cmpeq_epi8(member, _mm256_setzero_si256()),
                              _mm256_set1_epi8(-1));
    }
  }

  __attribute__((target("avx2"))) static __m256i load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }

  template <Mode kA, Mode kB>
  __attribute__((target("avx2"))) static const std::uint8_t* Avx2(const PairFinder& f,
                                                                  const std::uint8_t* p,
                                                                  const std::uint8_t* end,
                                                                  bool verify) {
    if (static_cast<std::size_t>(end - p) < f.Size()) return end;
    const std::uint8_t* last = end - f.Size();  // the last start that fits
    const V256 va = Load256<kA>(f.probe_[0]);
    const V256 vb = Load256<kB>(f.probe_[1]);
    const std::size_t oa = f.probe_[0].offset;
    const std::size_t ob = f.probe_[1].offset;
    const std::uint8_t* q = p;
    // 128 starts a round with one test for all, as long as nothing is found.
    while (last - q >= 127) {
      const __m256i m0 =
          _mm256_and_si256(Test256<kA>(va, load(q + oa)), Test256<kB>(vb, load(q + ob)));
      const __m256i m1 =
          _mm256_and_si256(Test256<kA>(va, load(q + oa + 32)), Test256<kB>(vb, load(q + ob + 32)));
      const __m256i m2 =
          _mm256_and_si256(Test256<kA>(va, load(q + oa + 64)), Test256<kB>(vb, load(q + ob + 64)));
      const __m256i m3 =
          _mm256_and_si256(Test256<kA>(va, load(q + oa + 96)), Test256<kB>(vb, load(q + ob + 96)));
      const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
      if (_mm256_testz_si256(any, any) == 0) break;  // the rounds below find the place
      q += 128;
    }
    while (last - q >= 63) {
      const __m256i m0 =
          _mm256_and_si256(Test256<kA>(va, load(q + oa)), Test256<kB>(vb, load(q + ob)));
      const __m256i m1 =
          _mm256_and_si256(Test256<kA>(va, load(q + oa + 32)), Test256<kB>(vb, load(q + ob + 32)));
      std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(m0)) |
                           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m1))}
                               << 32;
      while (mask != 0) {
        const std::uint8_t* c = q + __builtin_ctzll(mask);
        if (Survives<kA, kB>(f, c, verify)) return c;
        mask &= mask - 1;
      }
      q += 64;
    }
    while (last - q >= 31) {
      const __m256i m =
          _mm256_and_si256(Test256<kA>(va, load(q + oa)), Test256<kB>(vb, load(q + ob)));
      auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
      while (mask != 0) {
        const std::uint8_t* c = q + __builtin_ctz(mask);
        if (Survives<kA, kB>(f, c, verify)) return c;
        mask &= mask - 1;
      }
      q += 32;
    }
    return Tail(f, q, last, end, verify);
  }

  struct V128 {
    __m128i o, a, b, c;
  };

  template <Mode kM>
  static V128 Load128(const Probe& pr) {
    return V128{_mm_set1_epi8(static_cast<char>(pr.or_bits)),
                _mm_set1_epi8(static_cast<char>(pr.bytes[0])),
                _mm_set1_epi8(static_cast<char>(pr.bytes[1])),
                _mm_set1_epi8(static_cast<char>(pr.bytes[2]))};
  }

  // kTable never reaches here: with SSE2 it is checked on the survivors.
  template <Mode kM>
  static __m128i Test128(const V128& v, __m128i x) {
    if constexpr (kM == Mode::kEq) {
      return _mm_cmpeq_epi8(_mm_or_si128(x, v.o), v.a);
    } else if constexpr (kM == Mode::kEq3) {
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v.a), _mm_cmpeq_epi8(x, v.b)),
                          _mm_cmpeq_epi8(x, v.c));
    } else {
      return _mm_set1_epi8(-1);
    }
  }

  static __m128i load16(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }

  template <Mode kA, Mode kB>
  static const std::uint8_t* Sse2(const PairFinder& f, const std::uint8_t* p,
                                  const std::uint8_t* end, bool verify) {
    if (static_cast<std::size_t>(end - p) < f.Size()) return end;
    const std::uint8_t* last = end - f.Size();
    const V128 va = Load128<kA>(f.probe_[0]);
    const V128 vb = Load128<kB>(f.probe_[1]);
    const std::size_t oa = f.probe_[0].offset;
    const std::size_t ob = f.probe_[1].offset;
    const std::uint8_t* q = p;
    while (last - q >= 31) {
      const __m128i m0 =
          _mm_and_si128(Test128<kA>(va, load16(q + oa)), Test128<kB>(vb, load16(q + ob)));
      const __m128i m1 =
          _mm_and_si128(Test128<kA>(va, load16(q + oa + 16)), Test128<kB>(vb, load16(q + ob + 16)));
      auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(m0)) |
                  static_cast<std::uint32_t>(_mm_movemask_epi8(m1)) << 16;
      while (mask != 0) {
        const std::uint8_t* c = q + __builtin_ctz(mask);
        if (Survives<kA, kB>(f, c, verify)) return c;
        mask &= mask - 1;
      }
      q += 32;
    }
    return Tail(f, q, last, end, verify);
  }

  template <Mode kA>
  static PairFinder::ScanFn PickSecond(VectorIsa isa, Mode b) {
    if (isa == VectorIsa::kAvx2) {
      switch (b) {
        case Mode::kEq:
          return &Avx2<kA, Mode::kEq>;
        case Mode::kEq3:
          return &Avx2<kA, Mode::kEq3>;
        default:
          return &Avx2<kA, Mode::kTable>;
      }
    }
    constexpr Mode kA2 = kA == Mode::kTable ? Mode::kNone : kA;  // not reached: Pick sees to it
    switch (b) {
      case Mode::kEq:
        return &Sse2<kA2, Mode::kEq>;
      case Mode::kEq3:
        return &Sse2<kA2, Mode::kEq3>;
      default:
        return &Sse2<kA2, Mode::kNone>;
    }
  }

  static PairFinder::ScanFn Pick(VectorIsa isa, Mode a, Mode b) {
    switch (a) {
      case Mode::kEq:
        return PickSecond<Mode::kEq>(isa, b);
      case Mode::kEq3:
        return PickSecond<Mode::kEq3>(isa, b);
      default:
        if (isa == VectorIsa::kAvx2) return PickSecond<Mode::kTable>(isa, b);
        if (b == Mode::kTable) return &Scalar;  // nothing for SSE2 to compare
        return PickSecond<Mode::kNone>(isa, b);
    }
  }
#endif  // RX_LITERALS_X86
};

PairFinder::PairFinder(std::vector<TSetOfChar> literal, std::size_t first, std::size_t second,
                       VectorIsa isa)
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

PairFinder::PairFinder(const std::vector<TSetOfChar>& literal, const ByteFrequency& freq,
                       VectorIsa isa)
    : PairFinder(literal, literal.empty() ? 0 : RarestPair(literal, freq).first,
                 literal.empty() ? 0 : RarestPair(literal, freq).second, isa) {}

PairFinder::Probe PairFinder::MakeProbe(const TSetOfChar& set, std::size_t offset) {
  Probe pr;
  pr.offset = offset;
  pr.set = set;
  const std::vector<std::uint8_t> members = set.Members();
  if (members.size() == 1) {
    pr.mode = Mode::kEq;
    pr.bytes[0] = members[0];
  } else if (members.size() == 2 &&
             std::has_single_bit(static_cast<unsigned>(members[0] ^ members[1]))) {
    pr.mode = Mode::kEq;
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
#ifdef RX_LITERALS_X86
  if (isa_ != VectorIsa::kScalar) return PairScan::Pick(isa_, probe_[0].mode, probe_[1].mode);
#endif
  return &PairScan::Scalar;
}

const std::uint8_t* PairFinder::Find(const std::uint8_t* p, const std::uint8_t* end) const {
  if (lone_ >= 0) return FindLone(p, end);
  return scan_(*this, p, end, true);
}

bool PairFinder::SearchRareByteAlone(const ByteFrequency& freq) {
  const std::vector<std::uint8_t> members = probe_[0].set.Members();
  if (members.size() == 1 && freq.Of(members[0]) < kLoneShare) lone_ = members[0];
  return lone_ >= 0;
}

const std::uint8_t* PairFinder::FindLone(const std::uint8_t* p, const std::uint8_t* end) const {
  const std::size_t m = Size();
  if (static_cast<std::size_t>(end - p) < m) return end;
  const std::size_t offset = probe_[0].offset;
  // A byte found below `stop` leaves room for the whole literal.
  const std::uint8_t* const stop = end - m + offset + 1;
  for (const std::uint8_t* h = p + offset; h < stop; ++h) {
    h = static_cast<const std::uint8_t*>(std::memchr(h, lone_, static_cast<std::size_t>(stop - h)));
    if (h == nullptr) return end;
    if (matcher_.Matches(h - offset)) return h - offset;
  }
  return end;
}

const std::uint8_t* PairFinder::Candidate(const std::uint8_t* p, const std::uint8_t* end) const {
  return scan_(*this, p, end, false);
}

}  // namespace rx::engine
