// The metacharacter set: defaults, the distinctness rule, owner notification
// and the ten published character properties.
#include "RegularExpression/MetaCharacters.h"

#include <string>

#include "RegularExpression/TRegularExpression.h"
#include "classlib/Exceptions.h"

namespace rx {

using classlib::TPropInfo;
using classlib::TPropValue;
using classlib::TTypeKind;

// The fields are written directly because SetRole would notify the owner on each change. The ten
// literals must stay pairwise distinct and agree with the defaults listed in kMetaProps.
TMetaCharacters::TMetaCharacters(TRegularExpression* owner) : owner_(owner) {
  any_char_ = '.';
  char_set_close_ = ']';
  char_set_complement_ = '~';
  char_set_open_ = '[';
  char_set_range_ = '-';
  end_of_line_ = '$';
  quote_char_ = '\\';
  repeat0_ = '*';
  repeat1_ = '+';
  start_of_line_ = '^';
}

// Copies field by field instead of through SetRole, whose check could refuse a valid source
// halfway: if the source has '.' and '\' swapped, giving AnyChar '\' would throw while QuoteChar
// here still holds it. The result is as distinct as the source's ten. The owner's compiled pattern
// is left as it was, so the caller has to get it rebuilt.
void TMetaCharacters::Assign(const classlib::TPersistent& source) {
  const auto* other = dynamic_cast<const TMetaCharacters*>(&source);
  if (other == nullptr) {
    TPersistent::Assign(source);  // throws the conversion error
    return;
  }
  any_char_ = other->any_char_;
  char_set_close_ = other->char_set_close_;
  char_set_complement_ = other->char_set_complement_;
  char_set_open_ = other->char_set_open_;
  char_set_range_ = other->char_set_range_;
  end_of_line_ = other->end_of_line_;
  quote_char_ = other->quote_char_;
  repeat0_ = other->repeat0_;
  repeat1_ = other->repeat1_;
  start_of_line_ = other->start_of_line_;
}

bool TMetaCharacters::Equals(const TMetaCharacters& other) const {
  return any_char_ == other.any_char_ && char_set_close_ == other.char_set_close_ &&
         char_set_complement_ == other.char_set_complement_ &&
         char_set_open_ == other.char_set_open_ && char_set_range_ == other.char_set_range_ &&
         end_of_line_ == other.end_of_line_ && quote_char_ == other.quote_char_ &&
         repeat0_ == other.repeat0_ && repeat1_ == other.repeat1_ &&
         start_of_line_ == other.start_of_line_;
}

// Looks at all ten roles, including the one about to be written, so a caller must first rule out
// that the role already holds the value. A new role has to be added here as well as in Assign and
// Equals.
void TMetaCharacters::CheckMetaCharacterFree(unsigned char value) const {
  const unsigned char in_use[] = {any_char_,      char_set_close_, char_set_complement_,
                                  char_set_open_, char_set_range_, end_of_line_,
                                  quote_char_,    repeat0_,        repeat1_,
                                  start_of_line_};
  for (unsigned char c : in_use)
    if (c == value)
      throw classlib::Exception("MetaCharacter '%s' is already in use",
                                {std::string(1, static_cast<char>(value))});
}

// A set without an owner stands alone and has nobody to tell.
void TMetaCharacters::MetaCharactersChanged() {
  if (owner_ != nullptr) owner_->BuildTokenListDeferred(false);
}

// The member pointer picks the role, so the ten writers share one order of steps. With the
// defaults, SetAnyChar('*') throws because repeat0_ holds '*'; any_char_ stays '.' and the owner
// hears nothing.
void TMetaCharacters::SetRole(unsigned char TMetaCharacters::*field, unsigned char value) {
  // Without this return, rewriting '.' to AnyChar would find its own field in the check and throw.
  if (this->*field == value) return;
  CheckMetaCharacterFree(value);
  // Stored after the check, so a refusal changes nothing, and before the notification, so the
  // owner reads the new character.
  this->*field = value;
  MetaCharactersChanged();
}

void TMetaCharacters::SetAnyChar(unsigned char v) { SetRole(&TMetaCharacters::any_char_, v); }
void TMetaCharacters::SetCharSetClose(unsigned char v) {
  SetRole(&TMetaCharacters::char_set_close_, v);
}
void TMetaCharacters::SetCharSetComplement(unsigned char v) {
  SetRole(&TMetaCharacters::char_set_complement_, v);
}
void TMetaCharacters::SetCharSetOpen(unsigned char v) {
  SetRole(&TMetaCharacters::char_set_open_, v);
}
void TMetaCharacters::SetCharSetRange(unsigned char v) {
  SetRole(&TMetaCharacters::char_set_range_, v);
}
void TMetaCharacters::SetEndOfLine(unsigned char v) { SetRole(&TMetaCharacters::end_of_line_, v); }
void TMetaCharacters::SetQuoteChar(unsigned char v) { SetRole(&TMetaCharacters::quote_char_, v); }
void TMetaCharacters::SetRepeat0OrMoreTimes(unsigned char v) {
  SetRole(&TMetaCharacters::repeat0_, v);
}
void TMetaCharacters::SetRepeat1OrMoreTimes(unsigned char v) {
  SetRole(&TMetaCharacters::repeat1_, v);
}
void TMetaCharacters::SetStartOfLine(unsigned char v) {
  SetRole(&TMetaCharacters::start_of_line_, v);
}

// --- Published properties ------------------------------------------------------

namespace {

// The reader is a template argument, so each instance is a plain function whose address fits the
// property table. The cast is unchecked: p must really be a TMetaCharacters.
template <unsigned char (TMetaCharacters::*Read)() const>
TPropValue GetRole(const classlib::TPersistent& p) {
  return (static_cast<const TMetaCharacters&>(p).*Read)();
}
// Goes through the public writer, so the distinctness check and owner notification apply here too.
// Order therefore matters when several properties are set: AnyChar can take '*' only after
// Repeat0OrMoreTimes has given it up.
template <void (TMetaCharacters::*Write)(unsigned char)>
void SetRoleProp(classlib::TPersistent& p, const TPropValue& v) {
  (static_cast<TMetaCharacters&>(p).*Write)(std::get<unsigned char>(v));
}

// The role's name must match its reader and, after Set, its writer: AnyChar yields "AnyChar",
// "SetAnyChar" and both member addresses. The cast makes the default an unsigned char, the type
// SetRoleProp extracts.
#define RX_META_PROP(prop, field, initial)                                                         \
  TPropInfo {                                                                                      \
    .Name = #prop, .TypeName = "Char", .Default = TPropValue(static_cast<unsigned char>(initial)), \
    .Reader = field, .Writer = "Set" #prop, .Get = &GetRole<&TMetaCharacters::prop>,               \
    .Set = &SetRoleProp<&TMetaCharacters::Set##prop>, .Kind = TTypeKind::tkChar                    \
  }

// These defaults only describe the properties; the constructor sets the actual characters.
const TPropInfo kMetaProps[] = {
    RX_META_PROP(AnyChar, "FAnyChar", '.'),
    RX_META_PROP(CharSetClose, "FCharSetClose", ']'),
    RX_META_PROP(CharSetComplement, "FCharSetComplement", '~'),
    RX_META_PROP(CharSetOpen, "FCharSetOpen", '['),
    RX_META_PROP(CharSetRange, "FCharSetRange", '-'),
    RX_META_PROP(EndOfLine, "FEndOfLine", '$'),
    RX_META_PROP(QuoteChar, "FQuoteChar", '\\'),
    RX_META_PROP(Repeat0OrMoreTimes, "FRepeat0OrMoreTimes", '*'),
    RX_META_PROP(Repeat1OrMoreTimes, "FRepeat1OrMoreTimes", '+'),
    RX_META_PROP(StartOfLine, "FStartOfLine", '^'),
};
#undef RX_META_PROP

}  // namespace

// Defined after kMetaProps so that the table is initialised first.
const classlib::TClassInfo TMetaCharacters::kClassInfo{
    "TMetaCharacters", &classlib::TPersistent::kClassInfo, kMetaProps, {}, nullptr};

const classlib::TClassInfo& TMetaCharacters::ClassInfo() const { return kClassInfo; }

}  // namespace rx
