// Required literals of a program, the byte-frequency estimate, and the
// choice of what to search for.  See the header for the definitions.
#include "RegularExpression/engine/Literals.h"

#include <algorithm>

namespace rx::engine {

namespace {

// The built-in table: counts per 100 000 bytes of ordinary text.
std::array<double, 256> BuiltInCounts() {
  std::array<double, 256> c{};
  // Broad defaults come first, since each later assignment overwrites the count before it.
  for (int b = 0; b < 256; ++b) c[static_cast<std::size_t>(b)] = b >= 0x80 ? 2 : 1;
  c[0] = 5;
  c[0xFF] = 3;
  // Printable signs not named below.
  for (int b = 0x21; b < 0x7F; ++b) c[static_cast<std::size_t>(b)] = 10;
  // The cast keeps a char with a negative value from becoming a huge index.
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
  // A capital gets a fifteenth of its small letter's count plus 20: 'E' has 9000 / 15 + 20 = 620.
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
  // Built on first use and then shared. Every count is at least 1, so the total is not zero and no
  // byte has a share of zero.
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

// Nothing observed: the shares are the table's (Refresh would give the same
// values, the prior weight being a power of two).
ByteFrequency::ByteFrequency() : share_(BuiltInShares()) {}

const ByteFrequency& BuiltInFrequency() {
  static const ByteFrequency table;
  return table;
}

double ByteFrequency::Table(std::uint8_t b) { return BuiltInShares()[b]; }

// Adds the shares of the members, clearing the lowest set bit each round. An empty set gives 0,
// and the cap absorbs rounding when nearly all bytes are members.
double ByteFrequency::Of(const TSetOfChar& set) const {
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
  // The total is summed afresh from seen_ so that counts Sample added directly are included.
  total_ = 0;
  for (std::uint64_t n : seen_) total_ += n;
  // Halving makes older bytes weigh less than those still to come. It rounds down per byte, so
  // counts of 5 and 3 become 2 and 1 and the total must be summed again.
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
  // A budget of zero would make the block size zero and the next division invalid.
  if (budget == 0) return;
  const std::size_t block = std::min<std::size_t>(64, budget);
  const std::size_t blocks = budget / block;
  // Spreads the blocks over the text without passing its end: 10000 bytes with a budget of 256
  // give 4 blocks of 64 at 0, 2484, 4968 and 7452. A remainder of the budget below one block goes
  // unused.
  const std::size_t stride = (size - block) / blocks;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint8_t* at = p + i * stride;
    for (std::size_t j = 0; j < block; ++j) ++seen_[at[j]];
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
  // The table counts as kPriorWeight bytes already seen, so shares still sum to 1. Once total_
  // equals kPriorWeight, table and observation weigh the same.
  const double weight = kPriorWeight + static_cast<double>(total_);
  for (std::size_t b = 0; b < 256; ++b)
    share_[b] = (kPriorWeight * table[b] + static_cast<double>(seen_[b])) / weight;
}

// A forward pass cuts the items into maximal runs of small classes and notes what precedes each; a
// backward pass adds what follows. For a large class, a, b, a star and c, the runs are ab with
// min_offset 1 and c with min_offset 3. The first stays a prefix and the second ends up a suffix.
std::vector<Literal> ExtractLiterals(const Program& prog, int max_set, std::size_t max_items) {
  std::vector<Literal> out;
  if (!prog.chain || prog.never) return out;
  const std::size_t n = std::min(prog.items.size(), max_items);
  // Which distinct sets are small enough, once each.
  std::vector<char> small(prog.sets.size(), 0);
  for (std::size_t s = 0; s < prog.sets.size(); ++s) {
    const int count = prog.sets[s].Count();
    // An empty set is not small, so it breaks a run instead of joining it.
    small[s] = count >= 1 && count <= max_set ? 1 : 0;
  }
  const auto literal_item = [&](std::size_t i) {
    return prog.items[i].kind == Item::Kind::kClass && small[prog.items[i].set] != 0;
  };
  std::size_t classes_before = 0;
  bool star_before = false;
  TSetOfChar before;
  std::size_t i = 0;
  while (i < n) {
    if (!literal_item(i)) {
      const bool is_class = prog.items[i].kind == Item::Kind::kClass;
      classes_before += is_class ? 1 : 0;
      star_before = star_before || !is_class;
      before |= prog.SetOf(i);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && literal_item(j)) ++j;
    Literal lit;
    lit.kind = star_before ? Literal::Kind::kInner : Literal::Kind::kPrefix;
    lit.item = i;
    lit.min_offset = classes_before;
    lit.fixed_start = !star_before;
    // Copied before the run's own sets are merged in, so it covers just the items in front of the
    // literal.
    lit.before = before;
    lit.set_ids.resize(j - i);
    // A long run repeats few sets: the union grows only when the set changes.
    std::uint32_t last_set = prog.items[i].set;
    before |= prog.sets[last_set];
    std::uint32_t* const ids = lit.set_ids.data();
    for (std::size_t k = i; k < j; ++k) {
      const std::uint32_t set = prog.items[k].set;
      ids[k - i] = set;
      if (set != last_set) {
        before |= prog.sets[set];
        last_set = set;
      }
    }
    classes_before += j - i;
    out.push_back(std::move(lit));
    i = j;
  }
  // The class items after each literal, and whether a star follows it.
  std::size_t classes_after = 0;
  bool star_after = false;
  std::size_t next = out.size();  // literals not yet given their ends, from the back
  for (std::size_t k = n; k-- > 0;) {
    // A literal gets its ends when the walk reaches its last item, before that item is counted, so
    // min_after leaves out the literal's own bytes.
    while (next > 0 && out[next - 1].item + out[next - 1].Size() == k + 1) {
      Literal& lit = out[--next];
      lit.min_after = classes_after;
      lit.fixed_end = !star_after;
      // Only inner literals turn into suffixes; one with no star on either side remains a prefix.
      if (lit.kind == Literal::Kind::kInner && lit.fixed_end) lit.kind = Literal::Kind::kSuffix;
    }
    const bool is_class = prog.items[k].kind == Item::Kind::kClass;
    classes_after += is_class ? 1 : 0;
    star_after = star_after || !is_class;
  }
  return out;
}

namespace {

// The pair of RarestPair over m positions whose shares `share_at(i)` gives.
template <class ShareAt>
LiteralPair RarestOf(std::size_t m, ShareAt share_at) {
  LiteralPair pair;
  if (m == 0) return pair;
  // The rarest few positions, rarest first (of equal ones the earlier), in
  // one pass.
  std::array<std::size_t, kPairCandidates> few{};
  std::array<double, kPairCandidates> few_share{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double share = share_at(i);
    if (count == kPairCandidates && share >= few_share[count - 1]) continue;
    // Once the list is full, the last and most frequent candidate gives up its slot.
    std::size_t at = count < kPairCandidates ? count++ : count - 1;
    while (at > 0 && few_share[at - 1] > share) {
      few[at] = few[at - 1];
      few_share[at] = few_share[at - 1];
      --at;
    }
    few[at] = i;
    few_share[at] = share;
  }
  // With a single position both halves of the pair name it, and the rate is its plain share.
  pair.first = pair.second = few[0];
  pair.rate = few_share[0];
  if (count < 2) return pair;
  double best = 2;
  for (std::size_t x = 0; x < count; ++x) {
    for (std::size_t y = x + 1; y < count; ++y) {
      const std::size_t i = few[x];
      const std::size_t j = few[y];
      const bool adjacent = i + 1 == j || j + 1 == i;
      // Shares multiply as if independent, and neighbours are corrected by a factor. With 0.01 at
      // 4, 0.02 at 5 and 0.03 at 9, the pair 4 and 9 wins at 0.0003 if the factor exceeds 1.5.
      const double rate = few_share[x] * few_share[y] * (adjacent ? kAdjacentFactor : 1.0);
      if (rate < best) {
        best = rate;
        // The list is sorted, so first is the position with the smaller or equal share, not
        // necessarily the earlier one.
        pair.first = i;
        pair.second = j;
      }
    }
  }
  pair.rate = std::min(best, 1.0);
  return pair;
}

}  // namespace

LiteralPair RarestPair(const std::vector<TSetOfChar>& sets, const ByteFrequency& freq) {
  // A short literal's shares are summed as they come: its cache of shares
  // would be 2.5 KiB cleared on the stack for a few sets.
  constexpr std::size_t kUncached = 32;
  if (sets.size() <= kUncached)
    return RarestOf(sets.size(), [&](std::size_t i) { return freq.Of(sets[i]); });
  // A long literal repeats few sets, so shares are cached by set.
  struct Entry {
    TSetOfChar set;
    double share = -1;
  };
  std::array<Entry, 64> cache{};
  return RarestOf(sets.size(), [&](std::size_t i) {
    const TSetOfChar& set = sets[i];
    const std::uint64_t h =
        (set.Word(0) ^ set.Word(1) * 3 ^ set.Word(2) * 5 ^ set.Word(3) * 7) * 0x9E3779B97F4A7C15ULL;
    // The top six bits of the hash pick one of 64 slots. Different sets can land in the same slot,
    // so the stored set is compared and replaced on a mismatch; a negative share marks an unused
    // slot.
    Entry& e = cache[h >> 58];
    if (e.share < 0 || !(e.set == set)) e = Entry{set, freq.Of(set)};
    return e.share;
  });
}

// Here the set numbers serve as cache keys, so a set's share is summed once, on its first use,
// however often it recurs.
LiteralPair RarestPair(const std::vector<std::uint32_t>& ids, const std::vector<TSetOfChar>& table,
                       const ByteFrequency& freq) {
  std::vector<double> share(table.size(), -1);
  return RarestOf(ids.size(), [&](std::size_t i) {
    double& s = share.at(ids[i]);
    if (s < 0) s = freq.Of(table[ids[i]]);
    return s;
  });
}

std::vector<TSetOfChar> Literal::Sets(const Program& prog) const {
  std::vector<TSetOfChar> out;
  out.reserve(set_ids.size());
  for (std::uint32_t id : set_ids) out.push_back(prog.sets.at(id));
  return out;
}

LiteralChoice ChooseLiteral(const std::vector<Literal>& literals, const Program& prog,
                            const ByteFrequency& freq) {
  LiteralChoice choice;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const LiteralPair pair = RarestPair(literals[i].set_ids, prog.sets, freq);
    // A literal that is not a prefix pays kConfirmCost on top: at a rate of 0.001 it beats a
    // prefix at 0.01 only if that factor is below 10.
    const double cost =
        pair.rate * (literals[i].kind == Literal::Kind::kPrefix ? 1.0 : kConfirmCost);
    // The strict comparison leaves ties with the earlier literal. With no literals, found keeps
    // its initial value.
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
