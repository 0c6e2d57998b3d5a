// The in-place search of a mapped file.  See MappedSearch.h.
#include "MappedSearch.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "InputStreams.h"
#include "Interrupt.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "classlib/Exceptions.h"

namespace rxsearch {
namespace {

// Below this size a file is read with pread: mapping, faulting in and
// unmapping a small file costs more than copying it, and unmapping in a
// process of several threads interrupts them all (TLB shootdown).
constexpr std::int64_t kMapFrom = std::int64_t{4} << 20;
// The bytes kept mapped behind the last start reported, and how far the
// search goes on before the pages behind them are let go.
constexpr std::int64_t kKeep = std::int64_t{256} << 10;
constexpr std::int64_t kDropStep = std::int64_t{4} << 20;
static_assert(kKeep >= rx::engine::SearchPlan::kInOrderLookBack,
              "the pages a search in order may read again stay mapped");
// The bytes kept mapped ahead of the last start reported, and how far the
// search goes on between two lettings-go of the pages beyond them: what a
// search read far ahead (the sample of the text by which the inner literal
// road orders its literals, 256 spread-out reads of which each maps the
// 64 KiB around it) would otherwise stay until the search passes it.
constexpr std::int64_t kAhead = std::int64_t{1} << 20;
constexpr std::int64_t kAheadStep = std::int64_t{4} << 20;
// The least bytes a thread of one search takes.
constexpr std::int64_t kSegment = std::int64_t{32} << 20;

// cachestat(2) (Linux 6.5): how many pages of a range of a file are in
// the page cache, found without reading them.  Declared here, as the C
// library's headers may predate it; the number is that of the table all
// architectures share.
struct CachestatRange {
  std::uint64_t offset;
  std::uint64_t length;
};
struct Cachestat {
  std::uint64_t cache;
  std::uint64_t dirty;
  std::uint64_t writeback;
  std::uint64_t evicted;
  std::uint64_t recently_evicted;
};
constexpr long kCachestatCall = 451;

// Whether the first `size` bytes of `fd` are all in the page cache; false
// when the kernel cannot tell.
bool InPageCache(int fd, std::int64_t size) {
  const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  CachestatRange range{0, static_cast<std::uint64_t>(size)};
  Cachestat stat{};
  if (::syscall(kCachestatCall, fd, &range, &stat, 0) != 0) return false;
  return static_cast<std::int64_t>(stat.cache) >= (size + page - 1) / page;
}

// The mappings being searched, one slot each, for the SIGBUS handler: a
// slot is taken by setting `used`, then `end` and `begin` are set; the
// handler reads them lock-free.
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};
constexpr std::size_t kSlots = 256;
std::array<Slot, kSlots> slots;

// A read past the end of a file that shrank: zero pages in place of the
// rest of the mapping, so the search goes on and ends; the owner of the
// slot sees `faulted`.  A fault outside every mapping takes the default
// action when the instruction runs again.
void OnBus(int /*signal*/, siginfo_t* info, void* /*context*/) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    // The page of the fault and the rest of the mapping after it.
    char* const from = static_cast<char*>(info->si_addr) - address % page;
    void* zeros = ::mmap(from, end - address + address % page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.faulted.store(true, std::memory_order_relaxed);
    return;
  }
  ::signal(SIGBUS, SIG_DFL);
}

void InstallBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
  });
}

