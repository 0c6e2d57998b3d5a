// The search plan: which engine answers, and the reports to the observer.
//
// Made from a token list, the plan flattens it (Program.h) and picks, per
// search, the cheapest road that gives the step-by-step answer:
//   - a list of another shape than the builder's chain: step by step
//     (StepFallback.h);
//   - an empty text: no start position, 0;
//   - a program that can never match: 0, every start reported failed;
//   - a program of stars only, not end-anchored: position 1 matches the
//     empty string;
//   - end-anchored and of fixed length m (classes only): only the start
//     length − m + 1 can match, and it is checked directly;
//   - end-anchored, not start-anchored, a string, no observer: the lowest
//     start is found reading backwards from the end (Scanner.h), which for
//     «abc$» reads three bytes;
//   - led by «.*» (a star of every byte), neither anchored, a string, no
//     observer: the answer is 1 exactly when the rest occurs anywhere, so
//     the forward scan and a backward search for the rest (by automaton, or
//     by plain comparison when the rest is of classes only) take turns,
//     piece by piece, and the first to find it decides (an occurrence near
//     either end is found at once);
//   - otherwise the forward scan (Scanner.h): the lazy DFA with its start
//     array, the NFA simulation where the DFA cannot go on.  A
//     start-anchored program runs the anchored automaton from position 1
//     only.
// Streams take the forward road (or the step-by-step one), block by block.
//
// Reports.  With no observer nothing is counted per position.  With one,
// the text is fed in pieces (a string in `report_block` bytes, a stream in
// its blocks) and after each piece every start below the scanner's lowest
// live start is reported failed; a refusal ends the search there.
//
// Why a DFA with a start array rather than bit-parallel simulation or a
// second, backward pass for the start: for the builder's chains an older
// thread is always further along (one that fell behind a younger thread
// could have taken the younger one's path where they crossed), so the
// oldest group is the one that accepts first, and the start array is left
// alone by most transitions: the scan costs one table look-up a byte (about
// 1 ns here), the skip loops run at memchr speed, and the start comes with
// the match.  bench/RESULTS.md has the figures against other libraries.
//
// The automata are cached in the plan between searches.  A search that
// finds the cache in use (a progress handler searching with the same
// component) builds its own for the time of the search.  Like the
// component, a plan serves one thread at a time.
#include "RegularExpression/engine/SearchPlan.h"

#include <algorithm>
#include <utility>

#include "RegularExpression/engine/BlockReader.h"
#include "RegularExpression/engine/Dfa.h"
#include "RegularExpression/engine/Prefilter.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/Scanner.h"
#include "RegularExpression/engine/StepFallback.h"
#include "RegularExpression/engine/Verifier.h"

namespace rx::engine {

struct SearchPlan::Impl {
  class Lease;

