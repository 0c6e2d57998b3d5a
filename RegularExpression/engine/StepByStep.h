// StepByStep: the search of a token list that is not a chain.
//
// Token lists that the builder never makes (a repeat that is not the last
// token of its list, a repeat of an anchor or of a repeat) can only come
// from code that assembles lists itself.  They are searched exactly as the
// step-by-step search loop does it, from the plan's own copy of the list:
// one attempt of the token matcher per start position (the source's length
// asked anew for every bound test), remembering within an attempt where a
// continuation has already failed.  Correct for every list, not fast.
#pragma once

#include <cstdint>

#include "RegularExpression/Matcher.h"
#include "RegularExpression/Sources.h"
#include "RegularExpression/Tokens.h"
#include "RegularExpression/engine/SearchPlan.h"

namespace rx::engine {

class FailureFeed;

/// The leftmost start from `first` on at which `tokens` matches the source
/// of `matcher`, telling `feed` of each failed start in turn.
SearchOutcome StepByStepSearch(const TTokenList& tokens, TSource& source, FailureFeed& feed,
                               std::int64_t first, TTokenMatcher& matcher);

}  // namespace rx::engine
