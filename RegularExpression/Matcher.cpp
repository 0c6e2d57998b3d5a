// The step-by-step matcher, run on an explicit stack.
//
// The rules are recursive: a list runs its tokens in order; a repeat token
// takes its repeated token as often as it matches and then tries its
// continuation list at the positions n, n − 1, …, 0 repetitions further; the
// continuation is a list again, which may end in another repeat.  Here each
// pending call is a frame on a vector instead of the machine stack:
//
//   ListFrame    a MatchTokenList in progress: the list, the next token's
//                index, its private position, and the position it began at;
//   RepeatFrame  a MatchRepeat in progress: the token, its start P and the
//                next position Q at which to try the continuation.
//
// When a frame finishes it pops itself and hands its Boolean to the frame
// below, exactly where the recursive routine would have returned.  The
// order of every token attempt, and so of every source access, is the order
// of the recursive rules.
#include "RegularExpression/Matcher.h"

#include <vector>

namespace rx {

bool TTokenMatcher::MatchSimple(const TToken& token, std::int64_t& p) {
  switch (token.TokenType()) {
    case ttAnyChar: {
      const bool ok = p <= source_.GetLength();
      ++p;
      return ok;
    }
    case ttChar: {
      const bool ok = p <= source_.GetLength() && source_.GetCharacter(p) == token.Char();
      ++p;
      return ok;
    }
    case ttCharSet: {
      const bool ok = p <= source_.GetLength() && token.CharSet().Contains(source_.GetCharacter(p));
      ++p;
      return ok;
    }
    case ttEndOfLine:
      return p == source_.GetLength() + 1;
    case ttStartOfLine:
      return p == 1;
    case ttRepeat:
      break;
  }
  return MatchRepeat(token, p);
}

bool TTokenMatcher::MatchToken(const TToken& token, std::int64_t& p) {
  if (token.TokenType() == ttRepeat) return MatchRepeat(token, p);
  return MatchSimple(token, p);
}

bool TTokenMatcher::MatchTokenList(const TTokenList& list, std::int64_t p) {
  return Run(&list, nullptr, p);
}

bool TTokenMatcher::MatchRepeat(const TToken& repeat, std::int64_t& p) {
  return Run(nullptr, &repeat, p);
}

bool TTokenMatcher::Run(const TTokenList* list, const TToken* repeat, std::int64_t p) {
  struct Frame {
    const TTokenList* list;  // ListFrame when set
    const TToken* repeat;    // RepeatFrame when set
    std::int32_t index;      // ListFrame: next token
    std::int64_t start;      // ListFrame: where it began; RepeatFrame: P
    std::int64_t pos;        // ListFrame: private position; RepeatFrame: Q
  };
  std::vector<Frame> stack;

  // The greedy phase of a repeat at P: returns the position just after the
  // last successful repetition.  A repeated token that does not move the
  // position (only possible in hand-built lists) ends the phase at once.
  auto greedy = [this](const TToken& r, std::int64_t at) {
    const TToken& each = *r.Token();
    for (;;) {
      const std::int64_t before = at;
      const bool ok = MatchToken(each, at);
      if (!ok || at == before) return before;
    }
  };
  auto push_list = [&stack](const TTokenList* l, std::int64_t at) {
    stack.push_back(Frame{l, nullptr, 0, at, at});
  };
  auto push_repeat = [&](const TToken& r, std::int64_t at) {
    stack.push_back(Frame{nullptr, &r, 0, at, greedy(r, at)});
  };

  if (list != nullptr) {
    if (remember_ && failed_.count(Key{list, p}) != 0) return false;
    push_list(list, p);
  } else {
    push_repeat(*repeat, p);
  }

  bool ended = false;      // the end of the successful path is recorded
  bool returning = false;  // true when the frame on top just got `result`
  bool result = false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.list != nullptr) {
      if (returning) {
        returning = false;
        if (!result) {  // the repeat at f.index failed: so does this list
          if (remember_) failed_.insert(Key{f.list, f.start});
          stack.pop_back();
          returning = true;
          continue;
        }
        ++f.index;  // the repeat matched; the position is unchanged
      }
      bool ok = true;
      bool called = false;
      while (ok && f.index < f.list->Count()) {
        const TToken& t = f.list->Tokens(f.index);
        if (t.TokenType() == ttRepeat) {
          const std::int64_t at = f.pos;
          push_repeat(t, at);  // may reallocate: `f` is not used after this
          called = true;
          break;
        }
        ok = MatchSimple(t, f.pos);
        if (ok) ++f.index;
      }
      if (called) continue;
      if (!ok && remember_) failed_.insert(Key{f.list, f.start});
      // The first list to succeed is the innermost of the path: the rest
      // of the path only returns.
      if (ok && !ended) {
        ended = true;
        last_end_ = f.pos;
      }
      stack.pop_back();
      result = ok;
      returning = true;
      continue;
    }
    // A RepeatFrame.
    if (returning) {
      returning = false;
      if (result) {  // the continuation matched: so does the repeat
        stack.pop_back();
        returning = true;
        continue;
      }
      --f.pos;
    }
    const TTokenList* rest = f.repeat->TokenList();
    while (f.pos >= f.start && remember_ && failed_.count(Key{rest, f.pos}) != 0) --f.pos;
    if (f.pos >= f.start) {
      push_list(rest, f.pos);
      continue;
    }
    stack.pop_back();
    result = false;
    returning = true;
  }
  return result;
}

}  // namespace rx
