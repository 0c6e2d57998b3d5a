// Tokens and token lists: kinds, ownership, deep copies and destruction.
//
// A list's tokens are built in place in chunks of slots owned by the list
// (one allocation per chunk, not per token); the list keeps pointers to them
// in order, so a reference to a token stays valid until it is deleted.
//
// A chain of repeat tokens nests one list inside the next, as deep as the
// pattern is long.  Destruction and copying therefore never recurse along
// the chain: nested parts go onto an explicit work list and are handled one
// at a time, so any chain length takes constant machine stack.
#include "RegularExpression/Tokens.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace rx {

// --- TSetOfChar ------------------------------------------------------------

TSetOfChar TSetOfChar::All() {
  TSetOfChar s;
  s.words_.fill(~std::uint64_t{0});
  return s;
}

int TSetOfChar::Count() const {
  // Bit counting by halves: std::popcount is a library call on a target
  // without the popcount instruction, and sets are counted often while a
  // plan is made.
  int n = 0;
  for (std::uint64_t w : words_) {
    w -= (w >> 1) & 0x5555555555555555ULL;
    w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    n += static_cast<int>((w * 0x0101010101010101ULL) >> 56);
  }
  return n;
}

TSetOfChar TSetOfChar::Complement() const {
  TSetOfChar s;
  for (std::size_t i = 0; i < words_.size(); ++i) s.words_[i] = ~words_[i];
  return s;
}

std::vector<std::uint8_t> TSetOfChar::Members() const {
  // Sized once, then written through a pointer: no capacity test a member.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(Count()));
  std::uint8_t* at = out.data();
  for (std::size_t w = 0; w < words_.size(); ++w) {
    for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
      *at++ = static_cast<std::uint8_t>(64 * w + static_cast<std::size_t>(std::countr_zero(bits)));
  }
  return out;
}

std::array<std::uint8_t, 32> TSetOfChar::Bytes() const {
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(words_[i / 8] >> (8 * (i % 8)));
  return out;
}

TSetOfChar& TSetOfChar::operator|=(const TSetOfChar& other) {
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
  return *this;
}

// --- Storage -----------------------------------------------------------------

struct TTokenList::Chunk {
  std::unique_ptr<Chunk, ChunkFree> older;  // the chunk allocated before this one
  std::size_t size = 0;                     // slots
  std::size_t used = 0;                     // slots handed out, from the first
};

namespace {

// Slots start after the chunk header, aligned for a token.
constexpr std::size_t kChunkHeader = 32;
constexpr std::size_t kFirstChunk = 4;  // slots of a list's first chunk
constexpr std::size_t kLargestChunk =
    4096;  // slots of a grown chunk: 64 KiB, below the size that malloc maps afresh each time
constexpr std::size_t kChunkBytes = kChunkHeader + kLargestChunk * sizeof(TToken);
// Chunks of the largest size kept for reuse: 64 MiB, the tokens of a
// pattern of four million characters.
constexpr std::size_t kPoolChunks = 1024;

void* NextFree(void* slot) {
  void* next = nullptr;
  std::memcpy(&next, slot, sizeof next);
  return next;
}

// The freed chunks of the largest size, for the next lists.  A long pattern
// frees hundreds of them at once; handed back to malloc they would mostly
// go back to the system (the top of the heap is trimmed) and the next
// compile would fault every page in afresh.  The pool is never destroyed,
// so that a list destroyed during the program's exit still finds it; what
// it holds stays reachable until then.
class ChunkPool {
 public:
  static ChunkPool& Get() {
    static ChunkPool* const pool = new ChunkPool;
    return *pool;
  }
  // A chunk of kChunkBytes, raw.
  void* Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (head_ != nullptr) {
        void* raw = head_;
        head_ = NextFree(raw);
        --count_;
        return raw;
      }
    }
    return ::operator new(kChunkBytes);
  }
  // Takes back a chunk of kChunkBytes (its Chunk destroyed).
  void Give(void* raw) noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (count_ < kPoolChunks) {
        std::memcpy(raw, &head_, sizeof head_);
        head_ = raw;
        ++count_;
        return;
      }
    }
    ::operator delete(raw);
  }

 private:
  std::mutex mutex_;
  void* head_ = nullptr;  // threaded through the first bytes of each chunk
  std::size_t count_ = 0;
};

}  // namespace

