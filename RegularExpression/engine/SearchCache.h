// SearchCache: the scratch storage of searches with one plan.
//
// A SearchPlan is immutable; everything a search builds or writes as it
// goes lives here: the lazily built automata with their start arrays, and
// the block buffer into which streams and sources are read.  Kept between
// searches, so that a search of a known pattern allocates nothing; the
// scanner that measures a match's extent, restarted for each match, and
// the anchored automaton that measures it in one pass over a text in memory.  A cache
// belongs to one search at a time: the component owns one, and a caller
// searching one plan from several threads gives each thread its own.  A
// cache handed to a search with another plan than before forgets what it
// held for the old one and builds anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace rx::engine {

class Dfa;
class ExtentScanner;
struct PlanParts;
class SearchContext;

class SearchCache {
 public:
  /// An empty cache.
  SearchCache();
  ~SearchCache();
  SearchCache(const SearchCache&) = delete;
  SearchCache& operator=(const SearchCache&) = delete;

 private:
  friend class Automata;
  friend class SearchPlan;
  static constexpr std::size_t kAlignment = 4096;
  struct AlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  // kInnerBefore and kInnerAfter are each followed by one slot per further
  // inner literal (InnerLiteral.h: at most three).
  enum class Slot : std::uint8_t {
    kForward,
    kBackward,
    kTail,
    kHead,
    kFirstEnd,
    kRest,
    kExtent,
    kInnerBefore,
    kInnerBefore1,
    kInnerBefore2,
    kInnerAfter,
    kInnerAfter1,
    kInnerAfter2
  };
  static constexpr std::size_t kSlots = 13;

  // The automaton of `slot` for `plan`, made anew when there is none or it
  // is full; null when the plan's tuning allows no automaton.  The held one
  // is found inline (Strategy.h): an early match asks a few times a search.
  inline Dfa* Automaton(const PlanParts& plan, Slot slot);
  // The same, out of line: forgets another plan's automata, makes the one
  // asked for.
  Dfa* MakeAutomaton(const PlanParts& plan, Slot slot);
  // The extent scanner of `plan`'s program, restarted.
  ExtentScanner& Extent(const PlanParts& plan);
  // True when a match of `plan` was measured with this cache before.
  bool Measured(const PlanParts& plan) const;
  // Forgets what belongs to another plan than `plan`.
  void Adopt(const PlanParts& plan);
  // True the first time it is asked for `plan` (until another plan comes):
  // a first search may skip the automata that only later ones pay for.
  inline bool FirstSearch(const PlanParts& plan);
  // At least `bytes` of storage starting on a page boundary; the contents
  // are kept only while the size asked stays the same.
  std::uint8_t* Buffer(std::size_t bytes);

  std::uint64_t serial_ = 0;               // the plan whose automata are held
  std::uint64_t searched_ = 0;             // the plan FirstSearch was asked for last
  std::unique_ptr<Dfa> automata_[kSlots];  // by Slot
  std::unique_ptr<ExtentScanner> extent_;
  std::unique_ptr<std::uint8_t[], AlignedDelete> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace rx::engine
