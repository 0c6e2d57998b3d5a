// The root object class and the persistent base class.
//
// TObject is the base of every class of the library: objects are reference
// types (no copies), are destroyed through a virtual destructor, start with
// every field zero (each field has a zero default initialiser), and know
// their run-time class information.  TPersistent adds `Assign`, the copy of
// another object's state, which a class overrides for the sources it accepts.
#pragma once

#include <string_view>

#include "classlib/Export.h"
#include "classlib/TypeInfo.h"

namespace classlib {

class RX_EXPORT TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  /// This object's run-time class information.
  virtual const TClassInfo& ClassInfo() const;
  /// The class name, e.g. "TObject".
  std::string_view ClassName() const { return ClassInfo().Name; }
  /// True when this object's class is `info` or derives from it.
  bool InheritsFrom(const TClassInfo& info) const { return ClassInfo().InheritsFrom(info); }

  /// The class information of TObject itself.
  static const TClassInfo kClassInfo;
};

class RX_EXPORT TPersistent : public TObject {
 public:
  /// Makes this object a copy of `source`.  The base accepts nothing and
  /// throws EConvertError "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent& source);

  const TClassInfo& ClassInfo() const override;
  /// The class information of TPersistent.
  static const TClassInfo kClassInfo;
};

}  // namespace classlib
