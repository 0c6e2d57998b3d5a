// The lazy DFA's construction: successor of a state on a byte, interning of
// states by a byte key, the fast-table rule and the acceleration test.
// See Dfa.h for how the automaton works and what it costs.
#include "RegularExpression/engine/Dfa.h"

#include <cassert>

#include <algorithm>
#include <cstring>

namespace rx::engine {

namespace {
// Transitions of a state are analysed for acceleration only when that is
// cheap next to the state's likely use.
constexpr std::size_t kAnalyseLimit = std::size_t{1} << 16;

int Log2Ceil(int n) {
  int shift = 0;
  while ((1 << shift) < n) ++shift;
  return shift;
}
}  // namespace

Dfa::Dfa(const Program& prog, Mode mode, std::size_t budget, const StartFinder* start_finder)
    : prog_(prog),
      mode_(mode),
      budget_(budget),
      start_finder_(start_finder),
      n_(prog.Accept()),
      stride_(1 << Log2Ceil(prog.class_count)),
      shift_(Log2Ceil(prog.class_count)),
      marks_(prog.items.size() + 1) {}

void Dfa::AddClosure(std::uint32_t s, Successor& out) {
  // s, then s + 1 while s is a star: every state reachable without a byte.
  for (;;) {
    if (marks_.TestAndSet(s)) return;  // its closure is already in
    out.nfa.push_back(s);
    if (s == n_ || prog_.items[s].kind != Item::Kind::kStar) return;
    ++s;
  }
}

void Dfa::Step(const State& from, std::uint8_t byte, Successor& out) {
  out.nfa.clear();
  out.ends.clear();
  out.keep.clear();
  out.fresh_last = false;
  marks_.NextRound();
  std::size_t begin = 0;
  for (std::size_t g = 0; g < from.ends.size(); ++g) {
    const std::size_t group_begin = out.nfa.size();
    for (std::size_t k = begin; k < from.ends[g]; ++k) {
      const std::uint32_t s = from.nfa[k];
      if (s == n_) continue;
      const Item& item = prog_.items[s];
      if (!prog_.sets[item.set].Contains(byte)) continue;
      AddClosure(item.kind == Item::Kind::kClass ? s + 1 : s, out);
    }
    begin = from.ends[g];
    if (out.nfa.size() > group_begin) {
      std::sort(out.nfa.begin() + static_cast<std::ptrdiff_t>(group_begin), out.nfa.end());
      out.ends.push_back(static_cast<std::uint32_t>(out.nfa.size()));
      out.keep.push_back(static_cast<std::uint16_t>(g));
    }
  }
  if (mode_ == Mode::kUnanchored || mode_ == Mode::kReverseUnanchored || mode_ == Mode::kFirstEnd) {
    const std::size_t group_begin = out.nfa.size();
    AddClosure(0, out);
    if (out.nfa.size() > group_begin) {
      std::sort(out.nfa.begin() + static_cast<std::ptrdiff_t>(group_begin), out.nfa.end());
      out.ends.push_back(static_cast<std::uint32_t>(out.nfa.size()));
      out.fresh_last = true;
    }
  }
  if (mode_ == Mode::kFirstEnd) OneGroup(out);
}

void Dfa::OneGroup(Successor& s) {
  // The threads are distinct NFA states already (marks): sorted, one group.
  std::sort(s.nfa.begin(), s.nfa.end());
  s.ends.clear();
  if (!s.nfa.empty()) s.ends.push_back(static_cast<std::uint32_t>(s.nfa.size()));
  s.keep.clear();
  s.fresh_last = false;
}

bool Dfa::Pure(const State& from, const Successor& succ) const {
  if (mode_ == Mode::kReverse || mode_ == Mode::kReverseUnanchored || mode_ == Mode::kFirstEnd)
    return true;  // no starts
  if (succ.keep.size() != static_cast<std::size_t>(from.aged)) return false;
  for (std::size_t i = 0; i < succ.keep.size(); ++i)
    if (succ.keep[i] != i) return false;
  return true;
}

std::int32_t Dfa::Intern(const Successor& succ) {
  // The key: the fresh flag, the number of groups, the group ends, the
  // NFA states (their number is what is left).
  key_.clear();
  key_.push_back(succ.fresh_last ? 1U : 0U);
  key_.push_back(static_cast<std::uint32_t>(succ.ends.size()));
  key_.insert(key_.end(), succ.ends.begin(), succ.ends.end());
  key_.insert(key_.end(), succ.nfa.begin(), succ.nfa.end());
  if (slots_.empty()) {
    // The first state: room for the few a short search makes, at once.
    constexpr std::size_t kFirstStates = 8;
    slots_.assign(2 * kFirstStates, -1);
    key_at_.reserve(kFirstStates + 1);
    key_at_.push_back(0);
    keys_.reserve(kFirstStates * (key_.size() + 2));
    states_.reserve(kFirstStates);
    flags_.reserve(kFirstStates);
    const std::size_t cells = kFirstStates * static_cast<std::size_t>(stride_);
    fast_.reserve(cells);
    next_.reserve(cells);
    action_.reserve(cells);
  }
  std::int32_t* slot = Slot(key_.data(), key_.size(), HashKey(key_.data(), key_.size()));
  if (*slot >= 0) return *slot * stride_;

  const std::size_t cost = 2 * key_.size() * sizeof(std::uint32_t) +
                           static_cast<std::size_t>(stride_) * 12 + sizeof(State) + 64;
  if (!states_.empty() && bytes_ + cost > budget_) {
    bytes_ += cost;  // marks the cache as full
    return -1;
  }
  bytes_ += cost;
  State st;
  st.fresh_last = succ.fresh_last;
  st.aged = static_cast<std::int32_t>(succ.ends.size()) - (succ.fresh_last ? 1 : 0);
  st.dead = succ.ends.empty();
  std::size_t begin = 0;
  [[maybe_unused]] std::uint32_t younger_than = n_ + 1;  // below every state of the older groups
  for (std::size_t g = 0; g < succ.ends.size(); ++g) {
    for (std::size_t k = begin; k < succ.ends[g]; ++k) {
      if (succ.nfa[k] == n_) st.accept_group = static_cast<std::int32_t>(g);
      // The group order of the header: an older group is further along.
      assert(mode_ == Mode::kReverse || mode_ == Mode::kReverseUnanchored ||
             mode_ == Mode::kFirstEnd || succ.nfa[k] < younger_than);
    }
    if (succ.ends[g] > begin)
      younger_than =
          *std::min_element(succ.nfa.begin() + static_cast<std::ptrdiff_t>(begin),
                            succ.nfa.begin() + static_cast<std::ptrdiff_t>(succ.ends[g]));
    begin = succ.ends[g];
  }
  const auto id = static_cast<std::int32_t>(states_.size()) * stride_;
  *slot = id / stride_;
  states_.push_back(st);
  flags_.push_back(0);
  fast_.resize(fast_.size() + static_cast<std::size_t>(stride_), -1);
  next_.resize(next_.size() + static_cast<std::size_t>(stride_), -1);
  action_.resize(action_.size() + static_cast<std::size_t>(stride_), -1);
  const std::uint32_t* const old_keys = keys_.data();
  keys_.insert(keys_.end(), key_.begin(), key_.end());
  key_at_.push_back(static_cast<std::uint32_t>(keys_.size()));
  if (keys_.data() != old_keys) {
    for (std::size_t i = 0; i < states_.size(); ++i) View(i);  // the arena moved
  } else {
    View(states_.size() - 1);
  }
  if (2 * states_.size() > slots_.size()) {
    // Half full: twice the slots, every state placed again.
    slots_.assign(2 * slots_.size(), -1);
    for (std::size_t i = 0; i < states_.size(); ++i) {
      const std::uint32_t* const key = keys_.data() + key_at_[i];
      const std::size_t size = key_at_[i + 1] - key_at_[i];
      *Slot(key, size, HashKey(key, size)) = static_cast<std::int32_t>(i);
    }
  }
  State& added = states_.back();
  Analyse(added, id);
  flags_.back() = static_cast<std::uint8_t>(
      (added.dead ? kDead : 0) | (added.accept_group >= 0 ? kAccept : 0) |
      (added.accel ? kAccel : 0) | (added.accel && added.use_start_finder ? kStartFind : 0));
  return id;
}

void Dfa::View(std::size_t i) {
  const std::uint32_t* const key = keys_.data() + key_at_[i];
  const std::size_t groups = key[1];
  const std::size_t size = key_at_[i + 1] - key_at_[i];
  states_[i].ends = Span(key + 2, groups);
  states_[i].nfa = Span(key + 2 + groups, size - 2 - groups);
}

std::size_t Dfa::HashKey(const std::uint32_t* key, std::size_t size) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
  for (std::size_t i = 0; i < size; ++i) {
    h = (h ^ key[i]) * 0x100000001B3ULL;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h ^ (h >> 32));
}

