// Flattening a token chain into items, resolving the anchors, and the byte
// classes.  One pass along the chain collects the elements (class, star,
// start anchor, end anchor) in pattern order; a second pass resolves the
// anchors as the header explains; the byte classes are refined item by item
// (each item set splits every class into members and non-members).
#include "RegularExpression/engine/Program.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace rx::engine {

namespace {

struct SetHash {
  std::size_t operator()(const TSetOfChar& s) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (int w = 0; w < 4; ++w) h = (h ^ s.Word(w)) * 0x100000001B3ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The set a simple token stands for; false for other kinds.
bool SimpleSet(const TToken& token, TSetOfChar& set) {
  switch (token.TokenType()) {
    case ttAnyChar:
      set = TSetOfChar::All();
      return true;
    case ttChar:
      set = TSetOfChar();
      set.Include(token.Char());
      return true;
    case ttCharSet:
      set = token.CharSet();
      return true;
    default:
      return false;
  }
}

// Numbers the classes of the bytes whose keys `key(b)` are equal, in the
// order of each class's lowest byte, into `prog`.  The keys are compared
// one class at a time; a byte mostly has its neighbour's key.
template <class Key>
void NumberClasses(Program& prog, Key key) {
  // The previous byte's key and class stay in registers: reading them back
  // from the arrays would chain every byte to the store before it.  Only
  // the first `count` entries of `keys` and `lowest` are read.
  std::array<std::uint8_t, 256> cls;
  std::array<std::uint8_t, 256> lowest;  // by class: its lowest byte
  std::array<decltype(key(0)), 256> keys;
  int count = 1;
  auto prev_key = key(0);
  std::uint8_t prev_class = 0;
  keys[0] = prev_key;
  lowest[0] = 0;
  cls[0] = 0;
  for (std::size_t b = 1; b < 256; ++b) {
    const auto k = key(b);
    if (k == prev_key) {
      cls[b] = prev_class;
      continue;
    }
    int c = 0;
    while (c < count && !(keys[static_cast<std::size_t>(c)] == k)) ++c;
    if (c == count) {
      keys[static_cast<std::size_t>(c)] = k;
      lowest[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(b);
      ++count;
    }
    prev_key = k;
    prev_class = static_cast<std::uint8_t>(c);
    cls[b] = prev_class;
  }
  prog.class_count = count;
  prog.byte_class = cls;
  prog.class_byte.assign(lowest.begin(), lowest.begin() + count);
}

// The classes by each byte's key: the sets it belongs to, one bit each
// (Bits wide enough for all of them), filled from the members of each set.
// The narrowest keys that fit: the two tables of keys are written whole,
// 512 bytes for a pattern of up to eight sets, 1 KiB for sixteen, instead
// of 4 KiB.
template <class Bits>
void ClassesByMembership(Program& prog) {
  std::array<Bits, 256> member_of{};
  for (std::size_t k = 0; k < prog.sets.size(); ++k) {
    const TSetOfChar& set = prog.sets[k];
    for (int w = 0; w < 4; ++w)
      for (std::uint64_t bits = set.Word(w); bits != 0; bits &= bits - 1) {
        Bits& key = member_of[static_cast<std::size_t>(64 * w + std::countr_zero(bits))];
        key = static_cast<Bits>(key | (Bits{1} << k));
      }
  }
  NumberClasses(prog, [&member_of](std::size_t b) { return member_of[b]; });
}

void ComputeClasses(Program& prog) {
  if (prog.sets.empty()) {  // one class of every byte
    prog.class_count = 1;
    prog.byte_class.fill(0);
    prog.class_byte.assign(1, 0);
    return;
  }
  if (prog.sets.size() <= 8) {
    ClassesByMembership<std::uint8_t>(prog);
    return;
  }
  if (prog.sets.size() <= 16) {
    ClassesByMembership<std::uint16_t>(prog);
    return;
  }
  if (prog.sets.size() <= 64) {
    ClassesByMembership<std::uint64_t>(prog);
    return;
  }
  // Many sets: each set splits every class into members and non-members.
  std::array<std::uint8_t, 256> cls{};  // every byte starts in class 0
  int count = 1;
  for (const TSetOfChar& set : prog.sets) {
    if (count == 256) break;  // every byte is a class of its own
    std::array<std::int16_t, 512> renumber;
    renumber.fill(-1);
    int next = 0;
    for (std::size_t w = 0; w < 4; ++w) {
      const std::uint64_t bits = set.Word(static_cast<int>(w));
      for (std::size_t k = 0; k < 64; ++k) {
        const std::size_t b = 64 * w + k;
        const std::size_t key = 2 * std::size_t{cls[b]} + ((bits >> k) & 1U);
        if (renumber[key] < 0) renumber[key] = static_cast<std::int16_t>(next++);
        cls[b] = static_cast<std::uint8_t>(renumber[key]);
      }
    }
    count = next;
  }
  // The refinement numbers classes by their lowest byte too: renumbering
  // by the class ids gives the same numbers.
  NumberClasses(prog, [&cls](std::size_t b) { return cls[b]; });
}

}  // namespace

Program Flatten(const TTokenList& tokens) {
  Program prog;
  // Few distinct sets are compared one by one; past kLinearSets they are
  // hashed (a long pattern of many different sets).
  constexpr std::size_t kLinearSets = 16;
  std::unordered_map<TSetOfChar, std::uint32_t, SetHash> set_index;
  auto index_of = [&](const TSetOfChar& set) {
    // Neighbouring items mostly share a set: look up only a new one.
    if (!prog.items.empty() && prog.sets[prog.items.back().set] == set)
      return prog.items.back().set;
    const auto fresh = static_cast<std::uint32_t>(prog.sets.size());
    if (fresh <= kLinearSets) {
      for (std::uint32_t k = 0; k < fresh; ++k)
        if (prog.sets[k] == set) return k;
      prog.sets.push_back(set);
      if (prog.sets.size() > kLinearSets)
        for (std::uint32_t k = 0; k <= fresh; ++k) set_index.emplace(prog.sets[k], k);
      return fresh;
    }
    auto it = set_index.find(set);
    if (it == set_index.end()) {
      it = set_index.emplace(set, fresh).first;
      prog.sets.push_back(set);
    }
    return it->second;
  };
  auto add = [&](Item::Kind kind, const TSetOfChar& set) {
    prog.items.push_back({kind, index_of(set)});
  };
  // A literal's set index by its byte, found once per byte value.
  constexpr std::uint32_t kUnknown = ~std::uint32_t{0};
  std::array<std::uint32_t, 256> char_set{};
  char_set.fill(kUnknown);
  prog.items.reserve(static_cast<std::size_t>(tokens.Count()));
  // Room for the sets compared one by one, at once: grown by doubling, the
  // sets of «ERROR.*timeout» cost five allocations and four copies.
  prog.sets.reserve(kLinearSets + 1);
  // Anchors, by the number of items before them:
  std::size_t classes = 0;         // class items so far
  bool end_seen = false;           // an end anchor so far
  std::size_t first_end = 0;       // items before the first end anchor
  std::size_t classes_at_end = 0;  // class items before it
  std::size_t last_start = 0;      // items before the last start anchor
  for (const TTokenList* list = &tokens; list != nullptr;) {
    const TTokenList* next = nullptr;
    const std::int32_t count = list->Count();
    for (std::int32_t i = 0; i < count; ++i) {
      const TToken& token = list->Tokens(i);
      if (token.TokenType() == ttChar) {
        // The common token, a literal byte, before the switch: a long
        // literal is a loop of this alone.
        std::uint32_t& index = char_set[token.Char()];
        if (index == kUnknown) {
          TSetOfChar set;
          set.Include(token.Char());
          index = index_of(set);
        }
        prog.items.push_back({Item::Kind::kClass, index});
        ++classes;
        continue;
      }
      switch (token.TokenType()) {
        case ttStartOfLine:
          // Position 1 here: nothing before may consume, and an end anchor
          // before would need position 1 = length + 1, an empty text, which
          // has no start position at all.
          if (classes > 0 || end_seen) prog.never = true;
          prog.start_anchored = true;
          last_start = prog.items.size();
          break;
        case ttEndOfLine:
          if (!end_seen) {
            end_seen = true;
            first_end = prog.items.size();
            classes_at_end = classes;
          }
          break;
        case ttRepeat: {
          TSetOfChar set;
          if (i != count - 1 || !SimpleSet(*token.Token(), set)) {
            prog.chain = false;
            return prog;
          }
          add(Item::Kind::kStar, set);
          next = token.TokenList();
          break;
        }
        case ttCharSet:
          add(Item::Kind::kClass, token.CharSet());
          ++classes;
          break;
        default: {
          TSetOfChar set;
          SimpleSet(token, set);
          add(Item::Kind::kClass, set);
          ++classes;
          break;
        }
      }
    }
    list = next;
  }
  if (end_seen) {
    // Length + 1 here: nothing after may consume; stars after take nothing.
    if (classes > classes_at_end) prog.never = true;
    prog.end_anchored = true;
    prog.items.resize(first_end);
  }
  // The stars before the last start anchor take nothing.
  prog.items.erase(prog.items.begin(), prog.items.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                last_start, prog.items.size())));
  prog.nullable = std::all_of(prog.items.begin(), prog.items.end(),
                              [](const Item& i) { return i.kind == Item::Kind::kStar; });
  ComputeClasses(prog);
  return prog;
}

Program Program::Reversed() const {
  Program rev = *this;
  std::reverse(rev.items.begin(), rev.items.end());
  return rev;
}

}  // namespace rx::engine