// The file mapped read-only, registered in a slot while it lives.
class Mapping {
 public:
  // Maps the first `size` bytes of `fd`; `off_the_bounds`: so that a fault
  // never maps a large folio whole (MapOffTheTableBounds).
  Mapping(int fd, std::int64_t size, bool off_the_bounds) : size_(static_cast<std::size_t>(size)) {
    for (Slot& slot : slots) {
      bool expected = false;
      if (slot.used.compare_exchange_strong(expected, true)) {
        slot_ = &slot;
        break;
      }
    }
    if (slot_ == nullptr) return;  // more searches at once than slots: read instead
    if (off_the_bounds) {
      base_ = MapOffTheTableBounds(fd, size_);
    } else {
      void* base = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
      base_ = base == MAP_FAILED ? nullptr : static_cast<char*>(base);
    }
    if (base_ == nullptr) {
      slot_->used.store(false);
      slot_ = nullptr;
      return;
    }
    ::madvise(base_, size_, MADV_SEQUENTIAL);
    const auto begin = reinterpret_cast<std::uintptr_t>(base_);
    slot_->faulted.store(false, std::memory_order_relaxed);
    slot_->end.store(begin + size_, std::memory_order_release);
    slot_->begin.store(begin, std::memory_order_release);
  }
  ~Mapping() {
    if (slot_ == nullptr) return;
    slot_->begin.store(0, std::memory_order_release);
    slot_->end.store(0, std::memory_order_release);
    ::munmap(base_, size_);
    slot_->used.store(false, std::memory_order_release);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  bool Mapped() const { return slot_ != nullptr; }
  char* Base() const { return base_; }
  std::size_t Size() const { return size_; }
  bool Faulted() const { return slot_->faulted.load(std::memory_order_relaxed); }

 private:
  // Maps `size` bytes of `fd` one page past a boundary of the page tables'
  // last level (2 MiB), or null.  A fault maps a large folio of the page
  // cache whole when it lies within one such table: a file read with a
  // large readahead is cached in folios of up to 2 MiB, and a search that
  // first reads a sample spread over the text (the inner literal road: 256
  // reads) would so map 256 × 2 MiB before a report lets any go.
  // One page off, no folio of 2 MiB lies within one table, and a fault maps
  // the 64 KiB around it (or a smaller folio whole).  Faults of 64 KiB cost
  // more system time than those of 2 MiB: only for a plan that samples.
  static char* MapOffTheTableBounds(int fd, std::size_t size) {
    constexpr std::uintptr_t kTable = std::uintptr_t{2} << 20;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t span = size + kTable + page;
    void* room =
        ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return nullptr;
    const auto from = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t at = (from + kTable - 1) / kTable * kTable + page;
    char* const start = static_cast<char*>(room) + (at - from);
    void* base = ::mmap(start, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
    if (base == MAP_FAILED) {
      ::munmap(room, span);
      return nullptr;
    }
    // The room before and after the mapping back to the system.
    if (at > from) ::munmap(room, at - from);
    const std::uintptr_t end = (at + size + page - 1) / page * page;
    if (from + span > end) ::munmap(static_cast<char*>(room) + (end - from), from + span - end);
    return start;
  }

  std::size_t size_;
  char* base_ = nullptr;
  Slot* slot_ = nullptr;
};

// Whether the mapped file is in the page cache, judged by a few pages
// spread over it.
bool Cached(const Mapping& mapping) {
  constexpr std::size_t kSamples = 32;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = (mapping.Size() + page - 1) / page;
  for (std::size_t i = 0; i < kSamples; ++i) {
    unsigned char resident = 0;
    const std::size_t at = pages * i / kSamples * page;
    if (::mincore(mapping.Base() + at, 1, &resident) != 0 || (resident & 1) == 0) return false;
  }
  return true;
}

// The part of a search that one thread takes: the starts `first` … `last`
// (1-based) of the text, and what it found there.
struct Segment {
  std::int64_t first = 1;
  std::int64_t last = 0;
  std::int64_t found = 0;  // a match starting in the segment, or 0
  std::exception_ptr error;
};

// What the threads of one search share: the first segment known to hold
// a match (the segments after it need not finish), and the bar's count.
struct Shared {
  std::atomic<std::size_t> first_found{std::numeric_limits<std::size_t>::max()};
  std::atomic<std::int64_t>* consumed = nullptr;
};

// Told the failed starts of one segment in order: lets the pages behind
// go, feeds the bar, and stops the search once every start of the segment
// has failed, once an earlier segment holds a match, or on Ctrl-C.
class Follower final : public rx::engine::StartObserver {
 public:
  Follower(const Mapping& mapping, Shared& shared, std::size_t index, const Segment& segment,
           bool last_segment)
      : mapping_(mapping),
        shared_(shared),
        index_(index),
        end_(last_segment ? std::numeric_limits<std::int64_t>::max() : segment.last),
        reported_(segment.first - 1),
        dropped_((segment.first - 1) / Page() * Page()),
        // The segment's last page, which the next segment's search reads.
        ahead_end_(last_segment ? static_cast<std::int64_t>(mapping.Size())
                                : segment.last / Page() * Page()),
        ahead_dropped_(segment.first - 1 - kAheadStep) {}

  bool StartsFailed(std::int64_t /*first*/, std::int64_t last) override {
    if (last - ahead_dropped_ >= kAheadStep) {
      const std::int64_t from = (last + kAhead + Page() - 1) / Page() * Page();
      if (from < ahead_end_)
        ::madvise(mapping_.Base() + from, static_cast<std::size_t>(ahead_end_ - from),
                  MADV_DONTNEED);
      ahead_dropped_ = last;
    }
    if (last - dropped_ >= kKeep + kDropStep) {
      const std::int64_t upto = (last - kKeep) / Page() * Page();
      ::madvise(mapping_.Base() + dropped_, static_cast<std::size_t>(upto - dropped_),
                MADV_DONTNEED);
      dropped_ = upto;
    }
    if (shared_.consumed != nullptr && last > reported_) {
      shared_.consumed->fetch_add(std::min(last, end_) - reported_, std::memory_order_relaxed);
      reported_ = std::min(last, end_);
    }
    if (InterruptRequested() || last >= end_ || mapping_.Faulted()) return false;
    return shared_.first_found.load(std::memory_order_relaxed) > index_;
  }

 private:
  static std::int64_t Page() {
    static const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    return page;
  }

  const Mapping& mapping_;
  Shared& shared_;
  std::size_t index_;
  std::int64_t end_;            // the segment's last start; the most for the last segment
  std::int64_t reported_;       // the starts counted for the bar end here
  std::int64_t dropped_;        // the pages before this offset are let go
  std::int64_t ahead_end_;      // the pages ahead are let go up to this offset …
  std::int64_t ahead_dropped_;  // … last when the starts up to here were reported
};

// Searches `segment` of the mapped text: the first match from its first
// start on, kept when it starts in the segment.
void SearchSegment(const rx::engine::SearchPlan& plan, rx::engine::SearchCache& cache,
                   const Mapping& mapping, Shared& shared, std::size_t index, Segment& segment,
                   bool last_segment) {
  try {
    Follower follower(mapping, shared, index, segment, last_segment);
    rx::engine::SearchRequest request;
    request.from = segment.first;
    const rx::engine::SearchOutcome outcome =
        plan.Search(std::string_view(mapping.Base(), mapping.Size()), cache, &follower, request);
    if (outcome.position > 0 && (last_segment || outcome.position <= segment.last)) {
      segment.found = outcome.position;
      std::size_t known = shared.first_found.load();
      while (index < known && !shared.first_found.compare_exchange_weak(known, index)) {
      }
    }
  } catch (...) {
    segment.error = std::current_exception();
  }
}

}  // namespace

std::optional<std::int64_t> SearchMapped(int fd, std::int64_t size, rx::TRegularExpression& re,
                                         rx::engine::SearchCache& cache,
                                         std::atomic<std::int64_t>* consumed, unsigned threads) {
  if (size < kMapFrom || re.OnProgress() || re.RebuildPending()) return std::nullopt;
  const std::shared_ptr<const rx::engine::SearchPlan> plan = re.Plan();
  // Only a plan that reads the text in order: the others (a «.*» head or
  // inside, an end anchor) look for the end of a match from the end of a
  // text in memory first, or keep every start open until the text's end;
  // they are read as a stream instead, which bounds their memory.
  if (plan == nullptr || !plan->Compiled() || !plan->ReadsInOrder()) return std::nullopt;
  InstallBusHandler();
  const Mapping mapping(fd, size, plan->SamplesText());
  if (!mapping.Mapped()) return std::nullopt;
  // A file on the disk that the plan samples is read as a stream: the
  // sample spread over the text would cost a seek and a readahead at every
  // sampled byte.
  const bool cached = Cached(mapping);
  if (!cached && plan->SamplesText()) return std::nullopt;

  // The starts cut into segments of at least kSegment bytes, one a thread,
  // when the file is in the page cache: reading a file from the disk at
  // several places at once is slower than reading it in order.
  const std::size_t count = cached ? static_cast<std::size_t>(std::clamp<std::int64_t>(
                                         size / kSegment, 1, std::max(threads, 1U)))
                                   : 1;
  std::vector<Segment> segments(count);
  const std::int64_t each = size / static_cast<std::int64_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    segments[i].first = static_cast<std::int64_t>(i) * each + 1;
    segments[i].last = i + 1 == count ? size : static_cast<std::int64_t>(i + 1) * each;
  }
  Shared shared;
  shared.consumed = consumed;
  {
    std::vector<std::unique_ptr<rx::engine::SearchCache>> caches;
    std::vector<std::jthread> helpers;
    std::size_t started = 1;
    {
      const BlockInterruptInThisThread block;  // Ctrl-C stays with the calling thread
      try {
        for (; started < count; ++started) {
          caches.push_back(std::make_unique<rx::engine::SearchCache>());
          helpers.emplace_back(SearchSegment, std::cref(*plan), std::ref(*caches.back()),
                               std::cref(mapping), std::ref(shared), started,
                               std::ref(segments[started]), started + 1 == count);
        }
      } catch (const std::system_error&) {
        // Fewer threads than segments: this one searches the others after its own.
      }
    }
    SearchSegment(*plan, cache, mapping, shared, 0, segments[0], count == 1);
    for (std::size_t i = started; i < count; ++i)
      SearchSegment(*plan, cache, mapping, shared, i, segments[i], i + 1 == count);
  }
  if (mapping.Faulted()) throw classlib::EReadError("Stream read error");
  if (InterruptRequested()) throw Interrupted{};
  for (const Segment& segment : segments)
    if (segment.error) std::rethrow_exception(segment.error);
  if (consumed != nullptr) consumed->store(size, std::memory_order_relaxed);
  const std::size_t first = shared.first_found.load();
  return first < segments.size() ? segments[first].found : 0;
}

std::optional<std::int64_t> SearchWhole(int fd, std::int64_t size, rx::TRegularExpression& re,
                                        rx::engine::SearchCache& cache, std::vector<char>& buffer) {
  if (size > kWholeUpTo || re.OnProgress() || re.RebuildPending()) return std::nullopt;
  const std::shared_ptr<const rx::engine::SearchPlan> plan = re.Plan();
  if (plan == nullptr || !plan->Compiled()) return std::nullopt;
  // Only a file wholly in the page cache: a file on the disk is read as a
  // stream, whose reads of growing size keep the disk's readahead going;
  // large reads of files on the disk (or a probe that reads) are several
  // times slower when many threads make them at once.
  if (!InPageCache(fd, size)) return std::nullopt;
  if (buffer.size() < static_cast<std::size_t>(size)) buffer.resize(static_cast<std::size_t>(size));
  std::int64_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer.data() + done, static_cast<std::size_t>(size - done),
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // an error or a file that shrank: read as a stream
    done += n;
  }
  return plan
      ->Search(std::string_view(buffer.data(), static_cast<std::size_t>(size)), cache, nullptr)
      .position;
}

}  // namespace rxsearch
