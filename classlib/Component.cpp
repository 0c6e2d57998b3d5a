// TComponent: ownership list, naming and the published Name and Tag.
#include "classlib/Component.h"

#include <algorithm>
#include <string>

#include "classlib/Exceptions.h"

namespace classlib {

namespace {

// Keeps components in a tree of owners: the constructor adds a component to its owner's list, and
// the destructor deletes what it owns, then takes itself off that list. SetName searches the same
// list for a clash, ignoring ASCII case. The property table reaches Name and Tag through free
// functions that cast to TComponent and call its accessors, so a name set as a property passes the
// same checks.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

TPropValue GetName(const TPersistent& p) {
  return AnsiString(static_cast<const TComponent&>(p).Name());
}
void SetNameProp(TPersistent& p, const TPropValue& v) {
  static_cast<TComponent&>(p).SetName(std::get<AnsiString>(v).View());
}
TPropValue GetTag(const TPersistent& p) { return static_cast<const TComponent&>(p).Tag(); }
void SetTagProp(TPersistent& p, const TPropValue& v) {
  static_cast<TComponent&>(p).SetTag(std::get<std::int64_t>(v));
}
// The caller must delete the result when owner is null; otherwise the owner does.
TComponent* CreateComponent(TComponent* owner) { return new TComponent(owner); }

const TPropInfo kComponentProps[] = {
    {.Name = "Name",
     .TypeName = "TComponentName",
     .Default = std::nullopt,
     .Reader = "FName",
     .Writer = "SetName",
     .Get = &GetName,
     .Set = &SetNameProp,
     .Kind = TTypeKind::tkString,
     .Stored = false},
    {.Name = "Tag",
     .TypeName = "Longint",
     .Default = TPropValue(std::int64_t{0}),
     .Reader = "FTag",
     .Writer = "FTag",
     .Get = &GetTag,
     .Set = &SetTagProp,
     .Kind = TTypeKind::tkInteger},
};

}  // namespace

const TClassInfo TComponent::kClassInfo{
    "TComponent", &TPersistent::kClassInfo, kComponentProps, {}, &CreateComponent};

const TClassInfo& TComponent::ClassInfo() const { return kClassInfo; }

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Each owned component removes itself from components_ as it goes.
  while (!components_.empty()) delete components_.back();
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    // Keeps the remaining siblings in creation order, and shortens the list that the owner's
    // destructor loops on until it is empty.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::SetName(std::string_view name) {
  if (name == name_) return;
  if (!name.empty()) {
    if (!IsValidIdent(name)) throw EComponentError("\"%s\" is not a valid component name", {name});
    if (owner_ != nullptr) {
      TComponent* other = owner_->FindComponent(name);
      // The component may find itself here: renaming "finder" to "Finder" changes the bytes but
      // still matches without case.
      if (other != nullptr && other != this)
        throw EComponentError("A component named %s already exists", {name});
    }
  }
  // Assigned only after the checks, so a throw leaves the old name in place.
  name_ = std::string(name);
}

TComponent* TComponent::Components(std::int32_t index) const {
  if (index < 0 || index >= ComponentCount()) ThrowListIndexError(index);
  return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components hold an empty name, so without this test the first of them would match.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

bool IsValidIdent(std::string_view name) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // The empty test must come first, as name[0] and begin() + 1 need a character. "Item2" passes,
  // "2Item" does not.
  if (name.empty() || !alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

}  // namespace classlib
