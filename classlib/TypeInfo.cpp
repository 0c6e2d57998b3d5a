// Walking class information: property lists, look-ups and default tests.
#include "classlib/TypeInfo.h"

#include <algorithm>

#include "classlib/Object.h"

namespace classlib {

// Answers questions about a class by following Parent links from its TClassInfo up to the root,
// where the link is null. Classes are compared by address, so each needs a single TClassInfo
// object. The results point into the classes' own tables and are not copies.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->Parent)
    if (c == &other) return true;
  return false;
}

std::vector<const TPropInfo*> GetPropList(const TClassInfo& info) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &info; c != nullptr; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> props;
  // The chain was gathered from derived to root, so walking it backwards puts base properties
  // first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->Props) props.push_back(&p);
  return props;
}

const TPropInfo* GetPropInfo(const TClassInfo& info, std::string_view name) {
  // If a name occurs twice in the hierarchy, the base's entry wins.
  for (const TPropInfo* p : GetPropList(info))
    if (p->Name == name) return p;
  return nullptr;
}

const TMethodInfo* GetMethodInfo(const TClassInfo& info, std::string_view name) {
  // Here the search starts at the derived class, so its method hides a base's of the same name.
  for (const TClassInfo* c = &info; c != nullptr; c = c->Parent)
    for (const TMethodInfo& m : c->Methods)
      if (m.Name == name) return &m;
  return nullptr;
}

bool IsDefaultValue(const TPropInfo& prop, const TPersistent& instance) {
  const TPropValue value = prop.Get(instance);
  if (prop.Kind == TTypeKind::tkMethod) return !std::get<TMethod>(value);
  if (prop.Kind == TTypeKind::tkClass) return false;  // streamed as sub-properties
  // A string with no declared default is at its default when empty.
  if (!prop.Default)
    return prop.Kind == TTypeKind::tkString && std::get<AnsiString>(value).IsEmpty();
  // Variants are equal only if they hold the same alternative, so a declared default must use the
  // type that Get returns: an integer 1 does not match a Boolean true.
  return value == *prop.Default;
}

}  // namespace classlib
