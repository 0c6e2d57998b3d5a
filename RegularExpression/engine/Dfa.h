// Dfa: a lazily built deterministic automaton over ordered groups of NFA
// states, which finds the leftmost START of a match in one forward pass.
//
// How it works.  Simulating the NFA of a Program (Program.h) from every
// start position at once, each live thread is an NFA state together with
// the start it came from; when two threads reach the same state only the
// one with the earlier start is kept, since from there on they behave alike
// and the earlier start is the better answer (Pike-VM order).  A DFA state
// is the list of live NFA states cut into groups of equal start, oldest
// group first.  The actual start of each group is not part of the DFA
// state: the scanner keeps it in a small array beside the state, and a
// transition says how that array changes (which groups survive, whether
// the youngest group, started at the byte just read, survives too).  Most
// transitions leave the array alone and run as one table look-up a byte;
// only those that change it, or that reach a state needing attention, take
// the slow path.  The last group may be "fresh": the threads started at the
// current position, whose start is the position itself and needs no entry.
//
// For these chain programs the groups come out in decreasing NFA state
// order (an older thread is always further along), so the accepting state,
// when present, is in the oldest group: the first time it appears, its
// group's start is the leftmost matching start, and no second pass is
// needed.  The scanner still checks that the group is the oldest and hands
// over to the NFA simulation otherwise, so the answer never rests on that
// property.
//
// Modes.  Unanchored: a fresh thread enters at every position.  Anchored:
// only at the first.  Reverse: anchored, fed the text backwards over the
// reversed program; used to find, from the end of the text, the lowest
// start of an end-anchored match, where only entering and leaving an
// accepting state matter.  Reverse unanchored: fed backwards with a fresh
// thread at every position; used to learn whether a pattern occurs at all
// (for «.*» at the head of a pattern).  The reverse modes keep no starts and
// do not accelerate.  First end: unanchored and forwards, but every thread
// in one group, so that no transition touches a start array and the scan
// is one table look-up a byte up to the first accepting byte, where the
// first match ends; the initial state jumps with the start finder, other
// states with their escapes, as in the unanchored mode.  (For these chains
// the leftmost start has a match that ends there too, by the group order
// above; a reverse run anchored at that end finds it.)  A first-end
// automaton of at most 32 states is also built whole, on a long text, into
// a byte-shuffle table (ShuffleScan.h) that crosses the stretches between
// special states 16 bytes a round, with no table load on the chain from
// byte to byte: the table loop is bound by the latency of its loads
// (several cycles a byte) where the shuffles cost about one.
//
// Acceleration.  A state whose pure self-loops cover most bytes (the
// initial state of an unanchored search, the run of «.*» or of «a*» in
// «a*a*b») is marked; the scanner then jumps with a ByteFinder to the next
// byte that leaves it.  The initial state of an unanchored search uses the
// plan's StartFinder instead.  A state whose jumps turn out short loses its
// mark.
//
// Cost.  A known transition is one table load; a new one costs O(n) to
// compute (n = items), plus O(n · classes) once per new state for the
// acceleration test when that product is small.  States and transitions
// live in a cache bounded by a memory budget; when it is full the scanner
// carries on with the NFA simulation (PikeVm.h), so the time stays
// O(text × pattern) and the memory bounded whatever the pattern.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RegularExpression/engine/Finders.h"
#include "RegularExpression/engine/Marks.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/ShuffleScan.h"

namespace rx::engine {

class Dfa {
 public:
  enum class Mode : std::uint8_t {
    kUnanchored,
    kAnchored,
    kReverse,
    kReverseUnanchored,
    kFirstEnd,  ///< unanchored, every thread in one group: where the first match ends
  };

  /// A run of numbers held by the automaton (a state's part of its key).
  class Span {
   public:
    Span() = default;
    Span(const std::uint32_t* data, std::size_t size) : data_(data), size_(size) {}
    /// How many numbers.
    std::size_t size() const { return size_; }
    /// True when there are none.
    bool empty() const { return size_ == 0; }
    /// The number at `i` (< size()).
    std::uint32_t operator[](std::size_t i) const { return data_[i]; }
    /// True when `v` holds the same numbers.
    bool Equals(const std::vector<std::uint32_t>& v) const {
      return v.size() == size_ && std::equal(v.begin(), v.end(), data_);
    }

