// The walk that measures a match of a chain whose stars have no choice.
// See RunExtent.h.
#include "RegularExpression/engine/RunExtent.h"

#include "RegularExpression/engine/BuildPath.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RX_RUNS_SSE2 1
#include <emmintrin.h>
#endif

namespace rx::engine {

namespace {

// Bytes of a run looked up one by one before its finder takes over: most runs
// of an early match are short, and a call of the finder costs more than
// these few tests.
constexpr std::size_t kBitTests = 32;

bool Meet(const TSetOfChar& a, const TSetOfChar& b) {
  for (int i = 0; i < 4; ++i)
    if ((a.Word(i) & b.Word(i)) != 0) return true;
  return false;
}

}  // namespace

RX_BUILD_PATH std::optional<RunExtent> RunExtent::Of(const Program& prog) {
  const std::size_t n = prog.items.size();
  if (n == 0 || n > kMaxItems) return std::nullopt;
  // follow: every byte the items from k + 1 on can consume first.
  TSetOfChar follow;
  for (std::size_t k = n; k-- > 0;) {
    const TSetOfChar& set = prog.SetOf(k);
    if (prog.items[k].kind == Item::Kind::kStar) {
      if (Meet(set, follow)) return std::nullopt;
      follow |= set;
    } else {
      follow = set;
    }
  }
  RunExtent out;
  for (std::size_t k = 0; k < n;) {
    Step step;
    const std::uint32_t id = prog.items[k].set;
    for (; k < n && prog.items[k].set == id && prog.items[k].kind == Item::Kind::kClass; ++k)
      ++step.least;
    if (k < n && prog.items[k].set == id) {  // the star that ends the row
      step.star = true;
      ++k;
    }
    const TSetOfChar& set = prog.sets[id];
    for (int b = 0; b < 256; ++b)
      step.in[static_cast<std::size_t>(b)] = set.Contains(static_cast<unsigned char>(b)) ? 1 : 0;
    if (step.star) step.leave = ByteFinder(set.Complement());
    const SetMembers members(set);
    if (!members.empty() &&
        static_cast<std::size_t>(members.back() - members.front()) + 1 == members.size()) {
      step.range = true;
      step.low = members.front();
      step.span = static_cast<std::uint8_t>(members.back() - members.front());
    } else if (!members.empty() && members.size() <= 3) {
      step.count = static_cast<int>(members.size());
      for (std::size_t i = 0; i < 3; ++i) step.bytes[i] = members[std::min(i, members.size() - 1)];
    }
    out.steps_.push_back(step);
  }
  out.window_ = out.steps_.size() <= kWindowSteps &&
                std::all_of(out.steps_.begin(), out.steps_.end(),
                            [](const Step& st) { return st.range || st.count > 0; });
  return out;
}

std::int64_t RunExtent::InWindow(const std::uint8_t* text) const {
#ifdef RX_RUNS_SSE2
  const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
  const auto member = [&](const Step& st) {
    __m128i a;
    __m128i b;
    if (st.range) {
      const __m128i low = _mm_set1_epi8(static_cast<char>(st.low));
      const __m128i span = _mm_set1_epi8(static_cast<char>(st.span));
      const __m128i d0 = _mm_sub_epi8(x0, low);
      const __m128i d1 = _mm_sub_epi8(x1, low);
      a = _mm_cmpeq_epi8(_mm_min_epu8(d0, span), d0);
      b = _mm_cmpeq_epi8(_mm_min_epu8(d1, span), d1);
    } else {
      a = _mm_setzero_si128();
      b = _mm_setzero_si128();
      for (int i = 0; i < 3; ++i) {
        const __m128i v = _mm_set1_epi8(static_cast<char>(st.bytes[i]));
        a = _mm_or_si128(a, _mm_cmpeq_epi8(x0, v));
        b = _mm_or_si128(b, _mm_cmpeq_epi8(x1, v));
      }
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16;
  };
  // Bit i of a mask: byte i is a member of the step's set.  The masks do
  // not depend on one another, so their compares overlap.
  std::uint32_t masks[kWindowSteps] = {};
  for (std::size_t k = 0; k < steps_.size(); ++k) masks[k] = member(steps_[k]);
  std::size_t at = 0;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& st = steps_[k];
    if (at + st.least >= kWindow) return -1;
    const std::uint32_t rest = masks[k] >> at;  // at < 32
    const auto ones = static_cast<std::size_t>(std::countr_one(rest));
    if (ones < st.least) return -1;  // no match starts here: the automaton says so
    at += st.star ? ones : st.least;
    if (at >= kWindow) return -1;
  }
  return static_cast<std::int64_t>(at);
#else
  (void)text;
  return -1;
#endif
}

std::int64_t RunExtent::Length(const std::uint8_t* text, std::size_t size, bool at_end) const {
  if (window_ && size >= kWindow)
    if (const std::int64_t length = InWindow(text); length >= 0) return length;
  const std::uint8_t* p = text;
  const std::uint8_t* const end = text + size;
  for (const Step& step : steps_) {
    if (static_cast<std::size_t>(end - p) < step.least) return -1;
    for (const std::uint8_t* const to = p + step.least; p < to; ++p)
      if (step.in[*p] == 0) return -1;
    if (!step.star) continue;
#ifdef RX_RUNS_SSE2
    if (step.range && end - p >= 16) {
      // The first sixteen bytes at once: a run that ends among them needs
      // no loop.
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(step.low)));
      const __m128i in =
          _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(step.span))), d);
      const auto out = static_cast<unsigned>(~_mm_movemask_epi8(in)) & 0xFFFFU;
      if (out != 0) {
        p += std::countr_zero(out);
        continue;  // a byte outside the set follows, inside the bytes given
      }
      p += 16;
    }
#endif
    const std::uint8_t* const stop =
        static_cast<std::size_t>(end - p) > kBitTests ? p + kBitTests : end;
    while (p < stop && step.in[*p] != 0) ++p;
    if (p == stop && p < end) p = step.leave.Find(p, end);
    if (p == end && !at_end) return -1;
  }
  return p - text;
}

}  // namespace rx::engine