void TTokenList::ChunkFree::operator()(Chunk* chunk) const noexcept {
  while (chunk != nullptr) {
    Chunk* older = chunk->older.release();
    const bool pooled = chunk->size == kLargestChunk;
    chunk->~Chunk();
    if (pooled) {
      ChunkPool::Get().Give(chunk);
    } else {
      ::operator delete(static_cast<void*>(chunk));
    }
    chunk = older;
  }
}

void TTokenList::Reserve(std::size_t count) {
  static_assert(sizeof(Chunk) <= kChunkHeader && kChunkHeader % alignof(TToken) == 0);
  order_.reserve(order_.size() + count);
  const std::size_t room = chunks_ ? chunks_->size - chunks_->used : 0;
  if (room >= count) return;
  // Room in this chunk and the ones after it: no chunk is larger than
  // kLargestChunk, so that every large one comes from and goes to the pool.
  const std::size_t grown = chunks_ ? std::min(2 * chunks_->size, kLargestChunk) : kFirstChunk;
  const std::size_t size = std::clamp(count, grown, kLargestChunk);
  void* raw = size == kLargestChunk ? ChunkPool::Get().Take()
                                    : ::operator new(kChunkHeader + size * sizeof(TToken));
  auto* chunk = new (raw) Chunk;  // nothing in Chunk's construction throws
  chunk->size = size;
  chunk->older = std::move(chunks_);
  chunks_.reset(chunk);
}

void TTokenList::AppendRun(TTokenType kind, const unsigned char* bytes, std::size_t n,
                           const TSetOfChar* const* sets) {
  if (free_ != nullptr) {  // dead slots to reuse first: one at a time
    for (std::size_t i = 0; i < n; ++i) {
      TToken& token = AddToken(*this, kind);
      if (kind == ttCharSet) {
        token.ShareCharSet(sets[bytes[i]]);
      } else {
        token.SetChar(bytes[i]);
      }
    }
    return;
  }
  order_.reserve(order_.size() + n);
  while (n > 0) {
    if (!chunks_ || chunks_->used == chunks_->size) Reserve(n);
    Chunk& chunk = *chunks_;
    const std::size_t k = std::min(n, chunk.size - chunk.used);
    auto* slot = reinterpret_cast<std::byte*>(&chunk) + kChunkHeader + chunk.used * sizeof(TToken);
    for (std::size_t i = 0; i < k; ++i, slot += sizeof(TToken)) {
      auto* token = new (slot) TToken();  // nothing in a fresh token's construction throws
      token->word_ = kind == ttCharSet
                         ? reinterpret_cast<std::uintptr_t>(sets[bytes[i]]) | TToken::kShared
                         : TToken::PlainWord(kind, bytes[i]);
      order_.push_back(token);  // within the capacity reserved above
    }
    chunk.used += k;
    bytes += k;
    n -= k;
  }
}

void* TTokenList::PeekSlot(void*& next_free) {
  if (order_.size() == order_.capacity())
    order_.reserve(std::max<std::size_t>(4, 2 * order_.size()));
  next_free = free_;
  if (free_ != nullptr) {
    // Read now: the token built in the slot overwrites the link.
    next_free = NextFree(free_);
    return free_;
  }
  if (!chunks_ || chunks_->used == chunks_->size) Reserve(1);
  return reinterpret_cast<std::byte*>(chunks_.get()) + kChunkHeader +
         chunks_->used * sizeof(TToken);
}

void TTokenList::CommitSlot(void* slot, void* next_free, TToken& token) {
  if (slot == free_) {
    free_ = next_free;
  } else {
    ++chunks_->used;
  }
  order_.push_back(&token);  // within the capacity PeekSlot made sure of
}

void TTokenList::ReleaseStorage(std::vector<std::unique_ptr<TToken::RepeatParts>>& parts) {
  // One pass: each token hands over its repeat parts and frees its own set;
  // what remains of it is trivial to destroy (a token's destructor does no
  // more than those two), so the slot is simply given up with its chunk.
  for (TToken* token : order_) {
    if (token->Form() == TToken::kBoxed) {
      TToken::Extra* extra = token->Box();
      if (extra->parts) parts.push_back(std::move(extra->parts));
      delete extra;
      token->word_ = 0;
    }
  }
  order_.clear();
  free_ = nullptr;
  chunks_.reset();
}

// --- Destruction -------------------------------------------------------------

