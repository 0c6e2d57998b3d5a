// The progress reports of a search.  See Reporter.h.
#include "RegularExpression/Reporter.h"

namespace rx {

std::uint8_t TRegularExpression::Reporter::Percent(std::int64_t position, bool past_end) {
  const std::int64_t length = source_ != nullptr ? source_->GetLength() : length_;
  if (length < 0) return past_end ? 100 : 0;  // not known until the end
  if (past_end) return 100;
  if (length == 0) return position <= 0 ? 0 : 100;
  if (position >= length) return 100;
  if (position <= 0) return 0;
  // position < length: the quotient is below 100; the product needs more
  // than 64 bits for positions above 2^63 / 100.
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint8_t>(static_cast<Wide>(position) * 100 / static_cast<Wide>(length));
}

bool TRegularExpression::Reporter::Deliver(TRegExprStage stage, std::int64_t position,
                                           bool past_end) {
  if (scope_.Gone()) return false;
  const TRegExprProgressEvent& current = re_.OnProgress();
  if (!current) return true;
  if (current.Code() != held_.Code() || current.Data() != held_.Data()) held_ = current;
  const std::uint8_t percent = Percent(position, past_end);
  const bool answer = held_(&re_, stage, percent);
  if (scope_.Gone()) return false;
  if (!answer && stage != resSearchExpressionStep && re_.OnProgress()) {
    const TRegExprProgressEvent notified = re_.OnProgress();
    notified(&re_, resSearchExpressionAbort, percent);
  }
  return answer;
}

bool TRegularExpression::Reporter::StartsFailed(std::int64_t first, std::int64_t last) {
  for (std::int64_t p = first; p <= last; ++p) {
    // A handler that removed itself cannot come back during the search, so
    // the rest of the positions cost nothing.
    if (scope_.Gone()) return false;
    if (!re_.OnProgress()) return true;
    // After a failed start p the Step carries p + 1 (never past INT64_MAX:
    // p is a start, so p + 1 ≤ length + 1 only when length < INT64_MAX).
    if (!Deliver(resSearchExpressionStep, p < INT64_MAX ? p + 1 : p, p == INT64_MAX)) return false;
  }
  return true;
}

}  // namespace rx
