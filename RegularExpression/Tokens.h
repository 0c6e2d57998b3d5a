// The compiled pattern: token kinds, character sets, tokens and token lists.
//
// A pattern compiles to a TTokenList, one TToken per pattern element.  A
// repetition is a ttRepeat token that owns a copy of the repeated token and
// the continuation list: every token that follows the repetition.  So a
// compiled pattern is a chain of lists, each a run of simple tokens that may
// end in one repeat token whose continuation is the next run:
//
//   «ab*c»  →  [ttChar a, ttRepeat(ttChar b){ttChar c}]
//
// Chains can be as long as the pattern; destroying and copying them uses
// loops, never recursion, so no chain length can exhaust the stack.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "RegularExpression/BlockCache.h"
#include "classlib/AnsiString.h"
#include "classlib/Exceptions.h"
#include "classlib/Export.h"
#include "classlib/Object.h"

namespace rx {

class TMetaCharacters;

/// The six token kinds.
enum class TTokenType : std::uint8_t {
  ttAnyChar = 0,      ///< any one character
  ttChar = 1,         ///< one literal character, compared exactly
  ttCharSet = 2,      ///< one character out of a set
  ttEndOfLine = 3,    ///< the position just past the last character
  ttRepeat = 4,       ///< zero or more of one token, then a continuation list
  ttStartOfLine = 5,  ///< position 1 of the searched text
};
using enum TTokenType;

/// A set of the 256 byte values, the one set type of the unit (tokens and
/// the search engine alike): 256 bits, code c at bit c mod 64 of word
/// c div 64.  A value type.
class RX_EXPORT TSetOfChar {
 public:
  /// The empty set.
  constexpr TSetOfChar() = default;
  /// The set of all 256 codes.
  static TSetOfChar All();
  /// The set whose word `i` is `words[i]` (see Word()).
  static TSetOfChar FromWords(const std::array<std::uint64_t, 4>& words) {
    TSetOfChar s;
    s.words_ = words;
    return s;
  }
  /// True when `c` is a member.
  bool Contains(unsigned char c) const { return ((words_[c >> 6] >> (c & 63)) & 1U) != 0; }
  /// Adds `c`.
  void Include(unsigned char c) { words_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  /// Number of members.
  int Count() const;
  /// True when no code is a member.
  bool IsEmpty() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }
  /// True when every code is a member.
  bool IsFull() const {
    return (words_[0] & words_[1] & words_[2] & words_[3]) == ~std::uint64_t{0};
  }
  /// The codes that are not members.
  TSetOfChar Complement() const;
  /// The members, in increasing order.
  std::vector<std::uint8_t> Members() const;
  /// The set as 32 bytes: bit c mod 8 of byte c div 8 stands for code c.
  std::array<std::uint8_t, 32> Bytes() const;
  /// Word `i` (0 … 3): codes 64·i … 64·i + 63.
  std::uint64_t Word(int i) const { return words_[static_cast<std::size_t>(i)]; }
  /// Adds the members of `other`.
  TSetOfChar& operator|=(const TSetOfChar& other);
  /// True when both sets have the same members.
  friend bool operator==(const TSetOfChar& a, const TSetOfChar& b) {
    return ((a.words_[0] ^ b.words_[0]) | (a.words_[1] ^ b.words_[1]) |
            (a.words_[2] ^ b.words_[2]) | (a.words_[3] ^ b.words_[3])) == 0;
  }

 private:
  std::array<std::uint64_t, 4> words_{};
};

class TTokenList;
class TokenBuilder;
class TokenCopier;

/// One element of a compiled pattern.  A fresh token is a complete
/// ttAnyChar token: every field is zero.
class RX_EXPORT TToken : public classlib::TObject {
 public:
  TToken() = default;
  /// Destroys the repeated token and the continuation list, if any.
  ~TToken() override;

