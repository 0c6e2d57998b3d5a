// The anchored run that finds a match's end.  See Extent.h.
#include "RegularExpression/engine/Extent.h"

#include <algorithm>

namespace rx::engine {

namespace {

// Programs of more items are run over their sparse state sets.
constexpr std::size_t kLazyItems = 4096;
// The automaton's budget: states, and state entries over all their sets.
constexpr std::size_t kMaxStates = 512;
constexpr std::size_t kMaxHeld = std::size_t{1} << 16;

}  // namespace

// The hash depends on the order of the members, as does the vector's own equality, so a set must
// be sorted before it is looked up, or one set would become several states.
std::size_t ExtentScanner::SetHash::operator()(const std::vector<std::uint32_t>& set) const {
  std::size_t h = set.size();
  for (const std::uint32_t s : set) h = (h ^ s) * 0x100000001B3ULL;
  return h;
}

// The extra mark is for the state after the last item, which a final class item moves on to.
ExtentScanner::ExtentScanner(const Program& prog)
    : prog_(prog), lazy_(prog.items.size() <= kLazyItems), marks_(prog.items.size() + 1) {
  // Must come before Restart: the empty set has to take number 0, or the start set would get it
  // and be taken for kDead.
  if (lazy_) Clear();
  Restart();
}

void ExtentScanner::Clear() {
  sets_.clear();
  accepts_.clear();
  entries_.clear();
  ids_.clear();
  held_ = 0;
  start_ = kUnknown;
  next_.clear();
  StateOf();  // the dead state, 0
}

void ExtentScanner::Restart() {
  read_ = 0;
  longest_ = 0;
  if (lazy_) {
    if (start_ == kUnknown) {
      marks_.NextRound();
      next_.clear();
      AddClosure(0, next_);
      std::sort(next_.begin(), next_.end());
      start_ = StateOf();
    }
    // Whether the start itself accepts is not looked at: a longest_ of 0 already stands for the
    // empty match.
    row_ = start_ * prog_.class_count;
    return;
  }
  marks_.NextRound();
  cur_.clear();
  next_.clear();
  AddClosure(0, cur_);
}

bool ExtentScanner::AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out) {
  return AddStarClosure(prog_, marks_, s, out);
}

void ExtentScanner::Step(const std::vector<std::uint32_t>& from, std::uint8_t byte) {
  const std::uint32_t n = prog_.Accept();
  marks_.NextRound();
  next_.clear();
  for (const std::uint32_t s : from) {
    // The accepting state has no item to read a byte with, so it drops out here.
    if (s == n) continue;
    const Item& item = prog_.items[s];
    if (!prog_.sets[item.set].Contains(byte)) continue;
    AddClosure(item.kind == Item::Kind::kClass ? s + 1 : s, next_);
  }
}

std::int32_t ExtentScanner::StateOf() {
  if (const auto it = ids_.find(next_); it != ids_.end()) return it->second;
  const auto id = static_cast<std::int32_t>(sets_.size());
  sets_.push_back(next_);
  // In a sorted set the accepting state, numbered after every item, can only be last.
  accepts_.push_back(
      static_cast<std::uint8_t>(!next_.empty() && next_.back() == prog_.Accept() ? 1 : 0));
  entries_.resize(entries_.size() + static_cast<std::size_t>(prog_.class_count), kUnknown);
  ids_.emplace(next_, id);
  held_ += next_.size();
  return id;
}

std::int32_t ExtentScanner::Build(std::int32_t row, std::uint8_t byte) {
  const std::int32_t state = row / prog_.class_count;
  Step(sets_[static_cast<std::size_t>(state)], byte);
  std::sort(next_.begin(), next_.end());
  // Only a set not met before counts against the budget; a known one adds nothing.
  if (ids_.find(next_) == ids_.end() &&
      (sets_.size() >= kMaxStates || held_ + next_.size() > kMaxHeld)) {
    // Full: the automaton starts again from the set reached.
    std::vector<std::uint32_t> reached = std::move(next_);
    // Clear empties next_, hence the move before it. The old row is gone afterwards, so the new
    // entry cannot be stored in it.
    Clear();
    next_ = std::move(reached);
    return EntryOf(StateOf());
  }
  const std::int32_t entry = EntryOf(StateOf());
  // Stored only after StateOf, which may grow entries_. With 5 byte classes, accepting state 3 has
  // row 15 and entry 31, which Feed splits again into 15 and 1.
  entries_[static_cast<std::size_t>(row + prog_.byte_class[byte])] = entry;
  return entry;
}

// A match may be fed in pieces: row_, read_ and longest_ carry the run from one call to the next
// until Restart.
bool ExtentScanner::Feed(const std::uint8_t* data, std::size_t size) {
  if (!lazy_) return FeedSparse(data, size);
  const std::uint8_t* const cls = prog_.byte_class.data();
  const std::int32_t* entries = entries_.data();
  std::int32_t row = row_;
  std::int64_t longest = longest_;
  std::size_t i = 0;
  while (i < size && row != kDead) {
    std::int32_t e = entries[row + cls[data[i]]];
    if (e < 0) {
      e = Build(row, data[i]);
      // Build may have moved the table by growing or emptying it.
      entries = entries_.data();
    }
    // Counted before the accepting bit is tested, so the length includes this byte: with read_ at
    // 10 and the third byte accepted, longest is 13.
    ++i;
    row = e >> 1;
    if ((e & 1) != 0) longest = read_ + static_cast<std::int64_t>(i);
  }
  read_ += static_cast<std::int64_t>(i);
  longest_ = longest;
  row_ = row;
  return row != kDead;
}

bool ExtentScanner::FeedSparse(const std::uint8_t* data, std::size_t size) {
  const std::uint32_t n = prog_.Accept();
  for (std::size_t i = 0; i < size && !cur_.empty(); ++i) {
    marks_.NextRound();
    next_.clear();
    bool accepting = false;
    for (const std::uint32_t s : cur_) {
      if (s == n) continue;
      const Item& item = prog_.items[s];
      if (!prog_.sets[item.set].Contains(data[i])) continue;
      // The closure must be added even when accepting is already true, which a short-circuiting ||
      // would skip.
      accepting |= AddClosure(item.kind == Item::Kind::kClass ? s + 1 : s, next_);
    }
    cur_.swap(next_);
    ++read_;
    if (accepting) longest_ = read_;
  }
  return !cur_.empty();
}

}  // namespace rx::engine
