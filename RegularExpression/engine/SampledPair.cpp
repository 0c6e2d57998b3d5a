// The choice of a literal's offsets by a sample of the text (see the
// header for the method).
#include "RegularExpression/engine/SampledPair.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "RegularExpression/engine/PairFinder.h"
#include "RegularExpression/engine/VectorOps.h"

namespace rx::engine {

namespace {

// A set a PairFinder can test as an extra offset: one byte, or two that
// differ in one bit.
bool OneBit(const TSetOfChar& set) {
  const std::vector<std::uint8_t> m = set.Members();
  return m.size() == 1 ||
         (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1])));
}

// The bits set in x, by shifts and adds: the library's population count
// is a call where the processor's instruction is not assumed, and this
// loop of them is the choice's main cost.
inline std::uint32_t Bits(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::uint32_t>((x * 0x0101010101010101ULL) >> 56);
}

std::uint32_t Count(const std::uint64_t* a, std::size_t words) {
  std::uint32_t n = 0;
  for (std::size_t w = 0; w < words; ++w) n += Bits(a[w]);
  return n;
}

// The bits set in both, or some count of at least `limit` once it is
// clear the count reaches it.
std::uint32_t CountAnd(const std::uint64_t* a, const std::uint64_t* b, std::size_t words,
                       std::uint32_t limit = ~std::uint32_t{0}) {
  std::uint32_t n = 0;
  for (std::size_t w = 0; w < words;) {
    const std::size_t stop = std::min(words, w + 8);
    for (; w < stop; ++w) n += Bits(a[w] & b[w]);
    if (n >= limit) break;
  }
  return n;
}

// Sets bit base + s of `row` for each s < count whose byte at[s] is in
// `set` (`members` its members); `base` is a multiple of 16.  Sixteen
// bytes a step where the set has at most three members.
void MarkRow(const TSetOfChar& set, const std::vector<std::uint8_t>& members,
             const std::uint8_t* at, std::size_t count, std::size_t base, std::uint64_t* row) {
  std::size_t s = 0;
#ifdef RX_ENGINE_X86
  if (members.size() <= 3) {
    using Ops = vec_sse2::Ops;
    const std::size_t n = members.size();
    const Ops::V a = Ops::Splat(members[0]);
    const Ops::V b = Ops::Splat(members[std::min<std::size_t>(1, n - 1)]);
    const Ops::V c = Ops::Splat(members[std::min<std::size_t>(2, n - 1)]);
    const auto test = [&](std::size_t at_s) {
      const Ops::V x = Ops::Load(at + at_s);
      return std::uint64_t{
          Ops::Mask(Ops::Or(Ops::Or(Ops::Eq(x, a), Ops::Eq(x, b)), Ops::Eq(x, c)))};
    };
    // Whole words first (the windows are of 256 starts, or one from 0, so
    // base is a multiple of 64), then sixteen at a time.
    if (base % 64 == 0) {
      for (; s + 64 <= count; s += 64)
        row[(base + s) / 64] |=
            test(s) | test(s + 16) << 16 | test(s + 32) << 32 | test(s + 48) << 48;
    }
    for (; s + 16 <= count; s += 16) {
      const std::size_t k = base + s;  // a multiple of 16: the 16 bits stay in one word
      row[k / 64] |= test(s) << (k % 64);
    }
  }
#endif
  for (; s < count; ++s) {
    if (!set.Contains(at[s])) continue;
    const std::size_t k = base + s;
    row[k / 64] |= std::uint64_t{1} << (k % 64);
  }
}

}  // namespace

