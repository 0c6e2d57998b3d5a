// The NFA simulation with a start per state.  See PikeVm.h.
#include "RegularExpression/engine/PikeVm.h"

#include <algorithm>

namespace rx::engine {

PikeVm::PikeVm(const Program& prog, bool unanchored)
    : prog_(prog),
      unanchored_(unanchored),
      entering_(unanchored),
      cur_(prog.items.size() + 1, kNone),
      next_(prog.items.size() + 1, kNone) {}

void PikeVm::Closure(std::vector<std::int64_t>& starts) const {
  const std::size_t n = prog_.items.size();
  for (std::size_t i = 0; i < n; ++i)
    if (prog_.items[i].kind == Item::Kind::kStar && starts[i] < starts[i + 1])
      starts[i + 1] = starts[i];
}

void PikeVm::Reset(std::int64_t position) {
  std::fill(cur_.begin(), cur_.end(), kNone);
  cur_[0] = position;
  Closure(cur_);
  position_ = position;
  entering_ = unanchored_;
  candidate_ = 0;
  match_ = 0;
}

void PikeVm::Load(const std::vector<std::pair<std::uint32_t, std::int64_t>>& threads,
                  std::int64_t position) {
  std::fill(cur_.begin(), cur_.end(), kNone);
  for (const auto& [state, start] : threads) cur_[state] = std::min(cur_[state], start);
  Closure(cur_);
  position_ = position;
  entering_ = unanchored_;
  candidate_ = 0;
  match_ = 0;
}

std::int64_t PikeVm::LowestLive() const { return *std::min_element(cur_.begin(), cur_.end()); }

PikeVm::Status PikeVm::Settle() {
  const std::int64_t live = LowestLive();
  if (prog_.end_anchored) return live == kNone ? Status::kDead : Status::kMore;
  const std::int64_t accepted = cur_.back();
  if (accepted != kNone) {
    if (live == accepted) {  // nothing older is alive: decided
      match_ = accepted;
      return Status::kMatch;
    }
    // Older threads may still match: keep only them.
    candidate_ = accepted;
    entering_ = false;
    for (std::int64_t& s : cur_)
      if (s >= accepted) s = kNone;
    return Status::kMore;
  }
  if (live == kNone) {
    if (candidate_ != 0) {
      match_ = candidate_;
      return Status::kMatch;
    }
    return Status::kDead;
  }
  return Status::kMore;
}

PikeVm::Status PikeVm::Feed(const std::uint8_t* p, const std::uint8_t* end) {
  const std::size_t n = prog_.items.size();
  for (; p < end; ++p) {
    const std::uint8_t byte = *p;
    std::fill(next_.begin(), next_.end(), kNone);
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t s = cur_[i];
      if (s == kNone || !prog_.SetOf(i).Contains(byte)) continue;
      const std::size_t to = prog_.items[i].kind == Item::Kind::kClass ? i + 1 : i;
      next_[to] = std::min(next_[to], s);
    }
    ++position_;
    if (entering_) next_[0] = std::min(next_[0], position_);
    Closure(next_);
    cur_.swap(next_);
    const Status st = Settle();
    if (st != Status::kMore) return st;
  }
  return Status::kMore;
}

PikeVm::Status PikeVm::End(std::int64_t length) {
  if (prog_.end_anchored) {
    const std::int64_t accepted = cur_.back();
    if (accepted != kNone && accepted <= length) {
      match_ = accepted;
      return Status::kMatch;
    }
    return Status::kDead;
  }
  if (candidate_ != 0) {
    match_ = candidate_;
    return Status::kMatch;
  }
  return Status::kDead;
}

}  // namespace rx::engine