void TTokenList::DestroyParts(std::vector<std::unique_ptr<TToken::RepeatParts>>& parts) {
  while (!parts.empty()) {
    std::unique_ptr<TToken::RepeatParts> p = std::move(parts.back());
    parts.pop_back();
    if (p->token.Form() == TToken::kBoxed && p->token.Box()->parts)
      parts.push_back(std::move(p->token.Box()->parts));
    p->list.ReleaseStorage(parts);  // p owns nothing further now
  }
}

TToken::~TToken() {
  if (Form() != kBoxed) return;
  DestroyRepeatParts();
  delete Box();
}

void TToken::DestroyRepeatParts() {
  if (Form() != kBoxed || !Box()->parts) return;
  std::vector<std::unique_ptr<RepeatParts>> parts;
  parts.push_back(std::move(Box()->parts));
  TTokenList::DestroyParts(parts);
}

TTokenList::~TTokenList() { Clear(); }

void TTokenList::Clear() {
  std::vector<std::unique_ptr<TToken::RepeatParts>> parts;
  ReleaseStorage(parts);
  DestroyParts(parts);
}

void TTokenList::Delete(std::int64_t index) {
  TToken& token = Tokens(index);  // EListError before any change
  order_.erase(order_.begin() + index);
  void* slot = &token;
  token.~TToken();
  std::memcpy(slot, &free_, sizeof free_);
  free_ = slot;
}

// --- Kinds and copies --------------------------------------------------------

void TToken::SetTokenType(TTokenType kind) {
  const TTokenType now = TokenType();
  if (kind == now) return;
  if (kind == ttRepeat) {
    Extra* extra = Boxed();
    extra->parts = std::make_unique<RepeatParts>();
    extra->type = kind;
    return;
  }
  switch (Form()) {
    case kPlain:
      word_ = PlainWord(kind, Char());
      return;
    case kShared:
      Boxed()->type = kind;  // the set stays, hidden
      return;
    default:
      if (now == ttRepeat) DestroyRepeatParts();
      Box()->type = kind;
      return;
  }
}

TToken::Extra* TToken::Boxed() {
  if (Form() == kBoxed) return Box();
  auto extra = std::make_unique<Extra>();
  extra->type = TokenType();
  extra->ch = Char();
  if (Form() == kShared) extra->set = &CharSet();
  word_ = reinterpret_cast<std::uintptr_t>(extra.release()) | kBoxed;
  return Box();
}

void TToken::SetChar(unsigned char c) {
  switch (Form()) {
    case kPlain:
      word_ = (word_ & ~(std::uintptr_t{0xFF} << 8)) | (std::uintptr_t{c} << 8);
      return;
    case kShared:
      if (c != 0) Boxed()->ch = c;
      return;
    default:
      Box()->ch = c;
      return;
  }
}

void TToken::ShareCharSet(const TSetOfChar* set) {
  if (Form() == kPlain && TokenType() == ttCharSet && Char() == 0) {
    word_ = reinterpret_cast<std::uintptr_t>(set) | kShared;
    return;
  }
  if (Form() == kShared) {
    word_ = reinterpret_cast<std::uintptr_t>(set) | kShared;
    return;
  }
  Boxed()->set = set;
}

const TSetOfChar TToken::kNoMembers;

void TToken::SetCharSet(const TSetOfChar& set) {
  if (Form() != kBoxed && set.IsEmpty()) {
    if (Form() == kShared) word_ = PlainWord(ttCharSet, 0);
    return;
  }
  Extra* extra = Boxed();
  extra->own = set;
  extra->set = &extra->own;
}

namespace {

// The interned sets: immutable, never freed (a token destroyed during the
// program's exit may still point at one), at most kSharedSets of them.  A
// pattern compiler meets few distinct sets (a folded letter, a class), so
// the table fills slowly, if ever; once full, tokens own copies.
class SharedSets {
 public:
  static SharedSets& Get() {
    static SharedSets* const sets = new SharedSets;
    return *sets;
  }
  const TSetOfChar* Find(const TSetOfChar& set) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t h = Hash(set);
    for (std::size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      const TSetOfChar* at = slots_[i];
      if (at == nullptr) break;
      if (*at == set) return at;
    }
    if (count_ == kSharedSets) return nullptr;
    if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<TSetOfChar[]>(kBlock));
    TSetOfChar* fresh = &blocks_.back()[count_ % kBlock];
    *fresh = set;
    ++count_;
    for (std::size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
      if (slots_[i] == nullptr) {
        slots_[i] = fresh;
        break;
      }
    }
    return fresh;
  }

 private:
  static constexpr std::size_t kSharedSets = 4096;
  static constexpr std::size_t kSlots = 2 * kSharedSets;  // open addressing, half full at most
  static constexpr std::size_t kBlock = 256;
  static std::size_t Hash(const TSetOfChar& s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (int w = 0; w < 4; ++w) h = (h ^ s.Word(w)) * 0x100000001B3ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::mutex mutex_;
  std::vector<std::unique_ptr<TSetOfChar[]>> blocks_;
  std::array<const TSetOfChar*, kSlots> slots_{};
  std::size_t count_ = 0;
};

}  // namespace