SampledPair PairBySample(const std::vector<TSetOfChar>& sets, const std::uint8_t* from,
                         const std::uint8_t* to, std::size_t starts, const LiteralPair* prefer) {
  SampledPair out;
  const std::size_t m = sets.size();
  if (m == 0 || to - from < static_cast<std::ptrdiff_t>(m) || starts == 0) return out;
  const std::size_t mp = std::min(m, kLooked);  // offsets looked at
  // The windows of starts: one over the whole range when it is short.
  constexpr std::size_t kWindow = 256;
  const auto all = static_cast<std::size_t>(to - from) - m + 1;  // starts in the range
  struct Window {
    const std::uint8_t* at;
    std::size_t count;
  };
  std::vector<Window> windows;
  if (all <= std::max(starts, kWindow)) {
    windows.push_back({from, all});
  } else {
    const std::size_t k = std::max<std::size_t>(starts / kWindow, 2);
    const std::size_t stride = (all - kWindow) / (k - 1);
    for (std::size_t i = 0; i < k; ++i) windows.push_back({from + i * stride, kWindow});
  }
  std::size_t total = 0;
  for (const Window& w : windows) total += w.count;
  const std::size_t words = (total + 63) / 64;

  // The bitmap of each offset's starts, window by window.
  std::vector<std::uint64_t> bits(mp * words, 0);
  std::vector<std::vector<std::uint8_t>> members(mp);
  for (std::size_t i = 0; i < mp; ++i) members[i] = sets[i].Members();
  std::size_t base = 0;
  for (const Window& w : windows) {
    for (std::size_t i = 0; i < mp; ++i)
      MarkRow(sets[i], members[i], w.at + i, w.count, base, bits.data() + i * words);
    base += w.count;
  }
  const auto row = [&](std::size_t i) { return bits.data() + i * words; };

  // The offsets with the fewest starts of their own, fewest first.
  std::vector<std::uint32_t> own(mp);
  for (std::size_t i = 0; i < mp; ++i) own[i] = Count(row(i), words);
  std::vector<std::size_t> order(mp);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return own[a] < own[b]; });
  order.resize(std::min(order.size(), kConsidered));

  out.valid = true;
  out.starts = static_cast<std::uint32_t>(total);
  out.first = out.second = order[0];
  out.through = own[order[0]];
  if (order.size() >= 2) {
    // Fewest starts through; of equal ones the pair whose own counts
    // multiply lowest (the likelier to stay rare on the rest of the text).
    // The pairs are counted in that order, each only as far as it can
    // still beat the best, and none after a pair that lets none through.
    struct Pair {
      double product;
      std::size_t x, y;
    };
    std::vector<Pair> pairs;
    for (std::size_t x = 0; x < order.size(); ++x)
      for (std::size_t y = x + 1; y < order.size(); ++y)
        pairs.push_back({static_cast<double>(own[order[x]]) * own[order[y]], x, y});
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& u, const Pair& v) { return u.product < v.product; });
    std::uint32_t best = ~std::uint32_t{0};
    if (prefer != nullptr && prefer->first < mp && prefer->second < mp &&
        prefer->first != prefer->second) {
      best = CountAnd(row(prefer->first), row(prefer->second), words);
      out.first = prefer->first;
      out.second = prefer->second;
    }
    for (const Pair& pr : pairs) {
      if (best == 0) break;
      const std::uint32_t n = CountAnd(row(order[pr.x]), row(order[pr.y]), words, best);
      if (n < best) {
        best = n;
        out.first = order[pr.x];  // the fewer of the two: `order` is sorted
        out.second = order[pr.y];
        if (best == 0) break;
      }
    }
    out.through = best;
  }

  // Extra offsets while a start in 4 096 or more gets through and each
  // extra at least halves it.
  std::vector<std::uint64_t> through(row(out.first), row(out.first) + words);
  for (std::size_t w = 0; w < words; ++w) through[w] &= row(out.second)[w];
  while (out.extras.size() < static_cast<std::size_t>(PairFinder::kMaxExtra) &&
         static_cast<std::size_t>(out.through) * 4096 > total) {
    std::size_t pick = mp;
    std::uint32_t fewest = out.through;
    for (std::size_t i = 0; i < mp; ++i) {
      if (i == out.first || i == out.second ||
          std::find(out.extras.begin(), out.extras.end(), i) != out.extras.end() ||
          !OneBit(sets[i]))
        continue;
      const std::uint32_t n = CountAnd(through.data(), row(i), words);
      if (n < fewest) {
        fewest = n;
        pick = i;
      }
    }
    if (pick == mp || 2 * fewest > out.through) break;
    out.extras.push_back(pick);
    for (std::size_t w = 0; w < words; ++w) through[w] &= row(pick)[w];
    out.through = fewest;
  }
  return out;
}

}  // namespace rx::engine
