// The search plan: its compiled parts, the choice of strategy, and the
// cache that holds a search's scratch.  See SearchPlan.h and Strategy.h.
//
// Why a DFA with a start array rather than bit-parallel simulation or a
// second, backward pass for the start: for the builder's chains an older
// thread is always further along (one that fell behind a younger thread
// could have taken the younger one's path where they crossed), so the
// oldest group is the one that accepts first, and the start array is left
// alone by most transitions: the scan costs one table look-up a byte, the
// skip loops run at memchr speed, and the start comes with the match.
#include "RegularExpression/engine/SearchPlan.h"

#include <algorithm>
#include <atomic>

#include "RegularExpression/engine/Dfa.h"
#include "RegularExpression/engine/Strategy.h"

namespace rx::engine {

namespace {

std::atomic<std::uint64_t> next_serial{1};

constexpr std::size_t kPage = 4096;

std::size_t RoundUpToPage(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

}  // namespace

struct SearchPlan::Impl {
  PlanParts plan;
  std::unique_ptr<Strategy> strategy;

  SearchOutcome Run(Input& input, SearchCache& cache, StartObserver* observer) const {
    SearchContext context(plan, cache, input, observer);
    return strategy->Search(context);
  }
};

SearchPlan::SearchPlan(const TTokenList& tokens) : SearchPlan(tokens, Tuning()) {}

SearchPlan::SearchPlan(const TTokenList& tokens, const Tuning& tuning) {
  auto impl = std::make_unique<Impl>();
  PlanParts& c = impl->plan;
  c.tuning = tuning;
  c.tuning.report_block = std::max<std::size_t>(tuning.report_block, 1);
  c.tuning.source_block = std::max<std::size_t>(tuning.source_block, 1);
  c.serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  c.prog = Flatten(tokens);
  const Program& prog = c.prog;
  if (!prog.chain) {
    c.tokens.Assign(tokens);
    impl->strategy = MakeStepByStep();
  } else {
    if (prog.end_anchored && !prog.start_anchored) c.reversed = prog.Reversed();
    if (!prog.start_anchored) c.finder = StartFinder(prog);
    const auto classes = [](const Program& p) {
      return std::all_of(p.items.begin(), p.items.end(),
                         [](const Item& i) { return i.kind == Item::Kind::kClass; });
    };
    if (prog.never || (prog.nullable && !prog.end_anchored)) {
      impl->strategy = MakeDecided();
    } else if (prog.end_anchored && (classes(prog) || !prog.start_anchored)) {
      impl->strategy = MakeEndAnchored(c);
    } else if (!prog.start_anchored && !prog.end_anchored && prog.items.size() >= 2 &&
               prog.items[0].kind == Item::Kind::kStar && prog.SetOf(0).Full()) {
      c.tail = prog;
      c.tail.items.erase(c.tail.items.begin());
      c.tail = c.tail.Reversed();
      // A short rest of classes is compared directly; a long one is left
      // to the automaton, whose cost does not grow with it.
      c.fixed_tail = c.tail.items.size() <= c.tuning.short_tail && classes(c.tail);
      impl->strategy = MakeDotStarHead();
    } else {
      impl->strategy = MakeForwardScan();
    }
  }
  impl_ = std::move(impl);
}

SearchPlan::~SearchPlan() = default;

bool SearchPlan::Compiled() const { return impl_->plan.prog.chain; }

const char* SearchPlan::StrategyName() const { return impl_->strategy->Name(); }

SearchOutcome SearchPlan::Search(std::string_view text, SearchCache& cache,
                                 StartObserver* observer) const {
  MemoryInput input(text, observer != nullptr ? impl_->plan.tuning.report_block : text.size());
  return impl_->Run(input, cache, observer);
}

SearchOutcome SearchPlan::Search(std::string_view text, StartObserver* observer) const {
  SearchCache cache;
  return Search(text, cache, observer);
}

SearchOutcome SearchPlan::SearchStream(classlib::TStream& stream, std::int64_t length,
                                       std::size_t block_size, SearchCache& cache,
                                       StartObserver* observer) const {
  const auto block = static_cast<std::size_t>(std::clamp<std::int64_t>(
      length, 1, static_cast<std::int64_t>(std::max<std::size_t>(block_size, 1))));
  const std::size_t carry = RoundUpToPage(impl_->plan.tuning.carry);
  StreamInput input(stream, std::max<std::int64_t>(length, 0), cache.Buffer(carry + block), carry,
                    block);
  return impl_->Run(input, cache, observer);
}

SearchOutcome SearchPlan::SearchStream(classlib::TStream& stream, std::int64_t length,
                                       std::size_t block_size, StartObserver* observer) const {
  SearchCache cache;
  return SearchStream(stream, length, block_size, cache, observer);
}

SearchOutcome SearchPlan::SearchForwardOnly(classlib::TStream& stream, std::size_t block_size,
                                            SearchCache& cache, StartObserver* observer) const {
  const std::size_t block = std::max<std::size_t>(block_size, 1);
  const std::size_t carry = RoundUpToPage(impl_->plan.tuning.carry);
  StreamInput input(stream, -1, cache.Buffer(carry + block), carry, block);
  return impl_->Run(input, cache, observer);
}

SearchOutcome SearchPlan::SearchSource(TSource& source, SearchCache& cache,
                                       StartObserver* observer) const {
  const std::size_t block = impl_->plan.tuning.source_block;
  const std::size_t carry = RoundUpToPage(impl_->plan.tuning.carry);
  SourceInput input(source, cache.Buffer(carry + block), carry, block);
  return impl_->Run(input, cache, observer);
}

// --- The cache ---------------------------------------------------------------

SearchCache::SearchCache() = default;
SearchCache::~SearchCache() = default;

Dfa* SearchCache::Automaton(const PlanParts& plan, Slot slot) {
  if (plan.tuning.dfa_budget == 0) return nullptr;
  if (serial_ != plan.serial) {
    forward_.reset();
    backward_.reset();
    tail_.reset();
    serial_ = plan.serial;
  }
  const Program* prog = &plan.prog;
  Dfa::Mode mode = plan.prog.start_anchored ? Dfa::Mode::kAnchored : Dfa::Mode::kUnanchored;
  const StartFinder* finder = &plan.finder;
  std::unique_ptr<Dfa>* held = &forward_;
  if (slot == Slot::kBackward) {
    prog = &plan.reversed;
    mode = Dfa::Mode::kReverse;
    finder = nullptr;
    held = &backward_;
  } else if (slot == Slot::kTail) {
    prog = &plan.tail;
    mode = Dfa::Mode::kReverseUnanchored;
    finder = nullptr;
    held = &tail_;
  }
  if (!*held || (*held)->Full())
    *held = std::make_unique<Dfa>(*prog, mode, plan.tuning.dfa_budget, finder);
  return held->get();
}

std::uint8_t* SearchCache::Buffer(std::size_t bytes) {
  if (bytes > capacity_ || (capacity_ > (std::size_t{4} << 20) && bytes < capacity_ / 4)) {
    buffer_.reset();
    buffer_.reset(
        static_cast<std::uint8_t*>(::operator new[](bytes, std::align_val_t{kAlignment})));
    capacity_ = bytes;
  }
  return buffer_.get();
}

}  // namespace rx::engine
