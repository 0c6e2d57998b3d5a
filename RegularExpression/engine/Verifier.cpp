// The anchored check of one start.  See Verifier.h.
#include "RegularExpression/engine/Verifier.h"

#include <algorithm>

namespace rx::engine {

Verifier::Verifier(const Program& prog) : prog_(prog), marks_(prog.items.size() + 1) {}

bool Verifier::AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out) {
  return AddStarClosure(prog_, marks_, s, out);
}

Verifier::Result Verifier::Check(const std::uint8_t* text, std::int64_t length, std::int64_t start,
                                 std::uint64_t budget) {
  auto next_epoch = [this] { marks_.NextRound(); };
  const std::uint32_t n = prog_.Accept();
  next_epoch();
  cur_.clear();
  bool accepting = AddClosure(0, cur_);
  std::uint64_t& spent = steps_;
  spent = 0;
  for (std::int64_t pos = start;; ++pos) {
    if (accepting && (!prog_.end_anchored || pos == length + 1)) return Result::kMatch;
    if (pos > length) return Result::kFail;
    const std::uint8_t byte = text[pos - 1];
    next_epoch();
    next_.clear();
    accepting = false;
    for (const std::uint32_t s : cur_) {
      if (s == n) continue;
      const Item& item = prog_.items[s];
      if (!prog_.sets[item.set].Contains(byte)) continue;
      accepting |= AddClosure(item.kind == Item::Kind::kClass ? s + 1 : s, next_);
    }
    spent += cur_.size() + 1;
    if (next_.empty()) return Result::kFail;
    cur_.swap(next_);
    if (spent > budget) return Result::kGaveUp;
  }
}

}  // namespace rx::engine