   private:
    const std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
  };

  /// What the scanner must know about a state.
  struct State {
    Span nfa;                        ///< NFA states, group after group
    Span ends;                       ///< end offset in `nfa` of each group
    bool fresh_last = false;         ///< the last group started at the current position
    std::int32_t aged = 0;           ///< groups whose start the scanner keeps
    std::int32_t accept_group = -1;  ///< group holding the accepting NFA state
    bool dead = false;               ///< no thread at all
    bool accel = false;              ///< skip with `escape` (or the StartFinder)
    bool use_start_finder = false;   ///< the initial state of an unanchored search
    ByteFinder escape;               ///< bytes that leave the state or change it
    std::uint32_t accel_calls = 0;
    std::uint64_t accel_bytes = 0;
  };

  /// How a transition changes the scanner's start array.
  struct Action {
    enum class Kind : std::uint8_t {
      kPush,     ///< every aged group survives, and so does the old fresh one
      kClear,    ///< no aged group survives, nor the old fresh one
      kGeneral,  ///< see `keep`
    };
    Kind kind = Kind::kGeneral;
    std::int32_t old_aged = 0;        ///< aged groups before the transition
    std::vector<std::uint16_t> keep;  ///< source group of each new aged group
  };

  /// Per-state flags (Flags()).
  static constexpr std::uint8_t kDead = 1;
  static constexpr std::uint8_t kAccept = 2;
  static constexpr std::uint8_t kAccel = 4;
  static constexpr std::uint8_t kStartFind = 8;  ///< kAccel with the StartFinder

  /// An automaton for `prog` in `mode`, using at most about `budget` bytes.
  /// `start_finder` (may be null) serves the initial unanchored state.
  Dfa(const Program& prog, Mode mode, std::size_t budget, const StartFinder* start_finder);

  /// The initial state (premultiplied id), made on first use.
  std::int32_t Start() { return start_ >= 0 ? start_ : MakeStart(); }
  /// Table row length, a power of two: state ids are multiples of it, so a
  /// transition is FastTable()[id + class].
  std::int32_t Stride() const { return stride_; }
  /// Transitions that may be taken without looking: pure, and into a state
  /// needing no attention.  -1 elsewhere.  The pointers into the tables
  /// change when states are added.
  const std::int32_t* FastTable() const { return fast_.data(); }
  /// Every known transition (-1: not computed yet).
  const std::int32_t* NextTable() const { return next_.data(); }
  /// The action of every known transition (-1: the start array stays).
  const std::int32_t* ActionTable() const { return action_.data(); }
  /// An action named by ActionTable().
  const Action& ActionAt(std::int32_t a) const { return actions_[static_cast<std::size_t>(a)]; }
  /// kDead, kAccept, kAccel and kStartFind of a state.
  std::uint8_t Flags(std::int32_t state) const {
    return flags_[static_cast<std::size_t>(state >> shift_)];
  }
  /// The flags of every state: those of `state` are FlagTable()[state >>
  /// Shift()].  The pointer changes when states are added.
  const std::uint8_t* FlagTable() const { return flags_.data(); }
  /// log2 of Stride().
  int Shift() const { return shift_; }
  /// The byte classes.
  const std::uint8_t* Classes() const { return prog_.byte_class.data(); }
  /// How many byte classes there are.
  int ClassCount() const { return prog_.class_count; }
  /// The whole automaton as a byte-shuffle table (ShuffleScan.h), for the
  /// first-end scan: made on first call, and again after a state has lost
  /// its acceleration; null when it does not fit.  It builds every
  /// reachable state: the table pointers change.
  const ShuffleTable* Shuffle() {
    if (!shuffle_tried_) {
      shuffle_tried_ = true;
      shuffle_ = ShuffleTable::Make(*this);
      if (shuffle_) bytes_ += sizeof(ShuffleTable);
    }
    return shuffle_.get();
  }

