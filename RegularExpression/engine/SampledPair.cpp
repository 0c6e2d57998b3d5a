// The choice of a literal's offsets by a sample of the text (see the
// header for the method).
#include "RegularExpression/engine/SampledPair.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

#include "RegularExpression/engine/PairFinder.h"

namespace rx::engine {

namespace {

// A set a PairFinder can test as an extra offset: one byte, or two that
// differ in one bit.
bool OneBit(const TSetOfChar& set) {
  const std::vector<std::uint8_t> m = set.Members();
  return m.size() == 1 ||
         (m.size() == 2 && std::has_single_bit(static_cast<unsigned>(m[0] ^ m[1])));
}

std::uint32_t Count(const std::uint64_t* a, std::size_t words) {
  std::uint32_t n = 0;
  for (std::size_t w = 0; w < words; ++w) n += static_cast<std::uint32_t>(std::popcount(a[w]));
  return n;
}

std::uint32_t CountAnd(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  std::uint32_t n = 0;
  for (std::size_t w = 0; w < words; ++w)
    n += static_cast<std::uint32_t>(std::popcount(a[w] & b[w]));
  return n;
}

}  // namespace

SampledPair PairBySample(const std::vector<TSetOfChar>& sets, const std::uint8_t* from,
                         const std::uint8_t* to, std::size_t starts) {
  SampledPair out;
  const std::size_t m = sets.size();
  if (m == 0 || to - from < static_cast<std::ptrdiff_t>(m) || starts == 0) return out;
  const std::size_t mp = std::min<std::size_t>(m, 64);  // offsets looked at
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

  // Which offsets hold each byte, and the bitmap of each offset's starts.
  std::array<std::uint64_t, 256> holds{};
  for (std::size_t i = 0; i < mp; ++i)
    for (std::uint8_t b : sets[i].Members()) holds[b] |= std::uint64_t{1} << i;
  std::vector<std::uint64_t> bits(mp * words, 0);
  std::size_t base = 0;
  for (const Window& w : windows) {
    const std::size_t bytes = w.count + mp - 1;
    for (std::size_t t = 0; t < bytes; ++t) {
      for (std::uint64_t h = holds[w.at[t]]; h != 0; h &= h - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(h));
        if (i > t || t - i >= w.count) continue;
        const std::size_t s = base + t - i;
        bits[i * words + s / 64] |= std::uint64_t{1} << (s % 64);
      }
    }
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
    std::uint32_t best = ~std::uint32_t{0};
    double best_product = 0;
    for (std::size_t x = 0; x < order.size(); ++x) {
      for (std::size_t y = x + 1; y < order.size(); ++y) {
        const std::uint32_t n = CountAnd(row(order[x]), row(order[y]), words);
        const double product = static_cast<double>(own[order[x]]) * own[order[y]];
        if (n < best || (n == best && product < best_product)) {
          best = n;
          best_product = product;
          out.first = order[x];  // the fewer of the two: `order` is sorted
          out.second = order[y];
        }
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