std::int32_t* Dfa::Slot(const std::uint32_t* key, std::size_t size, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::int32_t& slot = slots_[at];
    if (slot < 0) return &slot;
    const auto i = static_cast<std::size_t>(slot);
    if (key_at_[i + 1] - key_at_[i] == size &&
        std::equal(key, key + size, keys_.data() + key_at_[i]))
      return &slot;
  }
}

void Dfa::Analyse(State& st, std::int32_t id) {
  if (mode_ == Mode::kReverse || mode_ == Mode::kReverseUnanchored || st.dead) return;
  if ((mode_ == Mode::kUnanchored || mode_ == Mode::kFirstEnd) && start_ == -1 &&
      start_finder_ != nullptr) {
    // The initial state: the start finder knows its escapes best.
    st.use_start_finder = start_finder_->Useful();
    st.accel = st.use_start_finder;
    if (st.accel) return;
  }
  AnalyseEscapes(st, id);
}

void Dfa::AnalyseEscapes(State& st, std::int32_t id) {
  if (static_cast<std::size_t>(stride_) * st.nfa.size() > kAnalyseLimit) return;
  // The bytes that leave the state, or stay but change the start array.
  std::uint8_t escapes[256];  // by class: 1 when it escapes (every class is written)
  int loops = 0;
  for (int c = 0; c < prog_.class_count; ++c) {
    Step(st, prog_.class_byte[static_cast<std::size_t>(c)], probe_);
    const bool self = Pure(st, probe_) && probe_.fresh_last == st.fresh_last &&
                      st.nfa.Equals(probe_.nfa) && st.ends.Equals(probe_.ends);
    loops += self ? 1 : 0;
    escapes[c] = self ? 0 : 1;
  }
  if (loops == 0) return;
  // The loops are transitions now known: into the state itself, pure (no
  // action), and never fast while the state jumps (Refresh rewrites them
  // when it stops), as Compute would make them on their first use.
  for (int c = 0; c < prog_.class_count; ++c)
    if (escapes[c] == 0) next_[static_cast<std::size_t>(id + c)] = id;
  // One pass over the bytes, whatever the number of classes, each word
  // gathered in a register.
  std::array<std::uint64_t, 4> words{};
  for (std::size_t w = 0; w < 4; ++w) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 64; ++k)
      bits |= std::uint64_t{escapes[prog_.byte_class[64 * w + k]]} << k;
    words[w] = bits;
  }
  const TSetOfChar escape = TSetOfChar::FromWords(words);
  st.escape = ByteFinder(escape);
  st.accel = true;
}

