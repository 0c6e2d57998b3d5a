// The search threads and the in-order hand-over of their outcomes.
#include "Jobs.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Interrupt.h"

namespace rxsearch {
namespace {

// Each worker's stream block.  256 KiB reads a cached file as fast as 1 MiB
// here, and keeps the memory of many workers small next to a long pattern's
// automaton, which they share.
constexpr std::size_t kWorkerBlock = std::size_t{256} << 10;

// The most threads that search one large file together (MappedSearch.h):
// past this many the memory bus, not the threads, sets the pace.
constexpr unsigned kThreadsForOneFile = 4;

// The pattern compiled once, shared by every thread's component: a
// component built from the settings and compiled before any thread starts.
// Null (with the reason) when that fails; then every input reports it.
struct Prototype {
  std::unique_ptr<rx::TRegularExpression> re;
  std::string error;
  explicit Prototype(const JobConfig& config) {
    try {
      re = std::make_unique<rx::TRegularExpression>(nullptr);
      ApplySettings(config.settings, *re);
    } catch (const std::exception& e) {
      re.reset();
      error = e.what();
      return;
    }
    try {
      re->BuildTokenList();
    } catch (const std::exception&) {
      // Left to rebuild: each search then reports the failure as its own.
    }
  }
};

// One thread's component and what it needs to search an input.
class Searcher {
 public:
  // The settings were applied once already on main's component, so they
  // fail here only when memory runs out; then every input of this thread
  // reports the failure.  The component shares the prototype's compiled
  // pattern (Assign); made on the calling thread, before the workers start.
  Searcher(const JobConfig& config, const Prototype& prototype, unsigned inner_threads = 1)
      : config_(config), inner_threads_(inner_threads) {
    setup_error_ = prototype.error;
    if (prototype.re == nullptr) return;
    try {
      re_ = std::make_unique<rx::TRegularExpression>(nullptr);
      re_->Assign(*prototype.re);
      re_->SetStreamBlockSize(kWorkerBlock);
      // Only listings use a match's length; a first position alone must not
      // read on to the end of its match (the rest of a file, for «a.*b»).
      re_->SetMeasureMatchLength(config.listing != nullptr);
      if (config.progress_handler) re_->SetOnProgress(handler_.Event());
    } catch (const std::exception& e) {
      setup_error_ = e.what();
    }
  }

  // Searches one input; `in_order` says that every earlier input has been
  // emitted already, so a listing may be written straight away.
  Outcome Search(const PreparedInput& input, std::size_t index, bool in_order) {
    if (re_ == nullptr || !setup_error_.empty()) {
      Outcome outcome;
      outcome.status = Outcome::Status::kFailed;
      outcome.message = input.input.Name() + ": " + setup_error_;
      return outcome;
    }
    InputProgress* progress = config_.progress.empty() ? nullptr : &config_.progress[index];
    std::string prefix = config_.name_trace_lines ? input.input.Name() + ":" : std::string();
    handler_.Retarget(config_.trace, std::move(prefix));
    if (progress != nullptr) progress->state.store(InputProgress::kRunning);
    SearchWatch watch{progress, config_.line_numbers, config_.listing, {}, &cache_,
                      &buffer_, inner_threads_};
    if (in_order) watch.write = config_.write;
    Outcome outcome = SearchInput(input, *re_, watch);
    if (progress != nullptr) progress->state.store(InputProgress::kDone);
    if (config_.trace != nullptr) config_.trace->Flush();
    return outcome;
  }

 private:
  const JobConfig& config_;
  unsigned inner_threads_;   // threads for one large file (MappedSearch.h)
  ProgressHandler handler_;  // outlives re_, which holds it as OnProgress
  std::unique_ptr<rx::TRegularExpression> re_;
  rx::engine::SearchCache cache_;  // for searches of a file in memory
  std::vector<char> buffer_;       // a small file read whole
  std::string setup_error_;
};

Outcome NotSearched() {
  Outcome outcome;
  outcome.status = Outcome::Status::kInterrupted;
  return outcome;
}

// Every input searched in turn on the calling thread.
void SearchAllHere(std::span<const PreparedInput> inputs, Searcher& searcher,
                   const std::function<void(std::size_t, const Outcome&)>& emit) {
  for (std::size_t i = 0; i < inputs.size(); ++i)
    emit(i, InterruptRequested() ? NotSearched() : searcher.Search(inputs[i], i, true));
}

}  // namespace

void RunSearches(std::span<const PreparedInput> inputs, const JobConfig& config,
                 const std::function<void(std::size_t, const Outcome&)>& emit) {
  const std::size_t threads = std::min<std::size_t>(std::max(config.threads, 1U), inputs.size());
  if (threads <= 1) {
    const Prototype prototype(config);
    // One input: a large file may be cut among the threads.
    Searcher searcher(config, prototype,
                      inputs.size() == 1 ? std::min(config.threads, kThreadsForOneFile) : 1U);
    SearchAllHere(inputs, searcher, emit);
    return;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Outcome> outcomes(inputs.size());  // kPending until searched
  std::size_t next = 0;                          // the next input to take
  std::size_t running = threads;                 // threads not yet finished

  const Prototype prototype(config);
  std::vector<std::unique_ptr<Searcher>> searchers;
  searchers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t)
    searchers.push_back(std::make_unique<Searcher>(config, prototype));

  auto work = [&](Searcher& searcher) {
    std::unique_lock lock(mutex);
    while (next < inputs.size() && !InterruptRequested()) {
      const std::size_t index = next++;
      lock.unlock();
      Outcome outcome = searcher.Search(inputs[index], index, false);
      lock.lock();
      outcomes[index] = std::move(outcome);
      changed.notify_all();
    }
    --running;
    changed.notify_all();
  };

  std::vector<std::jthread> pool;
  {
    const BlockInterruptInThisThread block;  // Ctrl-C stays with this thread
    pool.reserve(threads);
    try {
      for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work, std::ref(*searchers[t]));
    } catch (const std::system_error&) {
      // Fewer threads than asked (a process or memory limit): those that
      // started share the inputs; with none, this thread searches them all.
      const std::lock_guard lock(mutex);
      running -= threads - pool.size();
    }
  }
  if (pool.empty()) {
    SearchAllHere(inputs, *searchers.front(), emit);
    return;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::unique_lock lock(mutex);
    changed.wait(lock,
                 [&] { return outcomes[i].status != Outcome::Status::kPending || running == 0; });
    Outcome outcome = outcomes[i].status == Outcome::Status::kPending ? NotSearched() : outcomes[i];
    lock.unlock();
    emit(i, outcome);
  }
}

}  // namespace rxsearch
