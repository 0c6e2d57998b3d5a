// BlockCache: large blocks of memory kept for reuse, and an allocator that
// draws on them.
//
// Compiling a long pattern fills a few large arrays (the token order, the
// flattened items, the literal's codes) that are freed again with the
// compiled object.  Handed back to malloc, a large block mostly goes back to
// the system (it is unmapped, or the top of the heap is trimmed), and the
// next compile faults every page of it in afresh, which costs more than
// filling it.  Blocks of at least kLargeBlock bytes are therefore rounded up
// to a power of two and, once freed, kept in a process-wide cache of at most
// kCachedBytes in all, one list per size; smaller ones go to operator new
// as usual.  The cache is never destroyed, so that an object destroyed
// during the program's exit still finds it; what it holds stays reachable
// until then.
#pragma once

#include <cstddef>
#include <new>

#include "classlib/Export.h"

namespace rx {

/// Large blocks for reuse.  Thread-safe.
class RX_EXPORT BlockCache {
 public:
  /// Blocks this large or larger are cached.
  static constexpr std::size_t kLargeBlock = std::size_t{1} << 18;
  /// The most the cache holds.
  static constexpr std::size_t kCachedBytes = std::size_t{64} << 20;
  /// A block of at least `bytes` bytes (aligned as operator new aligns);
  /// std::bad_alloc when there is no memory.
  static void* Take(std::size_t bytes);
  /// Takes back a block from Take(bytes), the same `bytes`.
  static void Give(void* block, std::size_t bytes) noexcept;
};

/// A standard allocator whose large blocks come from BlockCache.
template <class T>
struct CachedAllocator {
  using value_type = T;
  /// The allocator (stateless: every one is equal to every other).
  CachedAllocator() = default;
  /// The same allocator for another element type.
  template <class U>
  CachedAllocator(const CachedAllocator<U>& /*other*/) noexcept {}  // NOLINT: converting
  /// Room for `n` elements, from BlockCache::Take.
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / kSize) throw std::bad_array_new_length();
    return static_cast<T*>(BlockCache::Take(n * kSize));
  }
  /// Gives back room from allocate(n).
  void deallocate(T* p, std::size_t n) noexcept { BlockCache::Give(p, n * kSize); }

 private:
  // One element's size (T may well be a pointer type: the token order).
  static constexpr std::size_t kSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression)
  /// Any two are equal.
  template <class U>
  friend bool operator==(const CachedAllocator& /*a*/, const CachedAllocator<U>& /*b*/) {
    return true;
  }
};

}  // namespace rx