bool Dfa::FastOk(const State& from, std::int32_t target, bool pure) const {
  if (!pure) return false;
  const State& to = Info(target);
  if (mode_ == Mode::kReverse)
    return !to.dead && (to.accept_group >= 0) == (from.accept_group >= 0);
  if (to.dead || to.accel) return false;
  // Reaching the accepting state decides an unanchored or anchored search
  // unless the match must also reach the end.
  return !(to.accept_group >= 0 && !prog_.end_anchored);
}

std::int32_t Dfa::MakeStart() {
  // The scratch successors hold at most every NFA state once (marks), and
  // one group a state: room for that now, not by doubling state by state.
  const std::size_t most = std::size_t{n_} + 1;
  for (Successor* s : {&succ_, &probe_}) {
    s->nfa.reserve(most);
    s->ends.reserve(most);
    s->keep.reserve(most);
  }
  key_.reserve(2 * most + 2);
  Successor& init = succ_;
  init.nfa.clear();
  init.ends.clear();
  init.keep.clear();
  init.fresh_last = false;
  marks_.NextRound();
  AddClosure(0, init);
  std::sort(init.nfa.begin(), init.nfa.end());
  init.ends.push_back(static_cast<std::uint32_t>(init.nfa.size()));
  init.fresh_last = true;  // started at the current position
  if (mode_ == Mode::kFirstEnd) OneGroup(init);
  start_ = Intern(init);  // the first state always fits
  return start_;
}

