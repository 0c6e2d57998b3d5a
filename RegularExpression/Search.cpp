// The search loop and its progress reports.
//
// Every search brings the compiled pattern up to date, sends the Start
// report, tries start positions 1, 2, … in order with a Step report after
// each attempt, and ends with the Finish report; a handler that answers
// false stops it (a refused Start or Finish is followed by the abort
// notice).  Strings and streams are searched by the compiled plan, which
// tells an observer which start positions failed; the observer turns that
// into the very Step reports the step-by-step loop would send.  A source
// class of the application's own is searched step by step through its own
// GetCharacter and GetLength, remembering within each attempt where a
// continuation already failed.
//
// PercentDone is position × 100 / length in 64-bit arithmetic, never above
// 100; an empty text reports Start 0 and Finish 100.
#include <algorithm>
#include <typeinfo>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/TRegularExpression.h"
#include "RegularExpression/engine/SearchPlan.h"

namespace rx {

namespace {

std::uint8_t PercentDone(std::int64_t position, std::int64_t length) {
  if (length <= 0) return position <= 0 ? 0 : 100;
  return static_cast<std::uint8_t>(std::min<std::int64_t>(100, position * 100 / length));
}

// Delivers one report: the handler is read anew each time, and a refused
// Start or Finish is followed by the abort notice to whichever handler is
// set once the refusal has returned.
bool ReportProgress(TRegularExpression& re, TRegExprStage stage, std::int64_t length,
                    std::int64_t position) {
  if (!re.OnProgress()) return true;
  const std::uint8_t percent = PercentDone(position, length);
  const TRegExprProgressEvent handler = re.OnProgress();
  const bool answer = handler(&re, stage, percent);
  if (!answer && stage != resSearchExpressionStep && re.OnProgress()) {
    const TRegExprProgressEvent notified = re.OnProgress();
    notified(&re, resSearchExpressionAbort, percent);
  }
  return answer;
}

}  // namespace

// Turns the plan's failed start positions into Step reports: after a failed
// start p the Step carries position p + 1.  Per position it costs one call
// of the handler: the percentage is kept up to date by addition, and the
// handler is copied (which keeps it alive while it runs, even if it
// replaces itself) only when OnProgress holds a different one than last
// time.  A handler that removed itself cannot come back during the search,
// so the rest of the positions cost nothing.
class TRegularExpression::Reporter final : public engine::StartObserver {
 public:
  Reporter(TRegularExpression& re, std::int64_t length) : re_(re), length_(length) {}
  bool StartsFailed(std::int64_t first, std::int64_t last) override {
    // percent = min(100, position × 100 / length) for position = p + 1,
    // carried as quotient and remainder.
    std::int64_t quotient = (first + 1) * 100 / length_;
    std::int64_t remainder = (first + 1) * 100 % length_;
    for (std::int64_t p = first; p <= last; ++p) {
      const TRegExprProgressEvent& current = re_.OnProgress();
      if (!current) return true;
      if (current.Code() != held_.Code() || current.Data() != held_.Data()) held_ = current;
      const auto percent = static_cast<std::uint8_t>(quotient < 100 ? quotient : 100);
      if (!held_(&re_, resSearchExpressionStep, percent)) return false;
      remainder += 100;
      while (remainder >= length_) {
        remainder -= length_;
        ++quotient;
      }
    }
    return true;
  }

 private:
  TRegularExpression& re_;
  std::int64_t length_;
  TRegExprProgressEvent held_;
};

std::int64_t TRegularExpression::SearchString(const classlib::AnsiString& text) {
  if (rebuild_pending_) BuildTokenList();
  // No handler (the rewrite handler may have set one): nothing sees the
  // source, so the plan reads the string's bytes without one.
  if (!on_progress_) return plan_->Search(text.View(), nullptr).position;
  TStringSource source(text);
  return DoSearch(source);
}

std::int64_t TRegularExpression::SearchStream(classlib::TStream& stream) {
  TStreamSource source(stream);
  return DoSearch(source);
}

std::int64_t TRegularExpression::DoSearch(TSource& source) {
  if (rebuild_pending_) BuildTokenList();
  const std::type_info& kind = typeid(source);
  if (kind == typeid(TStringSource) || kind == typeid(TStreamSource)) {
    if (!on_progress_) {
      // No handler: nothing is reported and nothing can call back into the
      // component during the search, so the plan is used as it stands.
      if (kind == typeid(TStringSource))
        return plan_->Search(static_cast<TStringSource&>(source).String().View(), nullptr).position;
      auto& stream_source = static_cast<TStreamSource&>(source);
      return plan_
          ->SearchStream(stream_source.Stream(), stream_source.GetLength(), block_size_, nullptr)
          .position;
    }
    // Hold the plan: a handler may rebuild the component during the search.
    const std::shared_ptr<const engine::SearchPlan> plan = plan_;
    return PlanSearch(source, *plan);
  }
  return StepSearch(source);
}

std::int64_t TRegularExpression::PlanSearch(TSource& source, const engine::SearchPlan& plan) {
  // DoSearch sends exactly these two classes here, so the type decides.
  auto* string_source =
      typeid(source) == typeid(TStringSource) ? static_cast<TStringSource*>(&source) : nullptr;
  const std::int64_t length = source.GetLength();
  if (!ReportProgress(*this, resSearchExpressionStart, length, 0)) return 0;
  Reporter reporter(*this, length);
  engine::StartObserver* observer = on_progress_ ? &reporter : nullptr;
  const engine::SearchOutcome outcome =
      string_source != nullptr ? plan.Search(string_source->String().View(), observer)
                               : plan.SearchStream(static_cast<TStreamSource&>(source).Stream(),
                                                   length, block_size_, observer);
  if (outcome.stopped) return 0;
  const std::int64_t result = outcome.position;
  if (result > 0) {
    if (!ReportProgress(*this, resSearchExpressionStep, length, result)) return result;
    ReportProgress(*this, resSearchExpressionFinish, length, result);
  } else {
    ReportProgress(*this, resSearchExpressionFinish, length, length + 1);
  }
  return result;
}

std::int64_t TRegularExpression::StepSearch(TSource& source) {
  TTokenMatcher matcher(source, /*remember_failures=*/true);
  std::int64_t result = 0;
  std::int64_t position = 1;
  if (!ReportProgress(*this, resSearchExpressionStart, source.GetLength(), 0)) return 0;
  while (result == 0 && position <= source.GetLength()) {
    matcher.ForgetFailures();
    if (matcher.MatchTokenList(*token_list_, position)) {
      result = position;
    } else {
      ++position;
    }
    if (!ReportProgress(*this, resSearchExpressionStep, source.GetLength(), position))
      return result;
  }
  ReportProgress(*this, resSearchExpressionFinish, source.GetLength(), position);
  return result;
}

}  // namespace rx
