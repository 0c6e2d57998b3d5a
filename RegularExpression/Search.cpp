// The search operations of the component.
//
// The road of one search, the same for every kind of text:
//
//   component   SearchString / SearchStream wrap the text in a source and
//               call DoSearch.  DoSearch opens a scope (so that a handler
//               freeing the component is noticed), brings the compiled
//               pattern up to date, holds the plan it will search with and
//               the scratch storage, and sends Start.  It then asks the
//               source what it can do: AsString gives bytes in memory,
//               AsStream a stream, which may show its bytes in memory too
//               (TStream::MemoryView) or else is seekable or not (CanSeek);
//               any other source is read through its characters.  No type
//               is tested.
//   plan        SearchPlan::Search (a string, or a stream's bytes in
//               place; SearchMeasured for those searched from their first
//               byte with no handler, measured at once), SearchStream,
//               SearchForwardOnly or SearchSource wraps the text in an
//               Input (engine/Input.h) and runs the strategy it chose when
//               it was made (a text in memory with no observer, from its
//               first byte, is answered by the strategy's Find without an
//               Input).
//   strategy    one of engine/Strategy.h, reading the Input window by
//               window and telling the failed starts to the observer.
//   reporter    the observer (Reporter.h): turns failed starts into Step
//               reports; DoSearch sends the Step of the match and Finish
//               through it too.
//
// A progress handler may change the component during the search; the
// search keeps the plan it started with.  A handler that searches with the
// same component again gets scratch storage of its own for that search.
//
// A stream searched in place: with no handler, no code of the
// application's runs until the search returns, so the bytes stay where
// they are.  With one, the view is looked at again after every report: a
// handler that wrote to the stream or resized it may have moved its memory,
// so the search stops reading the old bytes and goes on from the first
// start not reported yet, over the bytes as they are then (in place again,
// or in blocks when the stream no longer shows them).  A handler that only
// moves the position changes nothing.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "RegularExpression/Reporter.h"
#include "RegularExpression/Scope.h"
#include "RegularExpression/TRegularExpression.h"
#include "RegularExpression/engine/SearchCache.h"
#include "RegularExpression/engine/SearchPlan.h"