std::int32_t Dfa::Compute(std::int32_t state, int cls) {
  const auto idx = static_cast<std::size_t>(state + cls);
  Step(Info(state), prog_.class_byte[static_cast<std::size_t>(cls)], succ_);
  const bool pure = Pure(Info(state), succ_);
  const std::int32_t target = Intern(succ_);  // may move states_
  if (target < 0) return -1;
  next_[idx] = target;
  if (!pure) {
    const State& from = Info(state);
    Action a;
    a.old_aged = from.aged;
    a.keep = succ_.keep;
    bool push = from.fresh_last && a.keep.size() == static_cast<std::size_t>(from.aged) + 1;
    for (std::size_t i = 0; push && i < a.keep.size(); ++i) push = a.keep[i] == i;
    a.kind = push             ? Action::Kind::kPush
             : a.keep.empty() ? Action::Kind::kClear
                              : Action::Kind::kGeneral;
    action_[idx] = static_cast<std::int32_t>(actions_.size());
    actions_.push_back(std::move(a));
    bytes_ += succ_.keep.size() * sizeof(std::uint16_t) + sizeof(Action);
  }
  fast_[idx] = FastOk(Info(state), target, pure) ? target : -1;
  return target;
}

void Dfa::DropAccel(std::int32_t state) {
  State& st = states_[static_cast<std::size_t>(state >> shift_)];
  // The shuffle table's special states change.
  if (shuffle_) bytes_ -= sizeof(ShuffleTable);
  shuffle_.reset();
  shuffle_tried_ = false;
  if (st.use_start_finder) {
    // The start finder's jumps were short: the state's own escapes may
    // still jump far (the run of «a*» in «a*b» on a text of «a»).
    st.use_start_finder = false;
    st.accel = false;
    AnalyseEscapes(st, state);
    if (st.accel) {
      st.accel_calls = 0;
      st.accel_bytes = 0;
      flags_[static_cast<std::size_t>(state >> shift_)] = static_cast<std::uint8_t>(
          (flags_[static_cast<std::size_t>(state >> shift_)] & ~kStartFind) | kAccel);
      return;
    }
  }
  // Stop jumping, and let the transitions into this state run from the
  // table again.
  st.accel = false;
  flags_[static_cast<std::size_t>(state >> shift_)] &=
      static_cast<std::uint8_t>(~(kAccel | kStartFind));
  Refresh(state);
}

void Dfa::Refresh(std::int32_t target) {
  // Rewriting the known transitions into the state costs a pass over the
  // table; past a size that pass is skipped, so that the work stays linear
  // in the bytes searched: the old transitions then keep taking the slow
  // path (correct, a little slower), new ones go straight to the table.
  constexpr std::size_t kRefreshLimit = std::size_t{1} << 16;
  if (next_.size() > kRefreshLimit) return;
  for (std::size_t idx = 0; idx < next_.size(); ++idx) {
    if (next_[idx] != target) continue;
    const auto from = static_cast<std::int32_t>(idx) >> shift_ << shift_;
    fast_[idx] = FastOk(Info(from), target, action_[idx] < 0) ? target : -1;
  }
}

}  // namespace rx::engine
