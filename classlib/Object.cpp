// TObject and TPersistent: class information and the base Assign.
#include "classlib/Object.h"

#include <string>

#include "classlib/Exceptions.h"

namespace classlib {

// TPersistent's record points at TObject's, which has no such link. Assign builds its message
// through the virtual ClassInfo, so it names both objects by run-time class, or by the nearest
// base overriding ClassInfo.
const TClassInfo TObject::kClassInfo{"TObject", nullptr, {}, {}, nullptr};
const TClassInfo TPersistent::kClassInfo{"TPersistent", &TObject::kClassInfo, {}, {}, nullptr};

const TClassInfo& TObject::ClassInfo() const { return kClassInfo; }
const TClassInfo& TPersistent::ClassInfo() const { return kClassInfo; }

void TPersistent::Assign(const TPersistent& source) {
  throw EConvertError("Cannot assign a %s to a %s",
                      {std::string(source.ClassName()), std::string(ClassName())});
}

}  // namespace classlib