  /// The kind.
  inline TTokenType TokenType() const;
  /// Changes the kind.  Into ttRepeat: creates a fresh repeated token and an
  /// empty continuation list; out of ttRepeat: destroys both.  The same kind
  /// changes nothing.  Char and CharSet are never touched.
  void SetTokenType(TTokenType kind);
  /// The literal of a ttChar token.
  inline unsigned char Char() const;
  /// Sets Char.
  void SetChar(unsigned char c);
  /// The members of a ttCharSet token.
  inline const TSetOfChar& CharSet() const;
  /// Sets CharSet.
  void SetCharSet(const TSetOfChar& set);
  /// The repeated token of a ttRepeat token (null for other kinds).
  inline TToken* Token() const;
  /// The continuation list of a ttRepeat token (null for other kinds).
  inline TTokenList* TokenList() const;
  /// Makes this token a deep copy of `source` as far as its kind goes: the
  /// kind, then Char (ttChar), CharSet (ttCharSet), or copies of the
  /// repeated token and of the continuation list appended to this token's
  /// own (ttRepeat).  The copy shares nothing with the source.
  void Assign(const TToken& source);

 private:
  friend class TTokenList;
  friend class TokenBuilder;
  friend class TokenCopier;
  friend TToken& AddToken(TTokenList& list, TTokenType kind);
  struct RepeatParts;  // the repeated token and the continuation list, one allocation
  struct Extra;        // what the word cannot hold
  // Destroys the repeated token and the continuation list, whole chains
  // included, one object at a time.
  void DestroyRepeatParts();
  // Makes CharSet `set`, an immutable set from Shared() that outlives every
  // token: no copy is made, and none is freed.
  void ShareCharSet(const TSetOfChar* set);
  // The interned copy of `set`, immutable and kept for the whole run, or
  // null when the process-wide table of such sets is full.  Tokens point at
  // it instead of holding a copy each, so that a token stays small.
  static const TSetOfChar* Shared(const TSetOfChar& set);
  static const TSetOfChar kNoMembers;

  // A token is 16 bytes: its state is one word, in one of three forms told
  // by the low two bits (the pointers are aligned to 8):
  //   kPlain   kind in bits 16 … 23, Char in bits 8 … 15, no set, no parts
  //            (every token the builder makes but sets and repeats);
  //   kShared  a ttCharSet token whose Char is 0 and whose set is the
  //            shared one the rest of the word points at;
  //   kBoxed   the rest of the word points at an owned Extra holding the
  //            kind, Char, set and repeat parts (any other state).
  // A long pattern's tokens are thus small and allocate nothing.
  static constexpr std::uintptr_t kPlain = 0;
  static constexpr std::uintptr_t kShared = 1;
  static constexpr std::uintptr_t kBoxed = 2;
  static constexpr std::uintptr_t kForm = 3;
  std::uintptr_t Form() const { return word_ & kForm; }
  static std::uintptr_t PlainWord(TTokenType kind, unsigned char c) {
    return (std::uintptr_t{static_cast<std::uint8_t>(kind)} << 16) | (std::uintptr_t{c} << 8);
  }
  // The pointer of the kShared and kBoxed forms (the word holds it with its
  // form in the low bits, so it is cast back from the integer).
  const void* Pointer() const {
    return reinterpret_cast<const void*>(word_ & ~kForm);  // NOLINT(performance-no-int-to-ptr)
  }
  Extra* Box() const { return static_cast<Extra*>(const_cast<void*>(Pointer())); }
  // The Extra of this token, made from the word's state if need be.
  Extra* Boxed();
  std::uintptr_t word_ = 0;
};

/// An ordered list of tokens that owns them.
class RX_EXPORT TTokenList : public classlib::TObject {
 public:
  /// An empty list.
  TTokenList() = default;
  /// Destroys every token (whole chains included), then the list.
  ~TTokenList() override;

  TTokenList(const TTokenList&) = delete;
  TTokenList& operator=(const TTokenList&) = delete;

  /// Number of tokens.
  std::int32_t Count() const { return static_cast<std::int32_t>(order_.size()); }
  /// The token at 0-based `index` (borrowed); EListError outside 0 … Count − 1.
  TToken& Tokens(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(order_.size()))
      classlib::ThrowListIndexError(index);
    return *order_[static_cast<std::size_t>(index)];
  }
  /// Destroys every token and empties the list.
  void Clear();
  /// Destroys the token at `index` and closes the gap; EListError (and no
  /// change) outside 0 … Count − 1.
  void Delete(std::int64_t index);
  /// Appends deep copies of `source`'s tokens, in order, after reserving
  /// room for them.
  void Assign(const TTokenList& source);
  /// Compiles `pattern` into this list under `meta` and the case mode,
  /// replacing whatever the list held.  See Builder.cpp for the rules.
  void Build(const classlib::AnsiString& pattern, const TMetaCharacters& meta, bool case_sensitive);
  /// Makes room for `count` more tokens, so that appending them allocates
  /// less (a hint: appending more is allowed).
  void Reserve(std::size_t count);

