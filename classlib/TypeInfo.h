// Run-time class and published-property information.
//
// Each streamable class describes itself with one static TClassInfo: its
// name, its parent's information, its published properties in declaration
// order, the methods it publishes by name (so that a stored form can bind an
// event to a handler of its root by the handler's name), and for components a
// factory.  A property's TPropInfo carries what a designer shows and what
// form streaming needs: name, kind, type name, declared default, whether it
// is stored, the names of its reader and writer, and typed access through
// TPropValue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "classlib/AnsiString.h"
#include "classlib/Events.h"
#include "classlib/Export.h"

namespace classlib {

class TObject;
class TPersistent;
class TComponent;
struct TClassInfo;

/// The kinds of published property.
enum class TTypeKind : std::uint8_t { tkBool, tkChar, tkInteger, tkString, tkClass, tkMethod };

/// The value of a published property: a Boolean, a character, an integer,
/// a string, a reference to a persistent sub-object, or a handler.
using TPropValue =
    std::variant<bool, unsigned char, std::int64_t, AnsiString, TPersistent*, TMethod>;

/// One published property.  Tables of these are written with designated
/// initialisers, e.g. {.Name = "Tag", .TypeName = "Longint", …}.
struct RX_EXPORT TPropInfo {
  std::string_view Name;              ///< property name, e.g. "CaseSensitive"
  std::string_view TypeName;          ///< declared type, e.g. "Boolean", "TMetaCharacters"
  std::optional<TPropValue> Default;  ///< declared default; none when not declared
  std::string_view Reader;            ///< what reads it, e.g. "FCaseSensitive"
  std::string_view Writer;            ///< what writes it, e.g. "SetCaseSensitive"
  TPropValue (*Get)(const TPersistent& instance) = nullptr;  ///< reads the value
  void (*Set)(TPersistent& instance,
              const TPropValue& value) = nullptr;  ///< writes through the writer
  const TClassInfo* ClassType = nullptr;           ///< class of a tkClass property
  const std::type_info* MethodType = nullptr;      ///< handler signature of a tkMethod property
  TTypeKind Kind = TTypeKind::tkBool;              ///< kind of value
  bool Stored = true;                              ///< whether streaming may store it at all
};

/// One published method: a handler that stored forms can name.
struct RX_EXPORT TMethodInfo {
  std::string_view Name;               ///< the method's name
  const std::type_info* Signature;     ///< its handler signature
  TMethod (*Bind)(TObject& instance);  ///< the method bound to `instance`
};

/// The run-time information of one class.
struct RX_EXPORT TClassInfo {
  std::string_view Name;                 ///< class name, e.g. "TRegularExpression"
  const TClassInfo* Parent;              ///< the base class's information, or null
  std::span<const TPropInfo> Props;      ///< properties this class adds, in declaration order
  std::span<const TMethodInfo> Methods;  ///< methods this class publishes
  /// Creates an instance owned by `owner`; null for classes that are not components.
  TComponent* (*Create)(TComponent* owner) = nullptr;

  /// True when this class is `other` or derives from it.
  bool InheritsFrom(const TClassInfo& other) const;
};

/// All published properties of `info`, the base classes' first.
RX_EXPORT std::vector<const TPropInfo*> GetPropList(const TClassInfo& info);
/// The published property `name` of `info` (exact name), or null.
RX_EXPORT const TPropInfo* GetPropInfo(const TClassInfo& info, std::string_view name);
/// The published method `name` of `info` or its bases, or null.
RX_EXPORT const TMethodInfo* GetMethodInfo(const TClassInfo& info, std::string_view name);
/// True when the property holds its declared default in `instance`: a
/// handler when none is set, a string without declared default when empty,
/// never a class property (whose sub-properties are tested one by one).
RX_EXPORT bool IsDefaultValue(const TPropInfo& prop, const TPersistent& instance);

}  // namespace classlib
