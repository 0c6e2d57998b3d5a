// Tokens and token lists: kinds, ownership, deep copies and destruction.
//
// A chain of repeat tokens nests one list inside the next, as deep as the
// pattern is long.  Destruction and copying therefore never recurse along
// the chain: nested parts go onto an explicit work list and are handled one
// at a time, so any chain length takes constant machine stack.
#include "RegularExpression/Tokens.h"

#include <bit>
#include <utility>

namespace rx {

// --- TSetOfChar ------------------------------------------------------------

TSetOfChar TSetOfChar::All() {
  TSetOfChar s;
  s.words_.fill(~std::uint64_t{0});
  return s;
}

int TSetOfChar::Count() const {
  int n = 0;
  for (const std::uint64_t w : words_) n += std::popcount(w);
  return n;
}

TSetOfChar TSetOfChar::Complement() const {
  TSetOfChar s;
  for (std::size_t i = 0; i < words_.size(); ++i) s.words_[i] = ~words_[i];
  return s;
}

std::vector<std::uint8_t> TSetOfChar::Members() const {
  std::vector<std::uint8_t> out;
  for (int c = 0; c < 256; ++c)
    if (Contains(static_cast<unsigned char>(c))) out.push_back(static_cast<std::uint8_t>(c));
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

// --- Destruction -------------------------------------------------------------

void TTokenList::DestroyParts(std::vector<std::unique_ptr<TToken>>& tokens,
                              std::vector<std::unique_ptr<TTokenList>>& lists) {
  auto strip = [&](TToken& t) {
    if (t.token_) tokens.push_back(std::move(t.token_));
    if (t.token_list_) lists.push_back(std::move(t.token_list_));
  };
  while (!tokens.empty() || !lists.empty()) {
    if (!lists.empty()) {
      std::unique_ptr<TTokenList> list = std::move(lists.back());
      lists.pop_back();
      for (std::int32_t i = 0; i < list->Count(); ++i) strip(list->Tokens(i));
      list->list_.Clear();  // its tokens own nothing now
    } else {
      std::unique_ptr<TToken> token = std::move(tokens.back());
      tokens.pop_back();
      strip(*token);
    }
  }
}

TToken::~TToken() { DestroyRepeatParts(); }

void TToken::DestroyRepeatParts() {
  if (!token_ && !token_list_) return;
  std::vector<std::unique_ptr<TToken>> tokens;
  std::vector<std::unique_ptr<TTokenList>> lists;
  if (token_list_) lists.push_back(std::move(token_list_));
  if (token_) tokens.push_back(std::move(token_));
  TTokenList::DestroyParts(tokens, lists);
}

TTokenList::~TTokenList() { Clear(); }

void TTokenList::Clear() {
  std::vector<std::unique_ptr<TToken>> tokens;
  std::vector<std::unique_ptr<TTokenList>> lists;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TToken& t = Tokens(i);
    if (t.token_list_) lists.push_back(std::move(t.token_list_));
    if (t.token_) tokens.push_back(std::move(t.token_));
  }
  list_.Clear();
  DestroyParts(tokens, lists);
}

void TTokenList::Delete(std::int64_t index) {
  list_.Extract(index)->DestroyRepeatParts();  // EListError before any change
}

// --- Kinds and copies --------------------------------------------------------

void TToken::SetTokenType(TTokenType kind) {
  if (kind == token_type_) return;
  if (token_type_ == ttRepeat) DestroyRepeatParts();
  if (kind == ttRepeat) {
    auto token = std::make_unique<TToken>();
    auto list = std::make_unique<TTokenList>();
    token_ = std::move(token);
    token_list_ = std::move(list);
  }
  token_type_ = kind;
}

namespace {

// Copies `source`'s kind and own payload onto `target`; for a repeat token
// returns the pairs still to copy (repeated token, continuation list).
struct PendingCopies {
  std::vector<std::pair<TToken*, const TToken*>> tokens;
  std::vector<std::pair<TTokenList*, const TTokenList*>> lists;
};

void CopyOne(TToken& target, const TToken& source, PendingCopies& pending) {
  target.SetTokenType(source.TokenType());
  switch (source.TokenType()) {
    case ttChar:
      target.SetChar(source.Char());
      break;
    case ttCharSet:
      target.SetCharSet(source.CharSet());
      break;
    case ttRepeat:
      pending.tokens.emplace_back(target.Token(), source.Token());
      pending.lists.emplace_back(target.TokenList(), source.TokenList());
      break;
    default:
      break;
  }
}

void CopyAll(PendingCopies& pending) {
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

}  // namespace

void TToken::Assign(const TToken& source) {
  if (&source == this) return;
  PendingCopies pending;
  CopyOne(*this, source, pending);
  CopyAll(pending);
}

void TTokenList::Assign(const TTokenList& source) {
  if (&source == this) return;
  list_.SetCapacity(Count() + source.Count());
  PendingCopies pending;
  pending.lists.emplace_back(this, &source);
  CopyAll(pending);
}

TToken& AddToken(TTokenList& list, TTokenType kind) {
  auto token = std::make_unique<TToken>();
  token->SetTokenType(kind);
  return list.list_.Add(std::move(token));
}

}  // namespace rx