  /// Counts a search run on the automaton: true from the second on, when
  /// tables that would cost a first search more than they save it pay.
  bool Again() { return searches_++ > 0; }

  /// The transition from `state` on a byte of class `cls`, computed if
  /// new; -1 when the cache is full.
  std::int32_t Next(std::int32_t state, int cls) {
    const std::int32_t known = next_[static_cast<std::size_t>(state + cls)];
    return known >= 0 ? known : Compute(state, cls);
  }
  /// The state behind a premultiplied id.
  const State& Info(std::int32_t state) const {
    return states_[static_cast<std::size_t>(state >> shift_)];
  }
  /// Records one jump of an accelerated state; drops the mark when jumps
  /// stay short, and then returns true (the fast table has changed).
  bool CountJump(std::int32_t state, std::size_t bytes) {
    State& st = states_[static_cast<std::size_t>(state >> shift_)];
    ++st.accel_calls;
    st.accel_bytes += bytes;
    // Jumps of a few bytes cost more than they save.
    if (st.accel_calls < 64 || st.accel_bytes >= 16 * static_cast<std::uint64_t>(st.accel_calls))
      return false;
    DropAccel(state);
    return true;
  }
  /// True when the cache has grown past its budget.
  bool Full() const { return bytes_ > budget_; }
  /// The start finder of the initial state.
  const StartFinder* Finder() const { return start_finder_; }
  /// Storage for the start array of the one scanner that runs this
  /// automaton, kept between searches so that a search allocates nothing.
  std::vector<std::int64_t>& StartsScratch() { return starts_scratch_; }

 private:
  struct Successor {
    std::vector<std::uint32_t> nfa, ends;
    std::vector<std::uint16_t> keep;
    bool fresh_last = false;
  };
  std::int32_t MakeStart();
  std::int32_t Compute(std::int32_t state, int cls);  // Next, not known yet
  void AddClosure(std::uint32_t s, Successor& out);
  static void OneGroup(Successor& s);
  void Step(const State& from, std::uint8_t byte, Successor& out);
  bool Pure(const State& from, const Successor& succ) const;
  std::int32_t Intern(const Successor& succ);
  void View(std::size_t i);  // points state i's nfa and ends at its key
  static std::size_t HashKey(const std::uint32_t* key, std::size_t size);
  // The slot of the key: its state's, or the empty one where it goes.
  std::int32_t* Slot(const std::uint32_t* key, std::size_t size, std::size_t hash);
  // The acceleration of state `st`, whose id is `id`.
  void Analyse(State& st, std::int32_t id);
  void AnalyseEscapes(State& st, std::int32_t id);
  bool FastOk(const State& from, std::int32_t target, bool pure) const;
  void Refresh(std::int32_t target);
  void DropAccel(std::int32_t state);

  const Program& prog_;
  Mode mode_;
  std::size_t budget_;
  const StartFinder* start_finder_;
  std::uint32_t n_;  // the accepting NFA state
  std::int32_t stride_;
  int shift_;  // stride_ = 1 << shift_
  std::vector<State> states_;
  std::vector<std::uint8_t> flags_;
  // The states by key: every state's key back to back in `keys_` (state i
  // from key_at_[i] to key_at_[i + 1]; its State's nfa and ends are views
  // of it), found through an open-addressed table of state numbers (-1:
  // empty), so that a new state costs no node, string or vector of its own.
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> key_at_;
  std::vector<std::int32_t> slots_;
  std::vector<std::int32_t> fast_, next_, action_;
  std::vector<Action> actions_;
  std::int32_t start_ = -1;
  std::size_t bytes_ = 0;
  std::unique_ptr<ShuffleTable> shuffle_;
  bool shuffle_tried_ = false;
  std::uint64_t searches_ = 0;
  // Scratch space.
  std::vector<std::int64_t> starts_scratch_;
  Marks marks_;
  Successor succ_, probe_;
  std::vector<std::uint32_t> key_;
};

}  // namespace rx::engine
