// The byte-shuffle scan of a small first-end automaton: building the rows
// from the lazy automaton, and the loops of one shuffle a byte (SSSE3) and
// of two and a blend (SSE4.1, and its VEX form).  ShuffleScan.inc holds
// the loop, written once; it is compiled here once per loop, each copy
// with its own step and target.  See ShuffleScan.h.
#include "RegularExpression/engine/ShuffleScan.h"

#include <algorithm>
#include <vector>

#include "RegularExpression/engine/Dfa.h"

#include "RegularExpression/engine/VectorTarget.h"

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

// The one-shuffle loop (numbers below 16): SSSE3 alone.
RX_TARGET_BEGIN("ssse3")
namespace shuffle_one {
struct Ops {
  [[gnu::always_inline]] static __m128i Step(const __m128i* row, __m128i q) {
    return _mm_shuffle_epi8(_mm_load_si128(row), q);
  }
};
#include "RegularExpression/engine/ShuffleScan.inc"
}  // namespace shuffle_one
RX_TARGET_END

// The two-shuffle loop (numbers below 32), SSE4.1: both rows are shuffled
// by the low four bits of the number, and a compare with 15, run beside
// the shuffles, picks the second.  (A compare rather than a shift of bit 4
// up to bit 7: it leaves the shuffle units to the shuffles, about a tenth
// faster a byte.)
RX_TARGET_BEGIN("sse4.1")
namespace shuffle_two {
struct Ops {
  [[gnu::always_inline]] static __m128i Step(const __m128i* row, __m128i q) {
    const __m128i low = _mm_shuffle_epi8(_mm_load_si128(row), q);
    const __m128i upper = _mm_shuffle_epi8(_mm_load_si128(row + 1), q);
    return _mm_blendv_epi8(low, upper, _mm_cmpgt_epi8(q, _mm_set1_epi8(15)));
  }
};
#include "RegularExpression/engine/ShuffleScan.inc"
}  // namespace shuffle_two
RX_TARGET_END

// The same two-shuffle loop in VEX form where AVX2 is present:
// three-operand instructions, no copies.  Step, inlined here, is compiled
// for AVX2 with the loop.
RX_TARGET_BEGIN("avx2")
namespace shuffle_two_vex {
using Ops = shuffle_two::Ops;
#include "RegularExpression/engine/ShuffleScan.inc"
}  // namespace shuffle_two_vex
RX_TARGET_END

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
      p = shuffle_one::Run(rows, special_, initial_, number, p, end, quiet);
      break;
    case Loop::kTwo:
      p = shuffle_two::Run(rows, special_, initial_, number, p, end, quiet);
      break;
    case Loop::kTwoVex:
      p = shuffle_two_vex::Run(rows, special_, initial_, number, p, end, quiet);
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
