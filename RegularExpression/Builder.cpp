// The pattern compiler: TTokenList::Build with its repeat and set parsers.
//
// Build scans the pattern once from left to right and appends one token per
// element, trying these rules in order at each character c:
//
//   c is StartOfLine at the first position        → ttStartOfLine
//   c is EndOfLine at the last position           → ttEndOfLine
//   c is QuoteChar before the last position       → ttChar of the next character
//   c is AnyChar                                  → ttAnyChar
//   c is a repeat character, not first, with a
//     token before it that is not ttStartOfLine   → a ttRepeat token (ParseRepeat)
//   c is CharSetOpen                              → a set (ParseCharSet)
//   otherwise, case-sensitive                     → ttChar c
//   otherwise                                     → ttCharSet {c, upper c, lower c}
//
// ParseRepeat copies the preceding token into the new repeat token (deleting
// it for zero-or-more), and the rest of the pattern is compiled into the
// repeat's continuation list, where the position rules start afresh.  That
// step is a tail call, so it is a loop here: the scan moves on into the
// continuation list with a new base offset into the same pattern, and no
// pattern length can exhaust the stack.
//
// A repeat character with no token before it in its list (every element
// before it was an empty set, as in «[]*») is a literal, like a repeat
// character in the first position.
#include <array>
#include <memory>

#include "RegularExpression/MetaCharacters.h"
#include "RegularExpression/Tokens.h"
#include "classlib/CodePage.h"

namespace rx {

// A friend of the tokens (Tokens.h): it points set tokens at shared sets.
class TokenBuilder {
 public:
  TokenBuilder(const classlib::AnsiString& pattern, const TMetaCharacters& meta,
               bool case_sensitive)
      : pattern_(pattern.View()),
        meta_(meta),
        case_sensitive_(case_sensitive),
        page_(classlib::GetCodePage()) {
    // Characters that mean more than themselves somewhere; any other one
    // is a literal wherever it stands.
    for (const unsigned char c :
         {meta.StartOfLine(), meta.EndOfLine(), meta.QuoteChar(), meta.AnyChar(),
          meta.Repeat0OrMoreTimes(), meta.Repeat1OrMoreTimes(), meta.CharSetOpen()}) {
      special_.Include(c);
      special_byte_[c] = true;
    }
  }

  void Run(TTokenList& list) {
    target_ = &list;
    target_->Clear();
    base_ = 0;
    index_ = 1;
    ReserveRun();
    while (index_ <= Length()) {
      const unsigned char c = At(index_);
      if (!special_.Contains(c)) {
        AddLiterals();
        continue;
      }
      if (c == meta_.StartOfLine() && index_ == 1) {
        AddToken(*target_, ttStartOfLine);
      } else if (c == meta_.EndOfLine() && index_ == Length()) {
        AddToken(*target_, ttEndOfLine);
      } else if (c == meta_.QuoteChar() && index_ < Length()) {
        ++index_;
        AddToken(*target_, ttChar).SetChar(At(index_));
      } else if (c == meta_.AnyChar()) {
        AddToken(*target_, ttAnyChar);
      } else if ((c == meta_.Repeat0OrMoreTimes() || c == meta_.Repeat1OrMoreTimes()) &&
                 index_ > 1 && target_->Count() > 0 &&
                 target_->Tokens(target_->Count() - 1).TokenType() != ttStartOfLine) {
        ParseRepeat(c);
        continue;  // the scan goes on in the continuation list
      } else if (c == meta_.CharSetOpen()) {
        ParseCharSet();
      } else {
        AddLiteral(c);
      }
      ++index_;
    }
  }

 private:
  // The remainder being compiled: characters base_+1 … end of the pattern,
  // addressed 1 … Length().
  std::int64_t Length() const { return static_cast<std::int64_t>(pattern_.size()) - base_; }
  unsigned char At(std::int64_t i) const {
    return static_cast<unsigned char>(pattern_[static_cast<std::size_t>(base_ + i - 1)]);
  }

  // {c, upper c, lower c}, asked of the code page once per byte value.
  const TSetOfChar& Folded(unsigned char c) {
    if (!folded_known_.Contains(c)) {
      // Made on the first fold: a case-sensitive build never touches it.
      if (!folded_) folded_ = std::make_unique<std::array<TSetOfChar, 256>>();
      TSetOfChar set;
      set.Include(c);
      set.Include(classlib::UpperChar(c, page_));
      set.Include(classlib::LowerChar(c, page_));
      (*folded_)[c] = set;
      folded_known_.Include(c);
    }
    return (*folded_)[c];
  }

  void Fold(TSetOfChar& set, unsigned char c) {
    if (case_sensitive_) {
      set.Include(c);
    } else {
      set |= Folded(c);
    }
  }

  // The literals from index_ up to the next metacharacter (at least one),
  // appended in one run; index_ moves past them.
  void AddLiterals() {
    const auto* start =
        reinterpret_cast<const unsigned char*>(pattern_.data()) + base_ + index_ - 1;
    const auto* end = reinterpret_cast<const unsigned char*>(pattern_.data()) + pattern_.size();
    const unsigned char* p = start;
    while (p != end && !special_byte_[*p]) ++p;
    const auto n = static_cast<std::size_t>(p - start);
    index_ += static_cast<std::int64_t>(n);
    if (case_sensitive_) {
      target_->AppendRun(ttChar, start, n, nullptr);
      return;
    }
    for (const unsigned char* q = start; q != p; ++q)
      if (FoldedShared(*q) == nullptr) {
        // The table of shared sets is full: copies, one token at a time.
        for (const unsigned char* r = start; r != p; ++r) AddLiteral(*r);
        return;
      }
    target_->AppendRun(ttCharSet, start, n, folded_shared_->data());
  }

