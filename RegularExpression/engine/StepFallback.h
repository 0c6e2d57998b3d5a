// StepFallback: the search of a token list that is not a chain.
//
// Token lists that the builder never makes (a repeat that is not the last
// token of its list, a repeat of an anchor or of a repeat) can only come
// from code that assembles lists itself.  They are searched exactly as the
// step-by-step search loop does it: one attempt of the token matcher per
// start position, remembering within an attempt where a continuation has
// already failed.  Correct for every list, not fast.
#pragma once

#include <cstdint>

#include "RegularExpression/Sources.h"
#include "RegularExpression/Tokens.h"
#include "RegularExpression/engine/SearchPlan.h"

namespace rx::engine {

/// The leftmost start in 1 … `length` at which `tokens` matches `source`,
/// telling `observer` (may be null) of each failed start in turn.
SearchOutcome StepFallback(const TTokenList& tokens, TSource& source, std::int64_t length,
                           StartObserver* observer);

}  // namespace rx::engine
