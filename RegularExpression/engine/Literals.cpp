// Required literals of a program, the byte-frequency estimate, and the
// choice of what to search for.  See the header for the definitions.
#include "RegularExpression/engine/Literals.h"

#include <algorithm>

namespace rx::engine {

namespace {

// The built-in table: counts per 100 000 bytes of ordinary text.
std::array<double, 256> BuiltInCounts() {
  std::array<double, 256> c{};
  for (int b = 0; b < 256; ++b) c[static_cast<std::size_t>(b)] = b >= 0x80 ? 2 : 1;
  c[0] = 5;
  c[0xFF] = 3;
  // Printable signs not named below.
  for (int b = 0x21; b < 0x7F; ++b) c[static_cast<std::size_t>(b)] = 10;
  const auto set = [&c](char b, double n) { c[static_cast<std::uint8_t>(b)] = n; };
  set(' ', 15000);
  set('\n', 1800);
  set('\t', 300);
  set('\r', 50);
  static const struct {
    char letter;
    double count;
  } kLower[] = {{'e', 9000}, {'t', 6600}, {'a', 6000}, {'o', 5600}, {'i', 5200}, {'n', 5100},
                {'s', 4800}, {'r', 4600}, {'h', 4000}, {'l', 3200}, {'d', 3000}, {'c', 2400},
                {'u', 2200}, {'m', 2000}, {'f', 1700}, {'p', 1600}, {'g', 1500}, {'w', 1400},
                {'y', 1400}, {'b', 1100}, {'v', 800},  {'k', 500},  {'x', 150},  {'j', 120},
                {'q', 80},   {'z', 70}};
  for (const auto& l : kLower) {
    set(l.letter, l.count);
    set(static_cast<char>(l.letter - 'a' + 'A'), l.count / 15 + 20);
  }
  for (char d = '0'; d <= '9'; ++d) set(d, 150);
  set('0', 250);
  set('1', 250);
  static const struct {
    char sign;
    double count;
  } kSigns[] = {{'.', 900}, {',', 900}, {'-', 300}, {'"', 200}, {'\'', 250}, {'(', 150}, {')', 150},
                {':', 200}, {'/', 150}, {'=', 100}, {'_', 100}, {';', 80},   {'<', 50},  {'>', 50},
                {'[', 50},  {']', 50},  {'{', 40},  {'}', 40},  {'!', 60},   {'?', 60},  {'*', 30},
                {'#', 30},  {'&', 30},  {'+', 30},  {'%', 20},  {'@', 15},   {'$', 15},  {'\\', 15},
                {'|', 10},  {'`', 10},  {'^', 5},   {'~', 5}};
  for (const auto& s : kSigns) set(s.sign, s.count);
  return c;
}

const std::array<double, 256>& BuiltInShares() {
  static const std::array<double, 256> shares = [] {
    std::array<double, 256> c = BuiltInCounts();
    double total = 0;
    for (double n : c) total += n;
    for (double& n : c) n /= total;
    return c;
  }();
  return shares;
}

}  // namespace

ByteFrequency::ByteFrequency() { Refresh(); }

double ByteFrequency::Table(std::uint8_t b) { return BuiltInShares()[b]; }

double ByteFrequency::Of(const ByteSet& set) const {
  double sum = 0;
  for (int w = 0; w < 4; ++w) {
    std::uint64_t bits = set.Word(w);
    while (bits != 0) {
      sum += share_[static_cast<std::size_t>(64 * w + __builtin_ctzll(bits))];
      bits &= bits - 1;
    }
  }
  return std::min(sum, 1.0);
}

void ByteFrequency::Observe(const std::uint8_t* p, const std::uint8_t* end) {
  for (; p < end; ++p) ++seen_[*p];
  total_ = 0;
  for (std::uint64_t n : seen_) total_ += n;
  while (total_ > kWindow) {
    total_ = 0;
    for (std::uint64_t& n : seen_) total_ += (n /= 2);
  }
  Refresh();
}

void ByteFrequency::Sample(const std::uint8_t* p, const std::uint8_t* end, std::size_t budget) {
  const auto size = static_cast<std::size_t>(end - p);
  if (size <= budget) {
    Observe(p, end);
    return;
  }
  constexpr std::size_t kBlock = 64;
  const std::size_t blocks = std::max<std::size_t>(1, budget / kBlock);
  const std::size_t stride = (size - kBlock) / blocks;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint8_t* at = p + i * stride;
    for (std::size_t j = 0; j < kBlock; ++j) ++seen_[at[j]];
  }
  Observe(p, p);  // totals, halving and shares
}

