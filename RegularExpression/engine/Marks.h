// Marks: "already seen in this round" for the NFA states of a program,
// in memory proportional to the states actually touched.
//
// The automata and the verifier deduplicate states with a mark per state
// and a round number.  A flat array would cost four bytes per item of the
// program in every search cache (4 MB for a pattern of a million
// characters, in each thread); here the marks live in pages of 4096
// entries made on first touch, so a search that meets only the first few
// hundred states of a long pattern keeps one page.  A page holds no more
// entries than the program has states, so the marks of a short pattern cost
// a few bytes, not a page (a scanner made for every match of a listing
// would otherwise clear 16 KiB each time).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rx::engine {

class Marks {
 public:
  /// Marks for the states 0 … states − 1.
  explicit Marks(std::size_t states)
      : pages_((states >> kShift) + 1), page_size_(std::clamp<std::size_t>(states, 1, kPage)) {}
  /// Starts a new round: nothing is marked.
  void NextRound() {
    if (++round_ != 0) return;
    for (auto& page : pages_)  // wrapped: forget every mark
      if (page) std::fill(page.get(), page.get() + page_size_, 0U);
    round_ = 1;
  }
  /// Marks `s`; true when it was marked already in this round.
  bool TestAndSet(std::uint32_t s) {
    std::unique_ptr<std::uint32_t[]>& page = pages_[s >> kShift];
    if (!page) page = std::make_unique<std::uint32_t[]>(page_size_);  // zeroed
    assert((s & (kPage - 1)) < page_size_);
    std::uint32_t& mark = page[s & (kPage - 1)];
    if (mark == round_) return true;
    mark = round_;
    return false;
  }

 private:
  static constexpr int kShift = 12;
  static constexpr std::size_t kPage = std::size_t{1} << kShift;
  std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
  std::size_t page_size_;  // entries in each page: kPage, or fewer for a short program
  std::uint32_t round_ = 0;
};

}  // namespace rx::engine
