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

std::size_t ExtentScanner::SetHash::operator()(const std::vector<std::uint32_t>& set) const {
  std::size_t h = set.size();
  for (const std::uint32_t s : set) h = (h ^ s) * 0x100000001B3ULL;
  return h;
}

ExtentScanner::ExtentScanner(const Program& prog)
    : prog_(prog), lazy_(prog.items.size() <= kLazyItems), marks_(prog.items.size() + 1) {
  if (lazy_) Clear();
  Restart();
}

void ExtentScanner::Clear() {
  sets_.clear();
  accepts_.clear();
  next_state_.clear();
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
    state_ = start_;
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
  accepts_.push_back(
      static_cast<std::uint8_t>(!next_.empty() && next_.back() == prog_.Accept() ? 1 : 0));
  next_state_.resize(next_state_.size() + static_cast<std::size_t>(prog_.class_count), kUnknown);
  ids_.emplace(next_, id);
  held_ += next_.size();
  return id;
}

bool ExtentScanner::Feed(const std::uint8_t* data, std::size_t size) {
  if (!lazy_) return FeedSparse(data, size);
  const auto classes = static_cast<std::size_t>(prog_.class_count);
  std::int32_t state = state_;
  std::size_t i = 0;
  for (; i < size && state != kDead; ++i) {
    const std::uint8_t cls = prog_.byte_class[data[i]];
    std::int32_t to = next_state_[static_cast<std::size_t>(state) * classes + cls];
    if (to == kUnknown) {
      Step(sets_[static_cast<std::size_t>(state)], data[i]);
      std::sort(next_.begin(), next_.end());
      if (ids_.find(next_) == ids_.end() &&
          (sets_.size() >= kMaxStates || held_ + next_.size() > kMaxHeld)) {
        // Full: the automaton starts again from the set reached.
        std::vector<std::uint32_t> reached = std::move(next_);
        Clear();
        next_ = std::move(reached);
        to = StateOf();
      } else {
        to = StateOf();
        next_state_[static_cast<std::size_t>(state) * classes + cls] = to;
      }
    }
    state = to;
    if (accepts_[static_cast<std::size_t>(state)] != 0)
      longest_ = read_ + static_cast<std::int64_t>(i) + 1;
  }
  read_ += static_cast<std::int64_t>(i);
  state_ = state;
  return state != kDead;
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
      accepting |= AddClosure(item.kind == Item::Kind::kClass ? s + 1 : s, next_);
    }
    cur_.swap(next_);
    ++read_;
    if (accepting) longest_ = read_;
  }
  return !cur_.empty();
}

}  // namespace rx::engine
