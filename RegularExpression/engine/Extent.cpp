// The anchored run that finds a match's end.  See Extent.h.
#include "RegularExpression/engine/Extent.h"

namespace rx::engine {

ExtentScanner::ExtentScanner(const Program& prog) : prog_(prog), marks_(prog.items.size() + 1) {
  Restart();
}

void ExtentScanner::Restart() {
  marks_.NextRound();
  cur_.clear();
  next_.clear();
  read_ = 0;
  longest_ = 0;
  AddClosure(0, cur_);
}

bool ExtentScanner::AddClosure(std::uint32_t s, std::vector<std::uint32_t>& out) {
  // s, then s + 1 while s is a star; true when the accepting state is added.
  const std::uint32_t n = prog_.Accept();
  for (;;) {
    if (marks_.TestAndSet(s)) return false;
    out.push_back(s);
    if (s == n) return true;
    if (prog_.items[s].kind != Item::Kind::kStar) return false;
    ++s;
  }
}

bool ExtentScanner::Feed(const std::uint8_t* data, std::size_t size) {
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
