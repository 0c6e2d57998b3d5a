// Reporter: every progress report of one search, in one place.
//
// Every road of a search feeds it: the component sends Start and Finish
// through it and the plan tells it, as the engine's observer, which start
// positions failed, which it turns into the Step reports the
// start-by-start loop sends (after a failed start p, a Step with position
// p + 1; after the matching attempt at p, a Step with p).  The rules:
//   - the handler is read anew for every report; a refused Start or Finish
//     is followed by the abort notice to whichever handler is set once the
//     refusal has returned;
//   - PercentDone = position × 100 / length, computed without overflow for
//     every 64-bit length, never above 100; a length of 0 gives 0 for
//     position 0 and 100 after; an unknown length (a stream that cannot
//     seek) gives 0, and the Finish report 100; a search that finds nothing
//     finishes with 100;
//   - the length is fixed for the search, or, for a source of the
//     application's own, asked anew for every report;
//   - once a handler has freed the component, nothing more is reported and
//     every report counts as refused, and the component is not touched.
// Per failed start it costs one call of the handler and a division; the
// handler is copied (which keeps it alive while it runs, even if it
// replaces itself) only when OnProgress holds a different one than last
// time.
#pragma once

#include <cstdint>

#include "RegularExpression/Scope.h"
#include "RegularExpression/TRegularExpression.h"
#include "RegularExpression/engine/SearchPlan.h"

namespace rx {

class TRegularExpression::Reporter final : public engine::StartObserver {
 public:
  /// The reports of a search by `re` within `scope`, of a text of `length`
  /// characters (< 0: not known); with `source` set, its length is asked
  /// for every report instead.
  Reporter(TRegularExpression& re, const Scope& scope, std::int64_t length, TSource* source)
      : re_(re), scope_(scope), length_(length), source_(source) {}

  /// The Start report of a search from position `skipped` + 1; false when
  /// refused.
  bool Start(std::int64_t skipped) { return Deliver(resSearchExpressionStart, skipped); }
  /// Step reports for the failed starts `first` … `last`.
  bool StartsFailed(std::int64_t first, std::int64_t last) override;
  /// The Step report after the matching attempt at `position`.
  bool Matched(std::int64_t position) { return Deliver(resSearchExpressionStep, position); }
  /// The Finish report of a search that answered `result`.
  void Finish(std::int64_t result) {
    Deliver(resSearchExpressionFinish, result, result == 0 || (source_ == nullptr && length_ < 0));
  }
  /// True once a handler has freed the component.
  bool Gone() const { return scope_.Gone(); }

 private:
  // One report at `position` (`past_end`: after the last start); false when
  // refused or the component is gone.
  bool Deliver(TRegExprStage stage, std::int64_t position, bool past_end = false);
  std::uint8_t Percent(std::int64_t position, bool past_end);

  TRegularExpression& re_;
  const Scope& scope_;
  std::int64_t length_;
  TSource* source_;
  TRegExprProgressEvent held_;
};

}  // namespace rx
