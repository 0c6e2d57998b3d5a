// The step-by-step token matcher: does a compiled pattern match a source
// when laid on it at one start position?
//
// The three routines follow the rules of the design directly:
//   MatchToken      one token at P; consuming kinds move P by one whether
//                   they match or not, anchors and repeats leave it;
//   MatchTokenList  the tokens of a list in order from a private copy of P;
//   MatchRepeat     the repeated token as often as it matches (greedy), then
//                   the continuation list after n, n − 1, …, 0 repetitions,
//                   longest first, until one succeeds.
// Backtracking is exhaustive, so the answer is "some way to match exists".
// The routines call one another as the rules say, but the calls run on an
// explicit stack, not the machine's, so a chain of any length is matched
// without exhausting it.  The source is asked for its length at every
// consuming or end-anchor attempt and read only at 1 … Length.
//
// The matcher records where the successful path ended (LastEnd).
//
// With `remember_failures`, a list that already failed at a position within
// the current attempt is not tried there again: the answer is the same, but
// the work per attempt is bounded by (tokens × positions) instead of growing
// exponentially with the number of repeats.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "RegularExpression/Sources.h"
#include "RegularExpression/Tokens.h"
#include "classlib/Export.h"

namespace rx {

class RX_EXPORT TTokenMatcher {
 public:
  /// A matcher reading `source` (borrowed for the matcher's life).
  explicit TTokenMatcher(TSource& source, bool remember_failures = false)
      : source_(source), remember_(remember_failures) {}

  /// Whether `list` matches from position `p`; `p` is not changed.
  bool MatchTokenList(const TTokenList& list, std::int64_t p);
  /// One attempt of `token` at `p`, moving `p` as the token's kind says.
  bool MatchToken(const TToken& token, std::int64_t& p);
  /// Repetition `repeat` (a ttRepeat token) at `p`; `p` is left as it was.
  bool MatchRepeat(const TToken& repeat, std::int64_t& p);
  /// Forgets the failures remembered so far (call between attempts).
  void ForgetFailures() { failed_.clear(); }
  /// After a successful MatchTokenList: the position just past the last
  /// character the successful path consumed (the start for a path that
  /// consumed nothing), so the match covers LastEnd() − start characters.
  /// For the builder's chains this is where the innermost continuation
  /// list of the path succeeded.
  std::int64_t LastEnd() const { return last_end_; }

 private:
  bool MatchSimple(const TToken& token, std::int64_t& p);
  bool Run(const TTokenList* list, const TToken* repeat, std::int64_t p);

  struct Key {
    const TTokenList* list;
    std::int64_t pos;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>()(k.list) ^
             (std::hash<std::int64_t>()(k.pos) * 0x9E3779B97F4A7C15ULL);
    }
  };

  TSource& source_;
  bool remember_;
  std::int64_t last_end_ = 0;
  std::unordered_set<Key, KeyHash> failed_;
};

}  // namespace rx