const TSetOfChar* TToken::Shared(const TSetOfChar& set) { return SharedSets::Get().Find(set); }

// The copies, one object at a time (a friend of the tokens: a shared set
// is shared by the copy too).
class TokenCopier {
 public:
  // The pairs still to copy (repeated token, continuation list).
  struct PendingCopies {
    std::vector<std::pair<TToken*, const TToken*>> tokens;
    std::vector<std::pair<TTokenList*, const TTokenList*>> lists;
  };

  // Copies `source`'s kind and own payload onto `target`; for a repeat
  // token adds the pairs still to copy.
  static void CopyOne(TToken& target, const TToken& source, PendingCopies& pending) {
    target.SetTokenType(source.TokenType());
    switch (source.TokenType()) {
      case ttChar:
        target.SetChar(source.Char());
        break;
      case ttCharSet:
        if (source.Form() == TToken::kShared) {
          target.ShareCharSet(&source.CharSet());  // immutable: the same set serves both
        } else {
          target.SetCharSet(source.CharSet());
        }
        break;
      case ttRepeat:
        pending.tokens.emplace_back(target.Token(), source.Token());
        pending.lists.emplace_back(target.TokenList(), source.TokenList());
        break;
      default:
        break;
    }
  }

  static void CopyAll(PendingCopies& pending) {
    while (!pending.tokens.empty() || !pending.lists.empty()) {
      if (!pending.tokens.empty()) {
        auto [target, source] = pending.tokens.back();
        pending.tokens.pop_back();
        CopyOne(*target, *source, pending);
        continue;
      }
      auto [target, source] = pending.lists.back();
      pending.lists.pop_back();
      const std::int32_t count = source->Count();
      for (std::int32_t i = 0; i < count; ++i) {
        const TToken& from = source->Tokens(i);
        TToken& to = AddToken(*target, from.TokenType());
        CopyOne(to, from, pending);
      }
    }
  }
};

void TToken::Assign(const TToken& source) {
  if (&source == this) return;
  TokenCopier::PendingCopies pending;
  TokenCopier::CopyOne(*this, source, pending);
  TokenCopier::CopyAll(pending);
}

void TTokenList::Assign(const TTokenList& source) {
  if (&source == this) return;
  Reserve(static_cast<std::size_t>(source.Count()));
  TokenCopier::PendingCopies pending;
  pending.lists.emplace_back(this, &source);
  TokenCopier::CopyAll(pending);
}

TToken& AddToken(TTokenList& list, TTokenType kind) {
  // The common case, a simple token with room in the newest chunk and in
  // the order: no call.
  TTokenList::Chunk* const chunk = list.chunks_.get();
  if (kind != ttRepeat && list.free_ == nullptr && chunk != nullptr && chunk->used < chunk->size &&
      list.order_.size() < list.order_.capacity()) {
    auto* token =
        new (reinterpret_cast<std::byte*>(chunk) + kChunkHeader + chunk->used * sizeof(TToken))
            TToken();
    token->word_ = TToken::PlainWord(kind, 0);
    ++chunk->used;
    list.order_.push_back(token);
    return *token;
  }
  void* next_free = nullptr;
  void* slot = list.PeekSlot(next_free);
  auto* token = new (slot) TToken();
  if (kind == ttRepeat) {
    try {
      token->SetTokenType(kind);
    } catch (...) {
      token->~TToken();  // the slot stays free
      throw;
    }
  } else {
    token->word_ = TToken::PlainWord(kind, 0);  // a fresh token owns nothing: only the kind
  }
  list.CommitSlot(slot, next_free, *token);
  return *token;
}

}  // namespace rx