namespace rx {

// How far past its answer a search of a stream that cannot be read again
// reads to measure the match (at least one block).
constexpr std::int64_t kExtentReadAhead = std::int64_t{1} << 20;

namespace {

using Bytes = std::optional<std::span<const unsigned char>>;

std::string_view AsText(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Passes reports on, and stops the search after one when the stream's
// bytes are no longer where the search reads them.
class InPlaceGuard final : public engine::StartObserver {
 public:
  InPlaceGuard(engine::StartObserver& inner, classlib::TStream& stream,
               std::span<const unsigned char> view)
      : inner_(inner), stream_(stream), view_(view) {}
  bool StartsFailed(std::int64_t first, std::int64_t last) override {
    if (!inner_.StartsFailed(first, last)) return false;
    reached_ = last;
    const Bytes now = stream_.MemoryView();
    if (now && now->data() == view_.data() && now->size() == view_.size()) return true;
    moved_ = true;
    return false;
  }
  /// The bytes moved or changed size: the search was stopped for that.
  bool Moved() const { return moved_; }
  /// The last start reported.
  std::int64_t Reached() const { return reached_; }

 private:
  engine::StartObserver& inner_;
  classlib::TStream& stream_;
  std::span<const unsigned char> view_;
  bool moved_ = false;
  std::int64_t reached_ = 0;
};

}  // namespace

std::int64_t TRegularExpression::SearchString(const classlib::AnsiString& text) {
  if (Unwatched()) return SearchUnwatched(text, 1);
  TStringSource source(text);
  return DoSearch(source);
}

std::int64_t TRegularExpression::SearchStream(classlib::TStream& stream) {
  if (Unwatched()) {
    if (const Bytes view = stream.MemoryView()) {
      // No handler, no search or rebuild running or due: searched in place
      // and measured now, as Run does, without the source and the scope.
      // Now and not when LastMatchLength asks: the stream is borrowed, and
      // its caller may free it, write to it or resize it as soon as this
      // returns (its bytes are its own, with no share the component could
      // hold as it holds a string's), so they may be gone by then.
      last_match_.start = 0;  // nothing to measure should the search throw
      last_match_.length = 0;
      const engine::SearchOutcome outcome = measure_match_length_
                                                ? plan_->SearchMeasured(AsText(*view), *cache_)
                                                : plan_->Search(AsText(*view), *cache_, nullptr);
      if (last_match_.plan != nullptr) Forget();
      if (outcome.position > 0) last_match_.length = measure_match_length_ ? outcome.length : -1;
      return outcome.position;
    }
  }
  TStreamSource source(stream);
  return DoSearch(source);
}

std::int64_t TRegularExpression::SearchStringFrom(const classlib::AnsiString& text,
                                                  std::int64_t from) {
  if (Unwatched()) return SearchUnwatched(text, from);
  TStringSource source(text);
  return Run(source, from);
}

std::int64_t TRegularExpression::SearchUnwatched(const classlib::AnsiString& text,
                                                 std::int64_t from) {
  // No handler is set, no search or rebuild is running and none is due:
  // no code of the application's runs until the plan returns, so the
  // caller's string is searched as it stands, with no source around it, no
  // scope and no reporter, on the component's cache.  The outcome is kept
  // as Run keeps a string's (the text and plan held for LastMatchLength
  // only when they differ from those already held).
  last_match_.start = 0;  // nothing to measure should the search throw
  last_match_.length = 0;
  engine::SearchRequest request;
  request.from = std::max<std::int64_t>(from, 1);
  const std::int64_t result = plan_->Search(text.View(), *cache_, nullptr, request).position;
  if (result <= 0) return Forget();
  if (!last_match_.text.SharesBufferWith(text)) last_match_.text = text;
  if (last_match_.plan != plan_) last_match_.plan = plan_;
  last_match_.start = result;
  last_match_.length = 0;
  return result;
}

std::int64_t TRegularExpression::SearchStreamFrom(classlib::TStream& stream, std::int64_t from) {
  TStreamSource source(stream);
  return Run(source, from);
}

std::int64_t TRegularExpression::DoSearch(TSource& source) { return Run(source, 1); }

std::int64_t TRegularExpression::LastMatchLength() {
  if (last_match_.start > 0) {
    // The component's cache unless a search is running (a handler asking).
    const std::shared_ptr<engine::SearchCache> cache =
        Scope::CacheInUse(*this) ? std::make_shared<engine::SearchCache>() : cache_;
    engine::SearchRequest request;
    request.from = last_match_.start;
    request.extent = true;
    const LastMatch match = std::move(last_match_);
    last_match_ = LastMatch{};
    last_match_.length = match.plan->Search(match.text.View(), *cache, nullptr, request).length;
  }
  return last_match_.length;
}

std::int64_t TRegularExpression::Run(TSource& source, std::int64_t from) {
  // The text and plan of the last match stay held until this search knows
  // its own outcome: a search of the same string again then keeps them
  // without touching their reference counts.
  last_match_.start = 0;
  last_match_.length = 0;
  from = std::max<std::int64_t>(from, 1);
  const bool nested = Scope::CacheInUse(*this);
  const Scope scope(*this, !nested);
  if (rebuild_pending_) {
    BuildTokenList();
    if (scope.Gone()) {
      return 0;
    }
  }
  const classlib::AnsiString* const text = source.AsString();
  // Remembers a string search's outcome for LastMatchLength.
  const auto keep = [this, text](std::int64_t result,
                                 const std::shared_ptr<const engine::SearchPlan>& plan) {
    if (result <= 0) {
      Forget();
      return;
    }
    if (!last_match_.text.SharesBufferWith(*text)) last_match_.text = *text;
    if (last_match_.plan != plan) last_match_.plan = plan;
    last_match_.start = result;
    last_match_.length = 0;
  };
  classlib::TStream* const stream = text == nullptr ? source.AsStream() : nullptr;
  Bytes view;
  if (stream != nullptr) view = stream->MemoryView();
  if (view && !on_progress_) {
    // A stream in memory with no handler: searched in place, measured now
    // (it need not outlive the search) when asked.
    engine::SearchRequest request;
    request.from = from;
    request.extent = measure_match_length_;
    std::unique_ptr<engine::SearchCache> own;
    if (nested) own = std::make_unique<engine::SearchCache>();
    const engine::SearchOutcome outcome =
        plan_->Search(AsText(*view), nested ? *own : *cache_, nullptr, request);
    // The string and plan of an earlier match are let go; start and
    // length were cleared above.
    if (last_match_.plan != nullptr) Forget();
    if (outcome.position > 0) last_match_.length = request.extent ? outcome.length : -1;
    return outcome.position;
  }
  if (text != nullptr && !on_progress_ && !nested) {
    // A string with no handler: no code of the application's runs until
    // the search returns, so the plan and cache need no holding.
    engine::SearchRequest request;
    request.from = from;
    const std::int64_t result = plan_->Search(text->View(), *cache_, nullptr, request).position;
    keep(result, plan_);
    return result;
  }
  // Held for the whole search: a handler may rebuild or free the component.
  const std::shared_ptr<const engine::SearchPlan> plan = plan_;
  const std::shared_ptr<engine::SearchCache> cache =
      nested ? std::make_shared<engine::SearchCache>() : cache_;
  const std::size_t block_size = block_size_;

  const bool seekable = stream != nullptr && stream->CanSeek();
  const bool own = text == nullptr && stream == nullptr;
  const bool reporting = static_cast<bool>(on_progress_);
  std::int64_t length = -1;
  if (text != nullptr) {
    length = text->Length();
  } else if (view) {
    length = static_cast<std::int64_t>(view->size());
  } else if (seekable) {
    length = stream->GetSize();
  }
  Reporter reporter(*this, scope, length, own ? &source : nullptr);
  if (reporting && !reporter.Start(from - 1)) return scope.Gone() ? 0 : Forget();
  // Without a handler now, none can come: nothing is counted per position.
  engine::StartObserver* const observer = reporting && on_progress_ ? &reporter : nullptr;

  engine::SearchRequest request;
  request.from = from;
  // A string is measured when asked (the component holds it).  A stream
  // or a source is measured during the search, since it need not outlive
  // it: a seekable stream or a source to the match's end (their length is
  // known), a stream that cannot be read again at most 1 MiB (or a block)
  // past the answer, so that an endless one is not read without end.
  request.extent = text == nullptr && measure_match_length_;
  if (stream != nullptr && !seekable && !view)
    request.extent_read_limit =
        std::max<std::int64_t>(static_cast<std::int64_t>(block_size), kExtentReadAhead);
  engine::SearchOutcome outcome;
  if (text != nullptr) {
    outcome = plan->Search(text->View(), *cache, observer, request);
  } else if (view) {
    for (;;) {
      // Looked at anew: the Start report's handler may have changed the
      // stream too.
      view = stream->MemoryView();
      if (!view) {
        outcome =
            plan->SearchStream(*stream, stream->GetSize(), block_size, *cache, observer, request);
        break;
      }
      if (observer == nullptr) {
        outcome = plan->Search(AsText(*view), *cache, nullptr, request);
        break;
      }
      InPlaceGuard guard(*observer, *stream, *view);
      outcome = plan->Search(AsText(*view), *cache, &guard, request);
      if (!guard.Moved()) break;
      // A handler wrote to the stream or resized it: on from the first
      // start not reported, over the bytes as they are now.
      request.from = guard.Reached() + 1;
    }
  } else if (seekable) {
    outcome = plan->SearchStream(*stream, length, block_size, *cache, observer, request);
  } else if (stream != nullptr) {
    outcome = plan->SearchForwardOnly(*stream, block_size, *cache, observer, request);
  } else {
    outcome = plan->SearchSource(source, *cache, observer, request);
  }
  if (scope.Gone()) return 0;
  if (outcome.stopped) return Forget();
  const std::int64_t result = outcome.position;
  if (text != nullptr) {
    keep(result, plan);
  } else {
    Forget();
    if (result > 0) last_match_.length = request.extent ? outcome.length : -1;
  }
  if (!reporting) return result;
  if (result > 0 && !reporter.Matched(result)) return result;
  reporter.Finish(result);
  return result;
}

std::int64_t TRegularExpression::Forget() {
  // The held text and plan are let go by the first search that fails;
  // the failures after it find nothing to let go.
  last_match_.start = 0;
  last_match_.length = 0;
  if (!last_match_.text.IsEmpty()) last_match_.text = classlib::AnsiString();
  if (last_match_.plan) last_match_.plan.reset();
  return 0;
}

}  // namespace rx
