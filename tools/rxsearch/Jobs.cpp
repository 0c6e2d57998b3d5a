// The search threads and the in-order hand-over of their outcomes.
#include "Jobs.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Interrupt.h"

namespace rxsearch {
namespace {

// One thread's component and what it needs to search an input.
class Searcher {
 public:
  // The settings were applied once already on main's component, so they
  // fail here only when memory runs out; then every input of this thread
  // reports the failure.
  explicit Searcher(const JobConfig& config) : config_(config) {
    try {
      re_ = std::make_unique<rx::TRegularExpression>(nullptr);
      ApplySettings(config.settings, *re_);
      if (config.progress_handler) re_->SetOnProgress(handler_.Event());
    } catch (const std::exception& e) {
      setup_error_ = e.what();
    }
  }

  Outcome Search(const PreparedInput& input, std::size_t index) {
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
    Outcome outcome = SearchInput(input, *re_, {progress, config_.line_numbers});
    if (progress != nullptr) progress->state.store(InputProgress::kDone);
    if (config_.trace != nullptr) config_.trace->Flush();
    return outcome;
  }

 private:
  const JobConfig& config_;
  ProgressHandler handler_;  // outlives re_, which holds it as OnProgress
  std::unique_ptr<rx::TRegularExpression> re_;
  std::string setup_error_;
};

Outcome NotSearched() {
  Outcome outcome;
  outcome.status = Outcome::Status::kInterrupted;
  return outcome;
}

void RunHere(std::span<const PreparedInput> inputs, const JobConfig& config,
             const std::function<void(std::size_t, const Outcome&)>& emit) {
  Searcher searcher(config);
  for (std::size_t i = 0; i < inputs.size(); ++i)
    emit(i, InterruptRequested() ? NotSearched() : searcher.Search(inputs[i], i));
}

}  // namespace

void RunSearches(std::span<const PreparedInput> inputs, const JobConfig& config,
                 const std::function<void(std::size_t, const Outcome&)>& emit) {
  const std::size_t threads = std::min<std::size_t>(std::max(config.threads, 1U), inputs.size());
  if (threads <= 1) {
    RunHere(inputs, config, emit);
    return;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Outcome> outcomes(inputs.size());  // kPending until searched
  std::size_t next = 0;                          // the next input to take
  std::size_t running = threads;                 // threads not yet finished

  auto work = [&] {
    Searcher searcher(config);
    std::unique_lock lock(mutex);
    while (next < inputs.size() && !InterruptRequested()) {
      const std::size_t index = next++;
      lock.unlock();
      Outcome outcome = searcher.Search(inputs[index], index);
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
      for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked (a process or memory limit): those that
      // started share the inputs; with none, this thread searches them all.
      const std::lock_guard lock(mutex);
      running -= threads - pool.size();
    }
  }
  if (pool.empty()) {
    RunHere(inputs, config, emit);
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
