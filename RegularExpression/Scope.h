// Scope: marks a search or rebuild in progress on a component, so that a
// handler that frees the component can be noticed once it returns.
//
// The component keeps a list of the scopes open on it (nested ones come
// from handlers that search or rebuild again); its destructor marks every
// one gone.  Code that called a handler asks Gone() before it touches the
// component again.  Scopes close in the reverse order of opening, on the
// thread that opened them.
#pragma once

#include <cassert>

#include "RegularExpression/TRegularExpression.h"

namespace rx {

class TRegularExpression::Scope {
 public:
  /// Opens a scope on `re`; `uses_cache`: the search uses the component's
  /// scratch storage.
  Scope(TRegularExpression& re, bool uses_cache) : re_(re) {
    running_.next = re.running_;
    running_.uses_cache = uses_cache;
    re.running_ = &running_;
  }
  ~Scope() {
    if (running_.gone) return;
    assert(re_.running_ == &running_);
    re_.running_ = running_.next;
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  /// True once the component has been freed.
  bool Gone() const { return running_.gone; }
  /// True when a search in progress on `re` uses its scratch storage.
  static bool CacheInUse(const TRegularExpression& re) {
    for (const Running* r = re.running_; r != nullptr; r = r->next)
      if (r->uses_cache) return true;
    return false;
  }

 private:
  TRegularExpression& re_;
  Running running_;
};

}  // namespace rx
