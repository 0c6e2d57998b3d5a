// The byte-shuffle scan of a small first-end automaton: building the rows
// from the lazy automaton, and the loops of one shuffle a byte (SSSE3) and
// of two and a blend (SSE4.1, and its VEX form).  See ShuffleScan.h.
#include "RegularExpression/engine/ShuffleScan.h"

#include <algorithm>
#include <vector>

#include "RegularExpression/engine/Dfa.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RX_ENGINE_X86 1
#include <immintrin.h>
#endif

namespace rx::engine {

namespace {

bool Special(const Dfa& dfa, std::int32_t id) {
  return (dfa.Flags(id) & (Dfa::kAccept | Dfa::kDead | Dfa::kAccel)) != 0;
}

#ifdef RX_ENGINE_X86

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3") != 0;
  return have;
}

bool HaveSse41() {
  static const bool have = __builtin_cpu_supports("sse4.1") != 0;
  return have;
}

// The rows of byte b: two vectors from rows + 2 b.
constexpr std::size_t kRowVectors = ShuffleTable::kStates / 16;

// Sixteen bytes from state number `q` (in every lane) with one shuffle a
// byte (numbers below 16); the highest number reached on the way, the
// start left out, goes to `high`.
__attribute__((target("ssse3"))) inline __m128i BlockOne(const __m128i* rows, const std::uint8_t* p,
                                                         __m128i q, __m128i& high) {
  __m128i h = _mm_setzero_si128();
  for (int i = 0; i < 16; ++i) {
    q = _mm_shuffle_epi8(_mm_load_si128(rows + kRowVectors * p[i]), q);
    h = _mm_max_epu8(h, q);
  }
  high = h;
  return q;
}

// The same with two shuffles and a blend a byte (numbers below 32): both
// rows are shuffled by the low four bits of the number, and a compare with
// 15, run beside the shuffles, picks the second.  (A compare rather than a
// shift of bit 4 up to bit 7: it leaves the shuffle units to the shuffles,
// about a tenth faster a byte.)
__attribute__((target("sse4.1"), always_inline)) inline __m128i BlockTwo(const __m128i* rows,
                                                                         const std::uint8_t* p,
                                                                         __m128i q, __m128i& high) {
  const __m128i fifteen = _mm_set1_epi8(15);
  __m128i h = _mm_setzero_si128();
  for (int i = 0; i < 16; ++i) {
    const __m128i* const row = rows + kRowVectors * p[i];
    const __m128i low = _mm_shuffle_epi8(_mm_load_si128(row), q);
    const __m128i upper = _mm_shuffle_epi8(_mm_load_si128(row + 1), q);
    q = _mm_blendv_epi8(low, upper, _mm_cmpgt_epi8(q, fifteen));
    h = _mm_max_epu8(h, q);
  }
  high = h;
  return q;
}

// Blocks from state number `number` while none reaches a number from
// `special` on; the start of a block may be special (just after an
// accelerated jump).  `quiet`: the last block end in state `initial`.
// Two shuffles a byte; the callers below give the encoding.
__attribute__((target("sse4.1"), always_inline)) inline const std::uint8_t* RunTwo(
    const std::uint8_t* rows, std::uint8_t special, std::uint8_t initial, std::uint8_t& number,
    const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t*& quiet) {
  const auto* const r = reinterpret_cast<const __m128i*>(rows);
  __m128i q = _mm_set1_epi8(static_cast<char>(number));
  // A local, chosen without a branch: whether a block ends in the initial
  // state is as good as random on a dense text.
  const std::uint8_t* last_quiet = quiet;
  while (end - p >= 16) {
    __m128i high;
    const __m128i next = BlockTwo(r, p, q, high);
    if (static_cast<std::uint8_t>(_mm_cvtsi128_si32(high)) >= special) break;
    q = next;
    p += 16;
    const bool in_initial = static_cast<std::uint8_t>(_mm_cvtsi128_si32(q)) == initial;
    last_quiet = in_initial ? p : last_quiet;
  }
  quiet = last_quiet;
  number = static_cast<std::uint8_t>(_mm_cvtsi128_si32(q));
  return p;
}

// One shuffle a byte needs SSSE3 alone, so its loop is written out here
// rather than taken from RunTwo.
__attribute__((target("ssse3"))) const std::uint8_t* RunOne(
    const std::uint8_t* rows, std::uint8_t special, std::uint8_t initial, std::uint8_t& number,
    const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t*& quiet) {
  const auto* const r = reinterpret_cast<const __m128i*>(rows);
  __m128i q = _mm_set1_epi8(static_cast<char>(number));
  const std::uint8_t* last_quiet = quiet;
  while (end - p >= 16) {
    __m128i high;
    const __m128i next = BlockOne(r, p, q, high);
    if (static_cast<std::uint8_t>(_mm_cvtsi128_si32(high)) >= special) break;
    q = next;
    p += 16;
    const bool in_initial = static_cast<std::uint8_t>(_mm_cvtsi128_si32(q)) == initial;
    last_quiet = in_initial ? p : last_quiet;
  }
  quiet = last_quiet;
  number = static_cast<std::uint8_t>(_mm_cvtsi128_si32(q));
  return p;
}

__attribute__((target("sse4.1"))) const std::uint8_t* RunTwoSse41(
    const std::uint8_t* rows, std::uint8_t special, std::uint8_t initial, std::uint8_t& number,
    const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t*& quiet) {
  return RunTwo(rows, special, initial, number, p, end, quiet);
}

// The same loop in VEX form: three-operand instructions, no copies.
__attribute__((target("avx2"))) const std::uint8_t* RunTwoVex(
    const std::uint8_t* rows, std::uint8_t special, std::uint8_t initial, std::uint8_t& number,
    const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t*& quiet) {
  return RunTwo(rows, special, initial, number, p, end, quiet);
}

#endif

}  // namespace

