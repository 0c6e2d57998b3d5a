// The two-way search over folded codes.  See the header for the method.
#include "RegularExpression/engine/TwoWay.h"

#include "RegularExpression/engine/SetMembers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace rx::engine {

namespace {

// The smallest member of a set that is not empty.
std::uint8_t FirstMember(const TSetOfChar& set) {
  for (int w = 0; w < 4; ++w)
    if (set.Word(w) != 0) return static_cast<std::uint8_t>(64 * w + __builtin_ctzll(set.Word(w)));
  return 0;
}

bool NoMembers(const TSetOfChar& set) {
  return (set.Word(0) | set.Word(1) | set.Word(2) | set.Word(3)) == 0;
}

bool Same(const TSetOfChar& a, const TSetOfChar& b) {
  return ((a.Word(0) ^ b.Word(0)) | (a.Word(1) ^ b.Word(1)) | (a.Word(2) ^ b.Word(2)) |
          (a.Word(3) ^ b.Word(3))) == 0;
}

// Checks that the sets of the literal of m positions, position i naming
// table[id_at(i)], are pairwise equal or disjoint, filling `owner` (byte →
// index into `table` of the set holding it, or −1) and `codes` (when
// given: the smallest member of each position's set).  Each distinct index
// is looked at once: a set whose smallest member is owned must equal the
// owner's, a new one claims its members.
template <class IdAt>
bool Owners(std::size_t m, IdAt id_at, const std::vector<TSetOfChar>& table,
            std::array<int, 256>& owner,
            std::vector<std::uint8_t, CachedAllocator<std::uint8_t>>* codes) {
  owner.fill(-1);
  std::vector<int> code_of(table.size(), -1);  // by index, once looked at
  std::uint8_t* out = nullptr;
  if (codes != nullptr) {
    codes->resize(m);
    out = codes->data();
  }
  // A long literal mostly repeats the index before: that one is known.
  std::uint32_t last = ~std::uint32_t{0};
  std::uint8_t last_code = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint32_t id = id_at(i);
    if (id != last) {
      if (id >= table.size()) throw std::invalid_argument("TwoWay: a set index is out of range");
      if (code_of[id] < 0) {
        const TSetOfChar& set = table[id];
        if (NoMembers(set)) return false;
        const std::uint8_t code = FirstMember(set);
        const int first = owner[code];
        if (first >= 0) {
          if (!Same(table[static_cast<std::size_t>(first)], set)) return false;
        } else {
          for (std::uint8_t b : SetMembers(set)) {
            if (owner[b] >= 0) return false;
            owner[b] = static_cast<int>(id);
          }
        }
        code_of[id] = code;
      }
      last = id;
      last_code = static_cast<std::uint8_t>(code_of[id]);
    }
    if (out != nullptr) out[i] = last_code;
  }
  return true;
}

// True when the sets of `table` are pairwise equal or disjoint, and none
// is empty: then so is any literal of them.  O(256 · table size).
bool TableFoldable(const std::vector<TSetOfChar>& table) {
  std::array<int, 256> owner;
  owner.fill(-1);
  for (std::size_t k = 0; k < table.size(); ++k) {
    const TSetOfChar& set = table[k];
    if (NoMembers(set)) return false;
    const int first = owner[FirstMember(set)];
    if (first >= 0) {
      if (!Same(table[static_cast<std::size_t>(first)], set)) return false;
      continue;
    }
    for (std::uint8_t b : SetMembers(set)) {
      if (owner[b] >= 0) return false;
      owner[b] = static_cast<int>(k);
    }
  }
  return true;
}

// Position i of a literal given by indices, and of a program's items.
struct ByIds {
  const std::vector<std::uint32_t>& ids;
  std::uint32_t operator()(std::size_t i) const { return ids[i]; }
};
struct ByItems {
  const Program& prog;
  std::uint32_t operator()(std::size_t i) const { return prog.items[i].set; }
};

std::vector<std::uint32_t> Identity(std::size_t n) {
  std::vector<std::uint32_t> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::uint32_t>(i);
  return ids;
}

