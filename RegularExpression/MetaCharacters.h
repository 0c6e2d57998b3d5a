// TMetaCharacters: the ten characters with a special meaning in a pattern.
//
// The ten are always pairwise distinct: a writer refuses a character that
// another role holds, with Exception "MetaCharacter '%s' is already in use".
// Writing a role's own current value does nothing.  An accepted change tells
// the owning component that its compiled pattern is out of date.  Swapping
// two roles takes three writes through a free character:
//
//   meta.SetQuoteChar('#'); meta.SetAnyChar('\\'); meta.SetQuoteChar('.');
//
// Defaults: AnyChar '.', CharSetClose ']', CharSetComplement '~',
// CharSetOpen '[', CharSetRange '-', EndOfLine '$', QuoteChar '\',
// Repeat0OrMoreTimes '*', Repeat1OrMoreTimes '+', StartOfLine '^'.
#pragma once

#include "classlib/Export.h"
#include "classlib/Object.h"

namespace rx {

class TRegularExpression;

class RX_EXPORT TMetaCharacters : public classlib::TPersistent {
 public:
  /// A set with the default characters that tells `owner` (may be null)
  /// about changes.  Construction tells no one.
  explicit TMetaCharacters(TRegularExpression* owner = nullptr);

  /// Copies the ten characters of `source`, which must be a TMetaCharacters
  /// (EConvertError otherwise).  Keeps this set's owner, checks nothing and
  /// tells no one.
  void Assign(const classlib::TPersistent& source) override;
  /// True when all ten characters equal `other`'s, role by role (owners are
  /// not compared).
  bool Equals(const TMetaCharacters& other) const;
  /// The component told about changes, or null.
  TRegularExpression* Owner() const { return owner_; }

  unsigned char AnyChar() const { return any_char_; }             ///< matches any character
  unsigned char CharSetClose() const { return char_set_close_; }  ///< ends a set
  unsigned char CharSetComplement() const { return char_set_complement_; }  ///< complements a set
  unsigned char CharSetOpen() const { return char_set_open_; }              ///< starts a set
  unsigned char CharSetRange() const { return char_set_range_; }  ///< a range inside a set
  unsigned char EndOfLine() const { return end_of_line_; }        ///< end of the text
  unsigned char QuoteChar() const { return quote_char_; }         ///< quotes the next character
  unsigned char Repeat0OrMoreTimes() const { return repeat0_; }   ///< zero or more times
  unsigned char Repeat1OrMoreTimes() const { return repeat1_; }   ///< one or more times
  unsigned char StartOfLine() const { return start_of_line_; }    ///< start of the text

  // The writers: the same value does nothing; a value another role holds
  // throws Exception "MetaCharacter '%s' is already in use"; otherwise the
  // value is stored and the owner is marked for rebuilding.
  void SetAnyChar(unsigned char value);
  void SetCharSetClose(unsigned char value);
  void SetCharSetComplement(unsigned char value);
  void SetCharSetOpen(unsigned char value);
  void SetCharSetRange(unsigned char value);
  void SetEndOfLine(unsigned char value);
  void SetQuoteChar(unsigned char value);
  void SetRepeat0OrMoreTimes(unsigned char value);
  void SetRepeat1OrMoreTimes(unsigned char value);
  void SetStartOfLine(unsigned char value);

  const classlib::TClassInfo& ClassInfo() const override;
  /// The class information: the ten published characters with their defaults.
  static const classlib::TClassInfo kClassInfo;

 private:
  void SetRole(unsigned char TMetaCharacters::*field, unsigned char value);
  void CheckMetaCharacterFree(unsigned char value) const;
  void MetaCharactersChanged();

  unsigned char any_char_ = 0;
  unsigned char char_set_close_ = 0;
  unsigned char char_set_complement_ = 0;
  unsigned char char_set_open_ = 0;
  unsigned char char_set_range_ = 0;
  unsigned char end_of_line_ = 0;
  unsigned char quote_char_ = 0;
  TRegularExpression* owner_ = nullptr;
  unsigned char repeat0_ = 0;
  unsigned char repeat1_ = 0;
  unsigned char start_of_line_ = 0;
};

}  // namespace rx