std::unique_ptr<ShuffleTable> ShuffleTable::Make(Dfa& dfa, VectorIsa isa) {
  isa = ResolveVectorIsa(isa);
#ifdef RX_ENGINE_X86
  if (isa == VectorIsa::kScalar || !HaveSsse3()) return nullptr;
#else
  return nullptr;  // no shuffle loop here
#endif
  if (dfa.Full()) return nullptr;
  // Every state reachable from the initial one, except past an accepting
  // or dead state, where the first-end scan stops.
  std::vector<std::int32_t> ids{dfa.Start()};
  const int classes = dfa.ClassCount();
  std::vector<std::int32_t> next;  // ids.size() × classes, by state
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::int32_t id = ids[i];
    const bool stops = (dfa.Flags(id) & (Dfa::kAccept | Dfa::kDead)) != 0;
    for (int c = 0; c < classes; ++c) {
      std::int32_t t = id;
      if (!stops) {
        t = dfa.Next(id, c);
        if (t < 0) return nullptr;  // the cache is full
        if (std::find(ids.begin(), ids.end(), t) == ids.end()) {
          if (ids.size() == kStates) return nullptr;
          ids.push_back(t);
        }
      }
      next.push_back(t);
    }
  }
  // Plain states first.
  std::vector<std::size_t> order(ids.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(),
                        [&](std::size_t i) { return !Special(dfa, ids[i]); });
  std::unique_ptr<ShuffleTable> table(new ShuffleTable());
  std::vector<std::uint8_t> number(ids.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    number[order[k]] = static_cast<std::uint8_t>(k);
    table->ids_[k] = ids[order[k]];
    if (!Special(dfa, ids[order[k]])) table->special_ = static_cast<std::uint8_t>(k + 1);
  }
  if (table->special_ == 0) return nullptr;  // nothing to cross
  if (ids.size() > kOneShuffle) {
#ifdef RX_ENGINE_X86
    if (!HaveSse41()) return nullptr;
#endif
    table->loop_ = isa == VectorIsa::kAvx2 ? Loop::kTwoVex : Loop::kTwo;
  }
  table->initial_ = number[0];
  table->count_ = ids.size();
  const std::uint8_t* const cls = dfa.Classes();
  for (int b = 0; b < 256; ++b) {
    auto& row = table->rows_[static_cast<std::size_t>(b)];
    for (std::size_t q = 0; q < kStates; ++q) row[q] = static_cast<std::uint8_t>(q);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::int32_t t = next[i * static_cast<std::size_t>(classes) + cls[b]];
      const auto to = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), t) - ids.begin());
      row[number[i]] = number[to];
    }
  }
  return table;
}

const std::uint8_t* ShuffleTable::Run(std::int32_t& state, const std::uint8_t* p,
                                      const std::uint8_t* end, const std::uint8_t*& quiet) const {
#ifdef RX_ENGINE_X86
  // A table is made only where the processor runs the loop.
  const auto* const at = std::find(ids_.begin(), ids_.begin() + count_, state);
  if (at == ids_.begin() + count_) return p;
  auto number = static_cast<std::uint8_t>(at - ids_.begin());
  const std::uint8_t* const rows = rows_[0].data();
  switch (loop_) {
    case Loop::kOne:
      p = RunOne(rows, special_, initial_, number, p, end, quiet);
      break;
    case Loop::kTwo:
      p = RunTwoSse41(rows, special_, initial_, number, p, end, quiet);
      break;
    case Loop::kTwoVex:
      p = RunTwoVex(rows, special_, initial_, number, p, end, quiet);
      break;
  }
  state = ids_[number];
#else
  (void)state;
  (void)end;
  (void)quiet;
#endif
  return p;
}

}  // namespace rx::engine