// Equal leading bytes of a and b, at most n: eight bytes a step.
std::size_t CommonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n - i >= 8; i += 8) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Equal trailing bytes of a[0 … n) and b[0 … n).
std::size_t CommonSuffix(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t k = 0;  // bytes matched from the end
  if constexpr (std::endian::native == std::endian::little) {
    for (; n - k >= 8; k += 8) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a + n - k - 8, 8);
      std::memcpy(&y, b + n - k - 8, 8);
      if (x != y) return k + static_cast<std::size_t>(std::countl_zero(x ^ y) / 8);
    }
  }
  while (k < n && a[n - k - 1] == b[n - k - 1]) ++k;
  return k;
}

// The start of the maximal suffix of the m codes at `x` under the byte
// order (reversed when `reverse`), and that suffix's period.
struct Suffix {
  std::size_t start;  // index of the suffix
  std::size_t period;
};

// The usual scan keeps the candidate suffix ms + 1, its period p, and
// compares x[j + k] with x[ms + k].  The part x[ms + 1 … j + k) scanned
// so far has period p, and j − ms is a multiple of p, so x[ms + k] is
// x[j + k − p]: a run of equal steps compares x[t] with x[t − p] for
// t = j + k onwards, and is taken eight bytes at a time (a periodic
// literal is one such run).
template <bool kReverse>
Suffix MaximalSuffix(const std::uint8_t* x, std::size_t m) {
  std::size_t ms = static_cast<std::size_t>(-1);  // wraps: ms + k is k − 1
  std::size_t j = 0;
  std::size_t k = 1;
  std::size_t p = 1;
  while (j + k < m) {
    const std::uint8_t a = x[j + k];
    const std::uint8_t b = x[ms + k];
    if (kReverse ? a > b : a < b) {
      j += k;
      k = 1;
      p = j - ms;
    } else if (a == b) {
      const std::size_t t = j + k;
      const std::size_t u = t + CommonPrefix(x + t, x + t - p, m - t);  // the first unequal
      // Back to (j, k) with k in 1 … p: u = j + k, j − ms a multiple of p.
      const std::size_t q = (u - ms - 1) / p;
      j = ms + p * q;
      k = u - j;
    } else {
      ms = j;
      j = ms + 1;
      k = p = 1;
    }
  }
  return Suffix{ms + 1, p};
}

}  // namespace

bool TwoWay::Foldable(const std::vector<TSetOfChar>& literal) {
  return Foldable(Identity(literal.size()), literal);
}

bool TwoWay::Foldable(const std::vector<std::uint32_t>& ids, const std::vector<TSetOfChar>& table) {
  std::array<int, 256> owner{};
  return Owners(ids.size(), ByIds{ids}, table, owner, nullptr);
}

bool TwoWay::Foldable(const Program& prog) {
  // Every item's set is one of the table's: a table that folds as a whole
  // (the usual case) settles it without reading the items.
  if (!prog.items.empty() && TableFoldable(prog.sets)) return true;
  std::array<int, 256> owner{};
  return Owners(prog.items.size(), ByItems{prog}, prog.sets, owner, nullptr);
}

TwoWay::TwoWay(const std::vector<TSetOfChar>& literal, const ByteFrequency& freq, VectorIsa isa)
    : TwoWay(Identity(literal.size()), literal, freq, isa) {}

TwoWay::TwoWay(const std::vector<std::uint32_t>& ids, const std::vector<TSetOfChar>& table,
               const ByteFrequency& freq, VectorIsa isa) {
  Init(ids.size(), ByIds{ids}, table, freq, isa);
}

TwoWay::TwoWay(const Program& prog, const ByteFrequency& freq, VectorIsa isa) {
  Init(prog.items.size(), ByItems{prog}, prog.sets, freq, isa);
}