  // The shared folded set of `c` (null when the table is full), asked of
  // the table once per byte value.
  const TSetOfChar* FoldedShared(unsigned char c) {
    if (!folded_shared_) {
      folded_shared_ = std::make_unique<std::array<const TSetOfChar*, 256>>();
      folded_shared_->fill(nullptr);
    }
    const TSetOfChar*& shared = (*folded_shared_)[c];
    if (shared == nullptr) shared = TToken::Shared(Folded(c));
    return shared;
  }

  void AddLiteral(unsigned char c) {
    if (case_sensitive_) {
      AddToken(*target_, ttChar).SetChar(c);
      return;
    }
    const TSetOfChar* shared = FoldedShared(c);
    TToken& token = AddToken(*target_, ttCharSet);
    if (shared != nullptr) {
      token.ShareCharSet(shared);
    } else {
      token.SetCharSet(Folded(c));
    }
  }

  // Sets `token`'s set to `set`, shared when the table has room: the last
  // few sets met are remembered, so that a long pattern asks the table
  // about each distinct set about once.
  void SetCharSet(TToken& token, const TSetOfChar& set) {
    for (const TSetOfChar* known : recent_) {
      if (known != nullptr && *known == set) {
        token.ShareCharSet(known);
        return;
      }
    }
    const TSetOfChar* shared = TToken::Shared(set);
    if (shared == nullptr) {
      token.SetCharSet(set);
      return;
    }
    recent_[next_recent_] = shared;
    next_recent_ = (next_recent_ + 1) % recent_.size();
    token.ShareCharSet(shared);
  }

  void ParseRepeat(unsigned char c) {
    TToken& repeat = AddToken(*target_, ttRepeat);
    repeat.Token()->Assign(target_->Tokens(target_->Count() - 2));
    if (c == meta_.Repeat0OrMoreTimes()) target_->Delete(target_->Count() - 2);
    // Compile the rest of the pattern into the continuation list.
    target_ = repeat.TokenList();
    target_->Clear();
    base_ += index_;
    index_ = 1;
    ReserveRun();
  }

  // Room in the list being filled for the tokens up to the next repeat
  // character (at most one a character, and the repeat token), so that a
  // long run of literals grows its list once.  Each list looks only at its
  // own stretch of the pattern: linear in all.  Short runs grow as usual.
  void ReserveRun() {
    constexpr std::int64_t kWorthReserving = 64;
    const std::int64_t len = Length();
    const unsigned char zero = meta_.Repeat0OrMoreTimes();
    const unsigned char one = meta_.Repeat1OrMoreTimes();
    std::int64_t end = index_;
    while (end <= len && At(end) != zero && At(end) != one) ++end;
    const std::int64_t tokens = end - index_ + 1;
    if (tokens >= kWorthReserving) target_->Reserve(static_cast<std::size_t>(tokens));
  }

  void ParseCharSet() {
    const std::int64_t len = Length();
    ++index_;  // past the opener
    const bool complement = index_ <= len && At(index_) == meta_.CharSetComplement();
    if (complement) ++index_;
    // Members are folded into the set as they are met; only the last one
    // matters further, as the start of a range.
    TSetOfChar set;
    bool any_member = false;
    unsigned char last = 0;
    while (index_ <= len && At(index_) != meta_.CharSetClose()) {
      const unsigned char c = At(index_);
      if (c == meta_.CharSetRange() && any_member && index_ < len &&
          At(index_ + 1) != meta_.CharSetClose()) {
        ++index_;  // the upper bound
        if (At(index_) == meta_.QuoteChar() && index_ < len) ++index_;
        const int bound = At(index_);
        for (int code = last + 1; code <= bound; ++code)
          Fold(set, static_cast<unsigned char>(code));
        if (last + 1 <= bound) last = static_cast<unsigned char>(bound);
      } else {
        if (c == meta_.QuoteChar() && index_ < len) ++index_;
        last = At(index_);
        any_member = true;
        Fold(set, last);
      }
      ++index_;
    }
    if (complement) set = set.Complement();
    if (set.IsFull()) {
      AddToken(*target_, ttAnyChar);
    } else if (!set.IsEmpty()) {
      SetCharSet(AddToken(*target_, ttCharSet), set);
    }
  }

  std::string_view pattern_;
  const TMetaCharacters& meta_;
  bool case_sensitive_;
  classlib::TCodePage page_;
  // Folded(c), valid for the members of folded_known_.
  std::unique_ptr<std::array<TSetOfChar, 256>> folded_;
  TSetOfChar folded_known_;
  TSetOfChar special_;                    // the metacharacters outside sets
  std::array<bool, 256> special_byte_{};  // the same, a byte each: the literal runs' test
  // Shared sets: the folded set of each byte (null: not asked yet), and
  // the last few sets of brackets (null: unused).
  std::unique_ptr<std::array<const TSetOfChar*, 256>> folded_shared_;
  std::array<const TSetOfChar*, 8> recent_{};
  std::size_t next_recent_ = 0;
  TTokenList* target_ = nullptr;
  std::int64_t base_ = 0;   // characters of the pattern before the remainder
  std::int64_t index_ = 1;  // scan index in the remainder, 1-based
};

void TTokenList::Build(const classlib::AnsiString& pattern, const TMetaCharacters& meta,
                       bool case_sensitive) {
  TokenBuilder(pattern, meta, case_sensitive).Run(*this);
}

}  // namespace rx
