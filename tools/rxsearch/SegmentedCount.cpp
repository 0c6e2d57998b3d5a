// --count of one large file on several threads.  See SegmentedCount.h.
#include "SegmentedCount.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "InputStreams.h"
#include "Interrupt.h"

namespace rxsearch {
namespace {

// No match is left from here on.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
// The searches of a segment's chain kept to meet the true chain at: it
// meets at the first almost always, unless a match runs across the cut.
constexpr std::size_t kSteps = 4096;

// One search of a chain: from where, and the match it found.
struct Step {
  std::int64_t from = 0;
  std::int64_t start = 0;
};

// A segment's chain: its searches start from `first` on, before `end`.
struct Chain {
  std::int64_t first = 1;
  std::int64_t end = kNone;
  std::vector<Step> steps;  // the first kSteps searches
  std::int64_t count = 0;
  std::int64_t next = kNone;  // where the chain would search next (at or past `end`)
  bool followed = false;      // searched (not left for want of a thread)
  std::exception_ptr error;
};

// Searches from `from` on, each time just after the match before, while
// the search's start lies before `end`; adds the matches to `count`, keeps
// the first kSteps searches in `steps` when given, and the first match's
// position in `first` when it is 0.  Returns where the next search would
// start, or kNone when no match is left.
std::int64_t Follow(MatchSource& source, rx::TRegularExpression& re, std::int64_t from,
                    std::int64_t end, std::int64_t& count, std::vector<Step>* steps,
                    std::int64_t& first) {
  while (from < end) {
    if (InterruptRequested()) throw Interrupted{};
    const std::int64_t position = source.Find(from);
    if (position <= 0) return kNone;
    if (steps != nullptr && steps->size() < kSteps) steps->push_back({from, position});
    if (first == 0) first = position;
    ++count;
    from = position + std::max<std::int64_t>(re.LastMatchLength(), 1);
  }
  return from;
}

void FollowSegment(MatchSource& source, rx::TRegularExpression& re, Chain& chain) {
  try {
    std::int64_t first = 0;
    chain.next = Follow(source, re, chain.first, chain.end, chain.count, &chain.steps, first);
    chain.followed = true;
  } catch (...) {
    chain.error = std::current_exception();
  }
}

}  // namespace

SegmentedCountResult SegmentedCount(rx::TRegularExpression& re, std::int64_t size, unsigned threads,
                                    std::int64_t segment, const SourceMaker& make) {
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(
      size / std::max<std::int64_t>(segment, 1), 1, std::max(threads, 1U)));
  const std::int64_t each = size / static_cast<std::int64_t>(count);
  std::vector<Chain> chains(count);
  for (std::size_t i = 0; i < count; ++i) {
    chains[i].first = static_cast<std::int64_t>(i) * each + 1;
    chains[i].end = i + 1 == count ? kNone : static_cast<std::int64_t>(i + 1) * each + 1;
  }
  // Each helper's component shares the compiled pattern; made here, before
  // the threads start, with the sources they search.
  std::vector<std::unique_ptr<rx::TRegularExpression>> components;
  std::vector<std::unique_ptr<MatchSource>> sources;
  sources.push_back(make(re));
  for (std::size_t i = 1; i < count; ++i) {
    components.push_back(std::make_unique<rx::TRegularExpression>(nullptr));
    components.back()->Assign(re);
    components.back()->SetStreamBlockSize(re.StreamBlockSize());
    components.back()->SetMeasureMatchLength(true);
    sources.push_back(make(*components.back()));
  }
  {
    std::vector<std::jthread> helpers;
    std::size_t started = 1;
    {
      const BlockInterruptInThisThread block;  // Ctrl-C stays with the calling thread
      try {
        for (; started < count; ++started)
          helpers.emplace_back(FollowSegment, std::ref(*sources[started]),
                               std::ref(*components[started - 1]), std::ref(chains[started]));
      } catch (const std::system_error&) {
        // Fewer threads than segments: the rest are joined on from the first.
      }
    }
    FollowSegment(*sources[0], re, chains[0]);
  }
  if (InterruptRequested()) throw Interrupted{};
  for (const Chain& chain : chains)
    if (chain.error) std::rethrow_exception(chain.error);

  // The true chain, segment by segment, from where the first one left it.
  SegmentedCountResult result;
  result.count = chains[0].count;
  if (!chains[0].steps.empty()) result.first = chains[0].steps.front().start;
  std::int64_t from = chains[0].next;
  MatchSource& source = *sources[0];
  for (std::size_t i = 1; i < count && from != kNone; ++i) {
    const Chain& chain = chains[i];
    // No match from the segment's start on, so none from later.
    if (chain.followed && chain.count == 0 && chain.next == kNone) break;
    while (from < chain.end) {
      // The segment's search from at most `from` that found a match at or
      // after it: the true chain finds that match too, and goes on as the
      // segment's chain does.
      const auto after =
          std::upper_bound(chain.steps.begin(), chain.steps.end(), from,
                           [](std::int64_t value, const Step& step) { return value < step.from; });
      if (after != chain.steps.begin() && from <= std::prev(after)->start) {
        const auto met = static_cast<std::int64_t>(std::prev(after) - chain.steps.begin());
        if (result.first == 0) result.first = std::prev(after)->start;
        result.count += chain.count - met;
        from = chain.next;
        break;
      }
      if (chain.steps.empty() || from > chain.steps.back().start) {
        // Past what was kept (or never followed): this segment on one thread.
        from = Follow(source, re, from, chain.end, result.count, nullptr, result.first);
        break;
      }
      // Inside a match of the segment's chain: one search of the true one.
      from = Follow(source, re, from, from + 1, result.count, nullptr, result.first);
      if (from == kNone) break;
    }
  }
  return result;
}

}  // namespace rxsearch