  Tuning tuning;
  Program prog;
  Program reversed;
  StartFinder finder;
  Program tail;  // led by «.*»: the rest, reversed
  bool dotstar_head = false;
  bool fixed_tail = false;          // the rest is of classes only
  bool fixed_end_anchored = false;  // end-anchored, classes only
  TTokenList tokens;                // only for a list that is not a chain
  bool busy = false;                // the cached automata are in use (one thread, as the component)
  std::unique_ptr<Dfa> forward, backward, tail_dfa;
};

// The automata of one search: the plan's cached ones, or private ones when
// those are in use.
class SearchPlan::Impl::Lease {
 public:
  explicit Lease(Impl& impl)
      : impl_(impl),
        owner_(!std::exchange(impl.busy, true)),
        forward_(owner_ ? impl.forward : own_forward_),
        backward_(owner_ ? impl.backward : own_backward_),
        tail_dfa_(owner_ ? impl.tail_dfa : own_tail_) {}
  ~Lease() {
    if (owner_) impl_.busy = false;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  Dfa* Forward() {
    const Dfa::Mode mode =
        impl_.prog.start_anchored ? Dfa::Mode::kAnchored : Dfa::Mode::kUnanchored;
    return Ready(forward_, impl_.prog, mode, &impl_.finder);
  }
  Dfa* Backward() { return Ready(backward_, impl_.reversed, Dfa::Mode::kReverse, nullptr); }
  Dfa* Tail() { return Ready(tail_dfa_, impl_.tail, Dfa::Mode::kReverseUnanchored, nullptr); }

 private:
  // The automaton in `slot`, made anew when there is none or it is full;
  // null when the tuning allows no automaton at all.
  Dfa* Ready(std::unique_ptr<Dfa>& slot, const Program& prog, Dfa::Mode mode,
             const StartFinder* finder) {
    if (impl_.tuning.dfa_budget == 0) return nullptr;
    if (!slot || slot->Full())
      slot = std::make_unique<Dfa>(prog, mode, impl_.tuning.dfa_budget, finder);
    return slot.get();
  }

  Impl& impl_;
  bool owner_;
  std::unique_ptr<Dfa> own_forward_, own_backward_, own_tail_;
  std::unique_ptr<Dfa>& forward_;
  std::unique_ptr<Dfa>& backward_;
  std::unique_ptr<Dfa>& tail_dfa_;
};

namespace {

// Programs longer than this try start positions one by one first
// (Verifier.h).
constexpr std::size_t kLongProgram = 1024;

// A «.*» head's rest of classes up to this length is searched backwards by
// comparison rather than by automaton.
constexpr std::size_t kShortTail = 16;

// Reports failed starts in order, each at most once.
class Progress {
 public:
  Progress(StartObserver* observer, std::int64_t length) : observer_(observer), length_(length) {}
  // Every start up to `last` failed.
  bool Upto(std::int64_t last) {
    if (observer_ == nullptr) return true;
    last = std::min(last, length_);
    if (last <= reported_) return true;
    const std::int64_t first = reported_ + 1;
    reported_ = last;
    if (!observer_->StartsFailed(first, last)) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  SearchOutcome Matched(std::int64_t start) {
    if (!Upto(start - 1)) return {0, true};
    return {start, false};
  }
  SearchOutcome Failed() {
    if (!Upto(length_)) return {0, true};
    return {0, false};
  }
  bool Active() const { return observer_ != nullptr; }

 private:
  StartObserver* observer_;
  std::int64_t length_;
  std::int64_t reported_ = 0;
  bool stopped_ = false;
};

// Answers that need no byte of the text; true when `out` is decided.
bool Trivial(const Program& prog, std::int64_t length, Progress& progress, SearchOutcome& out) {
  if (length == 0) {
    out = {0, false};
    return true;
  }
  if (prog.never) {
    out = progress.Failed();
    return true;
  }
  if (prog.nullable && !prog.end_anchored) {
    out = {1, false};
    return true;
  }
  return false;
}

// An end-anchored program of m classes can only match at length − m + 1
// (and, start-anchored too, only when that is 1): one comparison decides.
SearchOutcome FixedAtEnd(const Program& prog, const std::uint8_t* data, std::int64_t length,
                         Progress& progress) {
  const auto m = static_cast<std::int64_t>(prog.items.size());
  const std::int64_t start = length - m + 1;
  // m = 0 («$»): only the empty match at length + 1, which is no start.
  if (m == 0 || start < 1 || (prog.start_anchored && start != 1)) return progress.Failed();
  for (std::int64_t j = 0; j < m; ++j)
    if (!prog.SetOf(static_cast<std::size_t>(j)).Contains(data[start - 1 + j]))
      return progress.Failed();
  return progress.Matched(start);
}

// Whether a rest of classes only (`tail`, reversed: item i is the rest's
// byte m − 1 − i) occurs with its first byte at some e in [to, back).  Each
// candidate costs one bit test unless its last byte fits, so a short rest
// is found at the speed of a plain loop, without the automaton's table
// walk; at worst m ≤ kShortTail tests a candidate.
bool FixedOccurs(const Program& tail, const std::uint8_t* data, std::size_t size, std::size_t to,
                 std::size_t back) {
  const std::size_t m = tail.items.size();
  if (size < m) return false;
  const ByteSet& last = tail.SetOf(0);
  for (std::size_t e = std::min(back, size - m + 1); e > to;) {
    --e;
    const std::uint8_t* at = data + e + m - 1;  // the rest's last byte
    if (!last.Contains(*at)) continue;
    std::size_t i = 1;
    while (i < m && tail.SetOf(i).Contains(at[-static_cast<std::ptrdiff_t>(i)])) ++i;
    if (i == m) return true;
  }
  return false;
}

// A program led by «.*»: 1 when the rest occurs anywhere in the text, else
// 0.  The backward search for the rest (`tail`, the rest reversed: with
// `tail_dfa`, or with FixedOccurs when that is null) and the forward scan
// take turns on pieces that double in size, so an occurrence near either
// end is found after little reading, and no more than about twice the
// bytes of the better direction are read.  Once they meet, the forward
// scan finishes alone (an occurrence across the meeting point is seen by
// it).
std::int64_t DotStarHead(const Program& prog, Dfa* forward, const Program& tail, Dfa* tail_dfa,
                         const std::uint8_t* data, std::int64_t length) {
  const auto size = static_cast<std::size_t>(length);
  // Made once the backward search did not decide at once; held by pointer,
  // so that a search decided by the first backward piece sets nothing up.
  std::unique_ptr<ForwardScanner> scan;
  std::int32_t back_state = tail_dfa != nullptr ? tail_dfa->Start() : 0;
  bool backward = true;
  std::size_t back = size;  // bytes [back, size) have been read backwards
  std::size_t piece = 4096;
  for (std::size_t front = 0; front < size; piece = std::min(piece * 2, std::size_t{1} << 20)) {
    if (backward && back > front) {
      const std::size_t to = back - std::min(piece, back - front);
      if (tail_dfa == nullptr) {
        if (FixedOccurs(tail, data, size, to, back)) return 1;
      } else {
        const Occurrence o = ReverseOccurs(*tail_dfa, data, back, to, back_state);
        if (o == Occurrence::kFound) return 1;
        backward = o == Occurrence::kNotYet;
      }
      back = to;
      if (backward && back == 0) return 0;  // the whole text, backwards: no occurrence
    }
    const std::size_t n = std::min(piece, size - front);
    if (!scan) scan = std::make_unique<ForwardScanner>(prog, forward);
    if (scan->Feed(data + front, n) == ForwardScanner::Status::kMatch) return scan->Match();
    front += n;
  }
  return scan && scan->End(length) == ForwardScanner::Status::kMatch ? scan->Match() : 0;
}

}  // namespace

SearchPlan::SearchPlan(const TTokenList& tokens) : SearchPlan(tokens, Tuning()) {}

SearchPlan::SearchPlan(const TTokenList& tokens, const Tuning& tuning)
    : impl_(std::make_unique<Impl>()) {
  impl_->tuning = tuning;
  impl_->tuning.report_block = std::max<std::size_t>(tuning.report_block, 1);
  impl_->prog = Flatten(tokens);
  if (!impl_->prog.chain) {
    impl_->tokens.Assign(tokens);
    return;
  }
  if (impl_->prog.end_anchored && !impl_->prog.start_anchored)
    impl_->reversed = impl_->prog.Reversed();
  if (!impl_->prog.start_anchored) impl_->finder = StartFinder(impl_->prog);
  const Program& prog = impl_->prog;
  impl_->fixed_end_anchored =
      prog.end_anchored && std::all_of(prog.items.begin(), prog.items.end(),
                                       [](const Item& i) { return i.kind == Item::Kind::kClass; });
  if (!prog.start_anchored && !prog.end_anchored && prog.items.size() >= 2 &&
      prog.items[0].kind == Item::Kind::kStar && prog.SetOf(0).Full()) {
    impl_->dotstar_head = true;
    impl_->tail = prog;
    impl_->tail.items.erase(impl_->tail.items.begin());
    impl_->tail = impl_->tail.Reversed();
    // A short rest of classes is compared directly (FixedOccurs); a long
    // one is left to the automaton, whose cost does not grow with it.
    impl_->fixed_tail = impl_->tail.items.size() <= kShortTail &&
                        std::all_of(impl_->tail.items.begin(), impl_->tail.items.end(),
                                    [](const Item& i) { return i.kind == Item::Kind::kClass; });
  }
}

SearchPlan::~SearchPlan() = default;

bool SearchPlan::Compiled() const { return impl_->prog.chain; }

SearchOutcome SearchPlan::Search(std::string_view text, StartObserver* observer) const {
  Impl& impl = *impl_;
  const auto length = static_cast<std::int64_t>(text.size());
  if (!impl.prog.chain) {
    ByteSource source(text);
    return StepFallback(impl.tokens, source, length, observer);
  }
  Progress progress(observer, length);
  SearchOutcome out;
  if (Trivial(impl.prog, length, progress, out)) return out;

  Impl::Lease lease(impl);
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (impl.fixed_end_anchored) return FixedAtEnd(impl.prog, data, length, progress);
  if (impl.prog.end_anchored && !impl.prog.start_anchored && observer == nullptr &&
      impl.tuning.reverse) {
    if (Dfa* backward = lease.Backward()) {
      const std::int64_t start = ReverseLowestStart(*backward, data, length);
      if (start >= 0) return {start, false};
    }
  }

  if (impl.dotstar_head && observer == nullptr && impl.tuning.reverse &&
      impl.tuning.dfa_budget != 0) {
    Dfa* tail = impl.fixed_tail ? nullptr : lease.Tail();
    return {DotStarHead(impl.prog, lease.Forward(), impl.tail, tail, data, length), false};
  }

  std::int64_t first = 1;
  if (impl.prog.items.size() > kLongProgram) {
    // A long program: try the start positions one by one while that stays
    // cheap.
    Verifier verifier(impl.prog);
    const std::uint64_t budget = verifier.Budget();
    for (; first <= length; ++first) {
      if (!impl.prog.start_anchored && impl.finder.Useful())
        first = impl.finder.Next(data + first - 1, data + length) - data + 1;
      if (first > length) break;
      if (!progress.Upto(first - 1)) return {0, true};
      const Verifier::Result r = verifier.Check(data, length, first, budget);
      if (r == Verifier::Result::kMatch) return progress.Matched(first);
      if (r == Verifier::Result::kGaveUp) break;
      if (impl.prog.start_anchored) return progress.Failed();
    }
    if (first > length) return progress.Failed();
  }

  ForwardScanner scan(impl.prog, lease.Forward(), first);
  const std::size_t piece = observer != nullptr ? impl.tuning.report_block : text.size();
  for (std::size_t offset = static_cast<std::size_t>(first - 1); offset < text.size();) {
    const std::size_t n = std::min(piece, text.size() - offset);
    const ForwardScanner::Status st = scan.Feed(data + offset, n);
    offset += n;
    if (st == ForwardScanner::Status::kMatch) return progress.Matched(scan.Match());
    if (st == ForwardScanner::Status::kDead) return progress.Failed();
    if (!progress.Upto(scan.LowestLive() - 1)) return {0, true};
  }
  if (scan.End(length) == ForwardScanner::Status::kMatch) return progress.Matched(scan.Match());
  return progress.Failed();
}

SearchOutcome SearchPlan::SearchStream(classlib::TStream& stream, std::int64_t length,
                                       std::size_t block_size, StartObserver* observer) const {
  Impl& impl = *impl_;
  if (!impl.prog.chain) {
    BlockSource source(stream, length, block_size);
    return StepFallback(impl.tokens, source, length, observer);
  }
  Progress progress(observer, length);
  SearchOutcome out;
  if (Trivial(impl.prog, length, progress, out)) return out;

  Impl::Lease lease(impl);
  ForwardScanner scan(impl.prog, lease.Forward());
  BlockReader reader(stream, length, block_size);
  for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
    const ForwardScanner::Status st =
        scan.Feed(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    if (st == ForwardScanner::Status::kMatch) return progress.Matched(scan.Match());
    if (st == ForwardScanner::Status::kDead) return progress.Failed();
    if (!progress.Upto(scan.LowestLive() - 1)) return {0, true};
  }
  if (scan.End(length) == ForwardScanner::Status::kMatch) return progress.Matched(scan.Match());
  return progress.Failed();
}

}  // namespace rx::engine
