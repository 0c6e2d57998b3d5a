// The changes the command line makes to the component, in the order given.
//
// -c, -i, -m ROLE=CHAR, --form FILE and the pattern each become one Setting.
// Every search thread owns its own component and applies the same list to
// it, so all components end up alike; main applies the list once first, on
// a component of its own, so that a refused character or a bad form is
// reported once, before anything is searched.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "RegularExpression/RegularExpression.h"
#include "classlib/TypeInfo.h"

namespace rxsearch {

/// One change to the component.
struct Setting {
  enum class Kind {
    kCaseSensitive,  ///< SetCaseSensitive(flag)
    kMeta,           ///< one metacharacter role set to `value`
    kForm,           ///< the stored form `text` read into the component
    kPattern,        ///< SetRegularExpression(text)
  };
  Kind kind = Kind::kPattern;
  bool flag = false;                          ///< kCaseSensitive
  const classlib::TPropInfo* role = nullptr;  ///< kMeta: the role's property
  unsigned char value = 0;                    ///< kMeta: the new character
  std::string text;                           ///< kForm, kPattern
  std::string context;  ///< what names this setting in messages (the option's argument, the file)
};

/// The setting of `-m ARG`: ARG is ROLE=CHAR, ROLE one of the ten property
/// names of TMetaCharacters (ASCII case ignored), CHAR one byte or a code
/// written 0xNN.  Throws Error for a bad role or character.
Setting ParseMetaSetting(std::string_view arg);

/// The names of the ten roles, comma-separated, for help and messages.
std::string RoleNames();

/// Applies `settings` to `re` in order.  A refusal by the component (a
/// metacharacter in use, an error in a form) throws Error
/// "CONTEXT: component's message"; the settings before it stay applied.
void ApplySettings(std::span<const Setting> settings, rx::TRegularExpression& re);

}  // namespace rxsearch
