// Text forms: a component's published properties as readable text.
//
// A form names the component's class, its name and its owner's name, and
// holds only the properties that differ from their declared defaults, in
// declaration order, the properties of a persistent sub-object as dotted
// sub-properties:
//
//   object Form1.Finder: TRegularExpression
//     CaseSensitive = True
//     MetaCharacters.QuoteChar = '#'
//     RegularExpression = 'a+b'#13#10'c'''
//     OnBuildTokenList = FinderBuildTokenList
//   end
//
// The header is `object [Owner.]Name: Class` (the name may be empty, and
// the owner part is left out for a component without a named owner).  Each
// property line is `Path = Value`, indented by two spaces when written
// (any indentation is read).  Values:
//   Boolean    True or False (any case)
//   integer    decimal digits with an optional minus sign
//   character  a one-byte string, e.g. 'x', '''' (a quote) or #0
//   string     quoted runs and #n codes written together: bytes 32…126
//              stand inside quotes (a quote doubled), every other byte
//              0…255 as #n in decimal; '' is the empty string
//   handler    the name of a method that the root publishes; nil for none
// Blank lines are ignored; lines end with LF (CR LF is read too).
//
// Reading applies the lines in order through each property's writer
// (TPropInfo::Set), so stored values meet the same checks as values set in
// code: a stored metacharacter that another role still holds is refused at
// its line.  The lines are first applied to a scratch component of the
// same class that starts as a copy of the target; only when every line was
// accepted are the properties the form names copied to the target, so a
// refused form leaves the target as it was.
//
// Classes reach forms by name through RegisterClass (classlib/Registry.h):
// a host registers the classes it reads, and a package's RegisterComponents
// registers its palette classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "classlib/Export.h"
#include "classlib/Registry.h"
#include "classlib/TypeInfo.h"

namespace classlib {

/// A form could not be read or written.  The message names the line of the
/// form that was refused: "line 3: unknown property 'Foo'".
class RX_EXPORT EFormError : public Exception {
 public:
  /// An error at 1-based `line` of a form (0: not tied to a line).
  EFormError(std::int64_t line, const std::string& message)
      : Exception(line > 0 ? Format("line %d: %s", {line, message}) : message), line_(line) {}
  /// The 1-based line that was refused, or 0.
  std::int64_t Line() const { return line_; }

 private:
  std::int64_t line_;
};

/// Writes `component` as a text form (its class, its name, its owner's name, and only the
/// properties that differ from their declared defaults).  A handler is written by the name
/// under which the component or one of its owners publishes it; a handler published by none of
/// them throws EFormError.
RX_EXPORT std::string WriteComponentToText(const TComponent& component);

/// Reads a text form into the existing `component` (its class must be the form's class);
/// events are bound by handler name to methods that `root` publishes (root may be null: then a
/// form naming a handler is an error).  On any error throws EFormError naming the line and
/// leaves `component` as it was before the call.  Properties the form does not name keep their
/// values; the header's name is given to the component, the owner's name is not checked.
RX_EXPORT void ReadComponentFromText(std::string_view text, TComponent& component,
                                     TComponent* root);

/// Reads a text form and creates the component it describes (class looked up with FindClass),
/// owned by `owner` (may be null); same errors; no half-built component is left behind.  With
/// an owner, release() the result to leave the component to its owner, or destroy it before
/// the owner.
RX_EXPORT std::unique_ptr<TComponent> CreateComponentFromText(std::string_view text,
                                                              TComponent* owner, TComponent* root);

/// The form text of a string value: 'abc'#13'def' style, every byte kept.
RX_EXPORT std::string QuoteFormString(std::string_view bytes);
/// The form text of `value`, a value of a property of kind `kind`; handlers
/// are written as "(handler)" since their names depend on the root.
RX_EXPORT std::string FormatPropValue(TTypeKind kind, const TPropValue& value);

}  // namespace classlib