 private:
  friend TToken& AddToken(TTokenList& list, TTokenType kind);
  friend class TToken;
  friend class TokenBuilder;
  // Appends one token of `kind` for each of the `n` bytes at `bytes`: Char
  // the byte (ttChar), or CharSet the shared set `sets[byte]` (ttCharSet;
  // every one needed is non-null).  The same tokens as AddToken makes one
  // at a time, built in a tight loop.
  void AppendRun(TTokenType kind, const unsigned char* bytes, std::size_t n,
                 const TSetOfChar* const* sets);
  // Destroys the given parts and everything they own, one object at a time.
  static void DestroyParts(std::vector<std::unique_ptr<TToken::RepeatParts>>& parts);

  // Token storage.  Tokens live in chunks of slots that the list owns, so a
  // long pattern costs one allocation per chunk rather than one per token;
  // chunks grow geometrically up to a fixed size, and freed chunks of that
  // size are kept in a process-wide pool (up to 64 MiB) for the next lists,
  // so that compiling a long pattern again does not fault its memory in
  // afresh.  A deleted token's slot
  // goes onto a free list threaded through the dead slots and is reused by
  // the next AddToken.  `order_` holds the live tokens in list order.
  struct Chunk;
  struct ChunkFree {
    void operator()(Chunk* chunk) const noexcept;  // frees a whole chain, in a loop
  };
  // A slot for one more token (the token is not constructed yet), and in
  // `next_free` what the free list becomes once the slot is taken; the slot
  // is taken only by CommitSlot.
  void* PeekSlot(void*& next_free);
  void CommitSlot(void* slot, void* next_free, TToken& token);
  // Moves the repeat parts of each token into `parts` (owned there now),
  // destroys the tokens in place and frees every chunk.
  void ReleaseStorage(std::vector<std::unique_ptr<TToken::RepeatParts>>& parts);

  std::vector<TToken*, CachedAllocator<TToken*>> order_;  // large ones are reused
  std::unique_ptr<Chunk, ChunkFree> chunks_;              // the newest chunk, the others behind it
  void* free_ = nullptr;                                  // first slot of the free list
};

struct TToken::RepeatParts {
  TToken token;
  TTokenList list;
};

struct TToken::Extra {
  const TSetOfChar* set = nullptr;  // null: the empty set; else `own` or a shared set
  std::unique_ptr<RepeatParts> parts;
  TSetOfChar own;
  unsigned char ch = 0;
  TTokenType type = ttAnyChar;
};

TTokenType TToken::TokenType() const {
  switch (Form()) {
    case kPlain:
      return static_cast<TTokenType>(word_ >> 16);
    case kShared:
      return ttCharSet;
    default:
      return Box()->type;
  }
}
unsigned char TToken::Char() const {
  if (Form() == kPlain) return static_cast<unsigned char>(word_ >> 8);
  return Form() == kShared ? 0 : Box()->ch;
}
const TSetOfChar& TToken::CharSet() const {
  if (Form() == kPlain) return kNoMembers;
  if (Form() == kShared) return *static_cast<const TSetOfChar*>(Pointer());
  const TSetOfChar* set = Box()->set;
  return set != nullptr ? *set : kNoMembers;
}
TToken* TToken::Token() const {
  return Form() == kBoxed && Box()->parts ? &Box()->parts->token : nullptr;
}
TTokenList* TToken::TokenList() const {
  return Form() == kBoxed && Box()->parts ? &Box()->parts->list : nullptr;
}

/// Creates a token of `kind` (a ttRepeat token with its fresh repeated token
/// and empty continuation list), appends it to `list` and returns it.  The
/// routine through which builders of token lists create every token.
RX_EXPORT TToken& AddToken(TTokenList& list, TTokenType kind);

}  // namespace rx