template <class IdAt>
void TwoWay::Init(std::size_t literal_size, IdAt id_at, const std::vector<TSetOfChar>& table,
                  const ByteFrequency& freq, VectorIsa isa) {
  if (literal_size == 0) throw std::invalid_argument("TwoWay: the literal is empty");
  std::array<int, 256> owner{};
  if (!Owners(literal_size, id_at, table, owner, &code_))
    throw std::invalid_argument("TwoWay: two sets of the literal overlap without being equal");
  for (int b = 0; b < 256; ++b) {
    const int o = owner[static_cast<std::size_t>(b)];
    fold_[static_cast<std::size_t>(b)] =
        o < 0 ? static_cast<std::uint8_t>(b) : FirstMember(table[static_cast<std::size_t>(o)]);
  }
  exact_ = true;  // no byte folds onto another
  for (int b = 0; b < 256; ++b) exact_ = exact_ && fold_[static_cast<std::size_t>(b)] == b;

  // The critical factorisation and the shift.
  const std::size_t m = code_.size();
  const Suffix forward = MaximalSuffix<false>(code_.data(), m);
  const Suffix backward = MaximalSuffix<true>(code_.data(), m);
  const Suffix& critical = forward.start >= backward.start ? forward : backward;
  critical_ = critical.start;
  periodic_ = std::equal(code_.begin(), code_.begin() + static_cast<std::ptrdiff_t>(critical_),
                         code_.begin() + static_cast<std::ptrdiff_t>(critical.period));
  shift_ = periodic_ ? critical.period : std::max(critical_, m - critical_) + 1;

  // The skip: the set the right-part scan compares first, x[ℓ] — a window
  // that fails there moves on by one byte only, so those windows are the
  // ones worth jumping over — and the rarest other set within kReach bytes,
  // one that differs from x[ℓ] where there is one (in «x»ⁿ«y» the pair is
  // «x» «y», found once, where two «x» would fit everywhere).
  std::array<double, 256> share{};  // by code, one set each
  for (int b = 0; b < 256; ++b) {
    const int o = owner[static_cast<std::size_t>(b)];
    if (o >= 0 && fold_[static_cast<std::size_t>(b)] == b)
      share[static_cast<std::size_t>(b)] = freq.Of(table[static_cast<std::size_t>(o)]);
  }
  constexpr std::size_t kReach = 64;
  const std::size_t anchor = critical_;
  const std::size_t from = anchor > kReach ? anchor - kReach : 0;
  const std::size_t to = std::min(m - 1, anchor + kReach);
  std::size_t other = anchor;
  const auto better = [&](std::size_t i) {
    if (other == anchor) return true;
    const bool i_differs = code_[i] != code_[anchor];
    const bool other_differs = code_[other] != code_[anchor];
    if (i_differs != other_differs) return i_differs;
    return share[code_[i]] < share[code_[other]];
  };
  for (std::size_t i = from; i <= to; ++i)
    if (i != anchor && better(i)) other = i;
  skip_low_ = std::min(anchor, other);
  skip_high_ = std::max(anchor, other);
  std::vector<TSetOfChar> stretch;
  for (std::size_t i = skip_low_; i <= skip_high_; ++i) stretch.push_back(table[id_at(i)]);
  skip_.emplace(std::move(stretch), anchor - skip_low_, other - skip_low_, isa);
}

const std::uint8_t* TwoWay::Find(const std::uint8_t* p, const std::uint8_t* end) const {
  const std::size_t m = code_.size();
  if (static_cast<std::size_t>(end - p) < m) return end;
  const std::size_t last = static_cast<std::size_t>(end - p) - m;  // the last window start
  const std::uint8_t* skip_end = end - (m - 1 - skip_high_);
  std::size_t pos = 0;
  std::size_t memory = 0;  // bytes at the window's start known to match
  while (pos <= last) {
    if (memory == 0) {
      const std::uint8_t* c = skip_->Candidate(p + pos + skip_low_, skip_end);
      if (c == skip_end) return end;
      pos = static_cast<std::size_t>(c - p) - skip_low_;
    }
    const std::uint8_t* window = p + pos;
    std::size_t i = std::max(critical_, memory);
    if (exact_)
      i += CommonPrefix(window + i, code_.data() + i, m - i);
    else
      while (i < m && fold_[window[i]] == code_[i]) ++i;
    if (i < m) {
      pos += i - critical_ + 1;
      memory = 0;
      continue;
    }
    std::size_t j = critical_;
    if (exact_ && j > memory)
      j -= CommonSuffix(window + memory, code_.data() + memory, j - memory);
    else
      while (j > memory && fold_[window[j - 1]] == code_[j - 1]) --j;
    if (j <= memory) return window;
    pos += shift_;
    memory = periodic_ ? m - shift_ : 0;
  }
  return end;
}

}  // namespace rx::engine
