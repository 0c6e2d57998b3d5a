// The cache of large blocks.  See the header.
//
// A block of the cache is rounded up to 2^k bytes and kept on list k,
// threaded through its first bytes.  Small blocks pass straight through to
// operator new and delete.
#include "RegularExpression/BlockCache.h"

#include <array>
#include <bit>
#include <cstring>
#include <mutex>

namespace rx {

namespace {

constexpr int kLists = 64;

class Cache {
 public:
  static Cache& Get() {
    static Cache* const cache = new Cache;
    return *cache;
  }
  void* Take(int k) {
    const std::lock_guard<std::mutex> lock(mutex_);
    void* block = heads_[static_cast<std::size_t>(k)];
    if (block == nullptr) return nullptr;
    std::memcpy(&heads_[static_cast<std::size_t>(k)], block, sizeof block);
    held_ -= std::size_t{1} << k;
    return block;
  }
  bool Give(void* block, int k) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t size = std::size_t{1} << k;
    if (size > BlockCache::kCachedBytes - held_) return false;
    std::memcpy(block, &heads_[static_cast<std::size_t>(k)], sizeof block);
    heads_[static_cast<std::size_t>(k)] = block;
    held_ += size;
    return true;
  }

 private:
  std::mutex mutex_;
  std::array<void*, kLists> heads_{};
  std::size_t held_ = 0;  // bytes on the lists
};

// The list of a large block of `bytes`: ⌈log2 bytes⌉.
int ListOf(std::size_t bytes) { return std::bit_width(bytes - 1); }

}  // namespace

void* BlockCache::Take(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const int k = ListOf(bytes);
  if (k >= kLists - 1) throw std::bad_alloc();
  if (void* block = Cache::Get().Take(k)) return block;
  return ::operator new (std::size_t{1} << k);
}

void BlockCache::Give(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  if (!Cache::Get().Give(block, ListOf(bytes))) ::operator delete(block);
}

}  // namespace rx
