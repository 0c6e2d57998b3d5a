// The walk that measures a match of a chain whose stars have no choice.
// See RunExtent.h.
#include "RegularExpression/engine/RunExtent.h"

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

std::optional<RunExtent> RunExtent::Of(const Program& prog) {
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
    out.steps_.push_back(std::move(step));
  }
  return out;
}

std::int64_t RunExtent::Length(const std::uint8_t* text, std::size_t size, bool at_end) const {
  const std::uint8_t* p = text;
  const std::uint8_t* const end = text + size;
  for (const Step& step : steps_) {
    if (static_cast<std::size_t>(end - p) < step.least) return -1;
    for (const std::uint8_t* const to = p + step.least; p < to; ++p)
      if (step.in[*p] == 0) return -1;
    if (!step.star) continue;
    const std::uint8_t* const stop =
        static_cast<std::size_t>(end - p) > kBitTests ? p + kBitTests : end;
    while (p < stop && step.in[*p] != 0) ++p;
    if (p == stop && p < end) p = step.leave.Find(p, end);
    if (p == end && !at_end) return -1;
  }
  return p - text;
}

}  // namespace rx::engine