void ByteFrequency::Reset() {
  seen_.fill(0);
  total_ = 0;
  Refresh();
}

void ByteFrequency::Refresh() {
  const std::array<double, 256>& table = BuiltInShares();
  const double weight = kPriorWeight + static_cast<double>(total_);
  for (std::size_t b = 0; b < 256; ++b)
    share_[b] = (kPriorWeight * table[b] + static_cast<double>(seen_[b])) / weight;
}

std::vector<Literal> ExtractLiterals(const Program& prog, int max_set) {
  std::vector<Literal> out;
  if (!prog.chain || prog.never) return out;
  const std::size_t n = prog.items.size();
  // Class items after item i, and whether a star follows it, from the back.
  std::vector<std::size_t> classes_after(n + 1, 0);
  std::vector<bool> star_after(n + 1, false);
  for (std::size_t i = n; i-- > 0;) {
    const bool is_class = prog.items[i].kind == Item::Kind::kClass;
    classes_after[i] = classes_after[i + 1] + (is_class ? 1 : 0);
    star_after[i] = star_after[i + 1] || !is_class;
  }
  // Which distinct sets are small enough, once each.
  std::vector<char> small(prog.sets.size(), 0);
  for (std::size_t s = 0; s < prog.sets.size(); ++s) {
    const int count = prog.sets[s].Count();
    small[s] = count >= 1 && count <= max_set ? 1 : 0;
  }
  std::size_t classes_before = 0;
  bool star_before = false;
  ByteSet before;
  Literal* open = nullptr;  // the literal being extended, if any
  for (std::size_t i = 0; i < n; ++i) {
    const ByteSet& set = prog.SetOf(i);
    const bool is_class = prog.items[i].kind == Item::Kind::kClass;
    if (is_class && small[prog.items[i].set] != 0) {
      if (open == nullptr) {
        Literal lit;
        lit.kind = !star_before ? Literal::Kind::kPrefix : Literal::Kind::kInner;
        lit.item = i;
        lit.min_offset = classes_before;
        lit.fixed_start = !star_before;
        lit.before = before;
        out.push_back(lit);
        open = &out.back();
      }
      open->sets.push_back(set);
    } else {
      open = nullptr;
    }
    if (is_class) ++classes_before;
    star_before = star_before || !is_class;
    before |= set;
  }
  for (Literal& lit : out) {
    const std::size_t last = lit.item + lit.sets.size() - 1;
    lit.min_after = classes_after[last + 1];
    lit.fixed_end = !star_after[last + 1];
    if (lit.kind == Literal::Kind::kInner && lit.fixed_end) lit.kind = Literal::Kind::kSuffix;
  }
  return out;
}

LiteralPair RarestPair(const std::vector<ByteSet>& sets, const ByteFrequency& freq) {
  LiteralPair pair;
  if (sets.empty()) return pair;
  std::vector<double> share(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) share[i] = freq.Of(sets[i]);
  // The rarest few positions, rarest first (of equal ones the earlier).
  std::vector<std::size_t> order(sets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t few = std::min<std::size_t>(kPairCandidates, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(few), order.end(),
                    [&share](std::size_t a, std::size_t b) {
                      return share[a] < share[b] || (share[a] == share[b] && a < b);
                    });
  pair.first = pair.second = order[0];
  pair.rate = share[order[0]];
  if (few < 2) return pair;
  double best = 2;
  for (std::size_t x = 0; x < few; ++x) {
    for (std::size_t y = x + 1; y < few; ++y) {
      const std::size_t i = order[x];
      const std::size_t j = order[y];
      const bool adjacent = i + 1 == j || j + 1 == i;
      const double rate = share[i] * share[j] * (adjacent ? kAdjacentFactor : 1.0);
      if (rate < best) {
        best = rate;
        pair.first = i;
        pair.second = j;
      }
    }
  }
  pair.rate = std::min(best, 1.0);
  return pair;
}

LiteralChoice ChooseLiteral(const std::vector<Literal>& literals, const ByteFrequency& freq) {
  LiteralChoice choice;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const LiteralPair pair = RarestPair(literals[i].sets, freq);
    const double cost =
        pair.rate * (literals[i].kind == Literal::Kind::kPrefix ? 1.0 : kConfirmCost);
    if (!choice.found || cost < choice.cost) {
      choice.found = true;
      choice.index = i;
      choice.pair = pair;
      choice.cost = cost;
    }
  }
  return choice;
}

}  // namespace rx::engine
