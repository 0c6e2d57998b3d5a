// The walk that measures a match of a chain whose stars have no choice.
// See RunExtent.h.
#include "RegularExpression/engine/RunExtent.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <bit>

#include "RegularExpression/engine/VectorOps.h"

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

#ifdef RX_ENGINE_X86
RX_TARGET_BEGIN("avx2")
namespace runs_avx2 {
using Ops = vec_avx2::Ops;
#include "RegularExpression/engine/RunExtent.inc"
}  // namespace runs_avx2
RX_TARGET_END

namespace runs_sse2 {
using Ops = vec_sse2::Ops;
#include "RegularExpression/engine/RunExtent.inc"
}  // namespace runs_sse2
#endif  // RX_ENGINE_X86

bool RunExtent::Walks(const Program& prog) {
  const std::size_t n = prog.items.size();
  if (n == 0 || n > kMaxItems) return false;
  // follow: every byte the items from k + 1 on can consume first.
  TSetOfChar follow;
  for (std::size_t k = n; k-- > 0;) {
    const TSetOfChar& set = prog.SetOf(k);
    if (prog.items[k].kind == Item::Kind::kStar) {
      if (Meet(set, follow)) return false;
      follow |= set;
    } else {
      follow = set;
    }
  }
  return true;
}

std::optional<RunExtent> RunExtent::Of(const Program& prog, VectorIsa isa) {
  if (!Walks(prog)) return std::nullopt;
  const std::size_t n = prog.items.size();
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
#ifdef RX_ENGINE_X86
  const VectorIsa level = ResolveVectorIsa(isa);
  if (level == VectorIsa::kScalar) out.window_ = false;
  out.window_length_ =
      level == VectorIsa::kAvx2 ? &runs_avx2::WindowLength : &runs_sse2::WindowLength;
#else
  (void)isa;
  out.window_ = false;
#endif
  if (out.window_) {
    for (std::size_t k = 0; k < out.steps_.size(); ++k) {
      const Step& st = out.steps_[k];
      RunLane lane;
      lane.range = st.range;
      const std::uint8_t values[3] = {st.range ? st.low : st.bytes[0],
                                      st.range ? st.span : st.bytes[1], st.bytes[2]};
      for (int i = 0; i < 3; ++i) std::fill(lane.v[i], lane.v[i] + RunLane::kBytes, values[i]);
      lane.least = static_cast<std::uint8_t>(std::min(st.least, kWindow));
      lane.star = st.star;
      out.lanes_.push_back(lane);
    }
  }
  return out;
}

std::int64_t RunExtent::Walk(const std::uint8_t* text, std::size_t size, bool at_end) const {
  const std::uint8_t* p = text;
  const std::uint8_t* const end = text + size;
  for (const Step& step : steps_) {
    if (static_cast<std::size_t>(end - p) < step.least) return -1;
    for (const std::uint8_t* const to = p + step.least; p < to; ++p)
      if (step.in[*p] == 0) return -1;
    if (!step.star) continue;
#ifdef RX_ENGINE_X86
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
