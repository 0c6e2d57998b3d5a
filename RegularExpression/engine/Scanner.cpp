// The forward scan over the DFA with its start array, the hand-over to the
// NFA simulation, and the backward scan for end-anchored programs.  See
// Scanner.h.
#include "RegularExpression/engine/Scanner.h"

#include <algorithm>
#include <cassert>

namespace rx::engine {

ForwardScanner::ForwardScanner(const Program& prog, Dfa* dfa, std::int64_t first)
    : prog_(prog),
      dfa_(dfa),
      starts_(dfa != nullptr ? dfa->StartsScratch() : own_starts_),
      position_(first) {
  if (dfa_ != nullptr) {
    starts_.clear();
    state_ = dfa_->Start();
  } else {
    pike_ = std::make_unique<PikeVm>(prog_, !prog_.start_anchored);
    pike_->Reset(first);
  }
}

std::int64_t ForwardScanner::GroupStart(const Dfa::State& st, std::int32_t group) const {
  return group < st.aged ? starts_[static_cast<std::size_t>(group)] : position_;
}

void ForwardScanner::ApplyGeneral(const Dfa::Action& action) {
  // position_ is that of the byte just read: the old fresh group's start.
  // The kept groups are a subsequence in order: compact in place.
  std::size_t j = 0;
  for (const std::uint16_t k : action.keep) {
    const std::int64_t start = k < action.old_aged ? starts_[k] : position_;
    if (j < starts_.size()) {
      starts_[j] = start;
    } else {
      starts_.push_back(start);
    }
    ++j;
  }
  starts_.resize(j);
}

void ForwardScanner::HandOver() {
  const Dfa::State& st = dfa_->Info(state_);
  std::vector<std::pair<std::uint32_t, std::int64_t>> threads;
  std::size_t begin = 0;
  for (std::size_t g = 0; g < st.ends.size(); ++g) {
    const std::int64_t start = GroupStart(st, static_cast<std::int32_t>(g));
    for (std::size_t k = begin; k < st.ends[g]; ++k) threads.emplace_back(st.nfa[k], start);
    begin = st.ends[g];
  }
  pike_ = std::make_unique<PikeVm>(prog_, !prog_.start_anchored);
  pike_->Load(threads, position_);
}

ForwardScanner::Status ForwardScanner::FeedDfa(const std::uint8_t*& p, const std::uint8_t* end,
                                               std::size_t hold) {
  // The tables are held in locals; they move only when a state is added
  // (Dfa::Next) or loses its acceleration (CountJump), and are fetched
  // again then.
  const std::uint8_t* const cls = dfa_->Classes();
  const int shift = dfa_->Shift();
  const std::int32_t* fast = dfa_->FastTable();
  const std::int32_t* next = dfa_->NextTable();
  const std::int32_t* action = dfa_->ActionTable();
  const std::uint8_t* flags = dfa_->FlagTable();
  const StartFinder* const finder = dfa_->Finder();
  StartFinder::Cursor& cursor = cursor_;
  cursor.NewPiece(p);
  const std::uint8_t* const first = p;
  const std::int64_t first_position = position_;
  std::int32_t s = state_;
  for (;;) {
    if (const std::uint8_t f = flags[s >> shift]; (f & Dfa::kAccel) != 0) {
      const bool start_find = (f & Dfa::kStartFind) != 0;
      const std::uint8_t* to =
          start_find ? finder->Next(cursor, p, end) : dfa_->Info(s).escape.Find(p, end);
      if (dfa_->CountJump(s, static_cast<std::size_t>(to - p))) fast = dfa_->FastTable();
      p = to;
      if (p == end) break;
      if (start_find && static_cast<std::size_t>(end - p) <= std::min(hold, finder->Lookahead())) {
        // The starts from p on are not judged yet: the next piece begins
        // here, in this state, which keeps no start.
        assert(dfa_->Info(s).aged == 0);
        break;
      }
    }
    // The hot loop: pure transitions into plain states.
    while (p < end) {
      const std::int32_t t = fast[s + cls[*p]];
      if (t < 0) break;
      s = t;
      ++p;
    }
    if (p == end) break;

    // A transition that needs a look: not built yet, changing the start
    // array, or into a state that needs attention.
    // The tables held in locals are the automaton's current ones.
    assert(fast == dfa_->FastTable() && next == dfa_->NextTable() &&
           action == dfa_->ActionTable() && flags == dfa_->FlagTable());
    const int c = cls[*p];
    const auto idx = static_cast<std::size_t>(s + c);
    std::int32_t t = next[idx];
    if (t < 0) {
      t = dfa_->Next(s, c);
      if (t < 0) {  // the cache is full: the NFA simulation goes on from here
        position_ = first_position + (p - first);
        state_ = s;
        HandOver();
        return Status::kMore;
      }
      fast = dfa_->FastTable();
      next = dfa_->NextTable();
      action = dfa_->ActionTable();
      flags = dfa_->FlagTable();
    }
    if (const std::int32_t a = action[idx]; a >= 0) {
      // position_ becomes that of the byte just read: the old fresh
      // group's start.
      position_ = first_position + (p - first);
      const Dfa::Action& act = dfa_->ActionAt(a);
      switch (act.kind) {
        case Dfa::Action::Kind::kPush:
          starts_.push_back(position_);
          break;
        case Dfa::Action::Kind::kClear:
          starts_.clear();
          break;
        case Dfa::Action::Kind::kGeneral:
          ApplyGeneral(act);
          break;
      }
    }
    s = t;
    ++p;
    const std::uint8_t f = flags[s >> shift];
    if ((f & (Dfa::kDead | Dfa::kAccept)) == 0) continue;
    position_ = first_position + (p - first);
    state_ = s;
    if ((f & Dfa::kDead) != 0) return Status::kDead;
    if (!prog_.end_anchored) {
      const Dfa::State& to = dfa_->Info(s);
      if (to.accept_group == 0) {
        match_ = GroupStart(to, 0);
        return Status::kMatch;
      }
      HandOver();  // an older group is alive: let the simulation decide
      const Status st = pike_->Settle();
      if (st == Status::kMatch) match_ = pike_->Match();
      return st;
    }
  }
  state_ = s;
  position_ = first_position + (p - first);
  return Status::kMore;
}

ForwardScanner::Status ForwardScanner::Feed(const std::uint8_t* data, std::size_t size,
                                            std::size_t hold) {
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  if (!pike_) {
    const Status st = FeedDfa(p, end, hold);
    if (st != Status::kMore || !pike_) return st;
  }
  const Status st = pike_->Feed(p, end);
  position_ = pike_->Position();
  if (st == Status::kMatch) match_ = pike_->Match();
  return st;
}

ForwardScanner::Status ForwardScanner::End(std::int64_t length) {
  if (pike_) {
    const Status st = pike_->End(length);
    if (st == Status::kMatch) match_ = pike_->Match();
    return st;
  }
  if (!prog_.end_anchored) return Status::kDead;
  const Dfa::State& st = dfa_->Info(state_);
  if (st.accept_group < 0) return Status::kDead;
  const std::int64_t start = GroupStart(st, st.accept_group);
  if (start > length) return Status::kDead;  // only the empty match at the end
  match_ = start;
  return Status::kMatch;
}

std::int64_t ForwardScanner::LowestLive() const {
  if (pike_) return pike_->LowestLive();
  const Dfa::State& st = dfa_->Info(state_);
  if (st.dead) return PikeVm::kNone;
  return st.aged > 0 ? starts_[0] : position_;
}

std::int64_t ReverseLowestStart(Dfa& dfa, const std::uint8_t* text, std::int64_t length,
                                std::int64_t* read) {
  std::int32_t s = dfa.Start();
  const std::uint8_t* const cls = dfa.Classes();
  const std::int32_t* fast = dfa.FastTable();
  const std::uint8_t* const last = text + length;
  const std::uint8_t* p = last;  // the next byte to read is p[-1]
  std::int64_t best = 0;
  for (;;) {
    // Within a run of pure transitions the accepting flag does not change,
    // so the lowest accepting position of a run is where the run ends.
    while (p > text) {
      const std::int32_t t = fast[s + cls[p[-1]]];
      if (t < 0) break;
      s = t;
      --p;
    }
    if ((dfa.Flags(s) & Dfa::kAccept) != 0 && p < last) best = (p - text) + 1;
    if (p == text) break;
    const std::int32_t t = dfa.Next(s, cls[p[-1]]);
    if (t < 0) return -1;
    fast = dfa.FastTable();
    s = t;
    --p;
    if ((dfa.Flags(s) & Dfa::kDead) != 0) break;
  }
  if (read != nullptr) *read += last - p;
  return best;
}

namespace {

// Bytes read by the table before the shuffle scan takes over.
constexpr std::ptrdiff_t kProbe = 32;

// Pure transitions into plain states from `state` over [p, stop), four a
// round: where the first other transition is, or `stop`.  `quiet` becomes
// the last end of a round in state `initial` (chosen without a branch: on a
// dense text that is as good as random).
inline const std::uint8_t* TableRun(const std::int32_t* fast, const std::uint8_t* cls,
                                    std::int32_t initial, std::int32_t& state,
                                    const std::uint8_t* p, const std::uint8_t* stop,
                                    const std::uint8_t*& quiet) {
  std::int32_t s = state;
  const std::uint8_t* last_quiet = quiet;
  for (;;) {
    if (stop - p < 4) {
      while (p < stop) {
        const std::int32_t t = fast[s + cls[*p]];
        if (t < 0) break;
        s = t;
        ++p;
      }
      break;
    }
    std::int32_t t = fast[s + cls[p[0]]];
    if (t < 0) break;
    s = t;
    t = fast[s + cls[p[1]]];
    if (t < 0) {
      p += 1;
      break;
    }
    s = t;
    t = fast[s + cls[p[2]]];
    if (t < 0) {
      p += 2;
      break;
    }
    s = t;
    t = fast[s + cls[p[3]]];
    if (t < 0) {
      p += 3;
      break;
    }
    s = t;
    p += 4;
    last_quiet = s == initial ? p : last_quiet;
  }
  state = s;
  quiet = last_quiet;
  return p;
}

}  // namespace

FirstEndScanner::FirstEndScanner(Dfa& dfa, std::int64_t first, std::int64_t shuffle_after)
    : dfa_(dfa),
      state_(dfa.Start()),  // first: it may add the first state to the tables
      position_(first),
      quiet_(first),
      shuffle_from_(first + shuffle_after) {}

FirstEndScanner::Status FirstEndScanner::Feed(const std::uint8_t* data, std::size_t size,
                                              std::size_t hold) {
  Dfa& dfa = dfa_;
  if (!shuffle_tried_ && position_ >= shuffle_from_) {
    shuffle_tried_ = true;
    shuffle_ = dfa.Shuffle();  // before the tables are fetched: it adds states
  }
  const std::uint8_t* const cls = dfa.Classes();
  const int shift = dfa.Shift();
  const std::int32_t initial = dfa.Start();
  const std::int32_t* fast = dfa.FastTable();
  const std::uint8_t* flags = dfa.FlagTable();
  const StartFinder* const finder = dfa.Finder();
  StartFinder::Cursor& cursor = cursor_;
  cursor.NewPiece(data);
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  const std::uint8_t* quiet = nullptr;  // in this piece, once seen
  std::int32_t s = state_;
  Status status = Status::kMore;
  for (;;) {
    if (const std::uint8_t f = flags[s >> shift]; (f & Dfa::kAccel) != 0) {
      const bool start_find = (f & Dfa::kStartFind) != 0;
      const std::uint8_t* const to =
          start_find ? finder->Next(cursor, p, end) : dfa.Info(s).escape.Find(p, end);
      if (dfa.CountJump(s, static_cast<std::size_t>(to - p))) {
        // The state lost its mark: the shuffle table is made anew (the
        // flags are fetched again after the next transition).
        shuffle_ = shuffle_ != nullptr ? dfa.Shuffle() : nullptr;
        fast = dfa.FastTable();
      }
      p = to;
      if (s == initial) quiet = p;
      if (p == end) break;
      if (start_find && static_cast<std::size_t>(end - p) <= std::min(hold, finder->Lookahead()))
        break;  // the next piece begins here, in the initial state
    }
    if (shuffle_ != nullptr) {
      // A few bytes by the table first: after a jump the scan often falls
      // back into the initial state within a few bytes, where a block of
      // shuffles would be undone.  Then long stretches of plain states, 16
      // bytes a round; the block that meets a special state is left to the
      // table loop below.
      const std::uint8_t* const probe = end - p > kProbe ? p + kProbe : end;
      p = TableRun(fast, cls, initial, s, p, probe, quiet);
      if (p == probe) p = shuffle_->Run(s, p, end, quiet);
    }
    p = TableRun(fast, cls, initial, s, p, end, quiet);
    if (p == end) break;
    const std::int32_t t = dfa.Next(s, cls[*p]);
    if (t < 0) {
      status = Status::kFull;
      break;
    }
    fast = dfa.FastTable();
    flags = dfa.FlagTable();
    s = t;
    ++p;
    if (s == initial) quiet = p;
    const std::uint8_t f = flags[s >> shift];
    if ((f & Dfa::kAccept) != 0) {
      status = Status::kEnd;
      break;
    }
    // A first-end automaton always has a fresh thread: never dead.
    assert((f & Dfa::kDead) == 0);
  }
  state_ = s;
  position_ += p - data;
  if (quiet != nullptr) quiet_ = position_ - (p - quiet);
  return status;
}

std::int64_t FirstMatchEnd(Dfa& dfa, const std::uint8_t* text, std::int64_t length) {
  // A long text pays for building the whole of a small automaton, once
  // the automaton has served a search before; on its first search only
  // past the first few kilobytes, so that the first of many searches of
  // short or early-matching texts does not build it.
  constexpr std::int64_t kShuffleFrom = 4096;
  const bool again = dfa.Again();
  FirstEndScanner scan(dfa, 1, again && length >= kShuffleFrom ? 0 : kShuffleFrom);
  const std::int64_t first = std::min(length, kShuffleFrom);
  for (std::int64_t from = 0, to = first; from < length; from = to, to = length) {
    switch (scan.Feed(text + from, static_cast<std::size_t>(to - from))) {
      case FirstEndScanner::Status::kEnd:
        return scan.Position() - 1;
      case FirstEndScanner::Status::kFull:
        return -2;
      case FirstEndScanner::Status::kMore:
        break;
    }
  }
  return -1;
}

int MatchesAtStart(Dfa& dfa, const std::uint8_t* text, std::int64_t length) {
  std::int64_t budget = length;  // every byte: the answer is never undecided
  return MatchesWithin(dfa, text, length, budget);
}

int MatchesWithin(Dfa& dfa, const std::uint8_t* text, std::int64_t length, std::int64_t& budget) {
  std::int32_t s = dfa.Start();
  if ((dfa.Flags(s) & Dfa::kAccept) != 0) return 1;
  const std::uint8_t* const cls = dfa.Classes();
  const std::int32_t* fast = dfa.FastTable();
  const std::uint8_t* p = text;
  // The bytes this check may read: a run that neither accepts nor dies
  // within the budget is left undecided.
  const bool capped = budget < length;
  const std::uint8_t* const end = text + (capped ? budget : length);
  int outcome = capped ? kUndecided : 0;
  while (p < end) {
    // A pure transition into a plain state: neither accepting nor dead.
    if (const std::int32_t t = fast[s + cls[*p]]; t >= 0) {
      s = t;
      ++p;
      continue;
    }
    const std::int32_t t = dfa.Next(s, cls[*p]);
    if (t < 0) return -2;
    fast = dfa.FastTable();
    s = t;
    ++p;
    const std::uint8_t f = dfa.Flags(s);
    if ((f & Dfa::kAccept) != 0) {
      outcome = 1;
      break;
    }
    if ((f & Dfa::kDead) != 0) {
      outcome = 0;
      break;
    }
  }
  budget -= p - text;
  return outcome;
}

std::int64_t LongestFrom(Dfa& dfa, const std::uint8_t* text, std::int64_t length) {
  // Loops of a state that stay this long are crossed with its escape
  // finder («.*» on to the end of the text); shorter ones, the common
  // case of an early match, cost less by the table.
  constexpr int kJumpAfter = 32;
  std::int32_t s = dfa.Start();
  const std::uint8_t* const cls = dfa.Classes();
  const std::int32_t* fast = dfa.FastTable();
  std::int64_t longest = (dfa.Flags(s) & Dfa::kAccept) != 0 ? 0 : -1;
  const std::uint8_t* p = text;
  const std::uint8_t* const end = text + length;
  int loops = 0;  // transitions of `s` into itself in a row
  while (p < end) {
    // A pure transition into a plain state: neither accepting nor dead.
    if (const std::int32_t t = fast[s + cls[*p]]; t >= 0) {
      s = t;
      ++p;
      loops = 0;
      continue;
    }
    const std::int32_t t = dfa.Next(s, cls[*p]);
    if (t < 0) return -2;
    fast = dfa.FastTable();
    loops = t == s ? loops + 1 : 0;
    s = t;
    ++p;
    const std::uint8_t f = dfa.Flags(s);
    if ((f & Dfa::kDead) != 0) break;
    if ((f & Dfa::kAccept) != 0) longest = p - text;
    if (loops >= kJumpAfter && (f & (Dfa::kAccel | Dfa::kStartFind)) == Dfa::kAccel) {
      // The state stays itself, accepting or not, up to the next byte
      // that leaves it.
      const std::uint8_t* const to = dfa.Info(s).escape.Find(p, end);
      if (dfa.CountJump(s, static_cast<std::size_t>(to - p))) fast = dfa.FastTable();
      if ((f & Dfa::kAccept) != 0) longest = to - text;
      p = to;
      loops = 0;
    }
  }
  return longest;
}

}  // namespace rx::engine
