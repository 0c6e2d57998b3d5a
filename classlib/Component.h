// TComponent: the component base class, with owner-based lifetime.
//
// A component created with an owner is owned by it: the owner destroys its
// components (the last created first) when it is destroyed.  A component
// that is destroyed before its owner leaves the owner's list.  A component
// created without owner belongs to whoever created it (hold it in a
// std::unique_ptr).  Components have a Name, unique among the components of
// one owner, and can be found by it.
//
//   auto form = std::make_unique<TComponent>(nullptr);
//   auto* child = new TRegularExpression(form.get());   // owned by form
//   child->SetName("Finder");
//   assert(form->FindComponent("Finder") == child);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Export.h"
#include "classlib/Object.h"

namespace classlib {

class RX_EXPORT TComponent : public TPersistent {
 public:
  /// Creates a component owned by `owner` (may be null).
  explicit TComponent(TComponent* owner);
  /// Destroys the owned components, then leaves the owner's list.
  ~TComponent() override;

  /// The component's name ("" when unnamed).
  const std::string& Name() const { return name_; }
  /// Renames the component.  A non-empty name must be an identifier and
  /// unique among the owner's components (compared without regard to ASCII
  /// case); otherwise EComponentError is thrown and nothing changes.
  void SetName(std::string_view name);
  /// An integer that applications may use as they wish.
  std::int64_t Tag() const { return tag_; }
  /// Sets Tag.
  void SetTag(std::int64_t tag) { tag_ = tag; }
  /// The owner, or null.
  TComponent* Owner() const { return owner_; }
  /// Number of components this one owns.
  std::int32_t ComponentCount() const { return static_cast<std::int32_t>(components_.size()); }
  /// The owned component at `index` (in creation order); EListError outside
  /// 0 … ComponentCount − 1.
  TComponent* Components(std::int32_t index) const;
  /// The owned component called `name` (ASCII case ignored), or null.
  TComponent* FindComponent(std::string_view name) const;

  const TClassInfo& ClassInfo() const override;
  /// The class information of TComponent (publishes Name and Tag).
  static const TClassInfo kClassInfo;

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;  // owned; destroyed by ~TComponent
  std::string name_;
  std::int64_t tag_ = 0;
};

/// True when `name` is a valid component name (a letter or underscore, then
/// letters, digits or underscores).
RX_EXPORT bool IsValidIdent(std::string_view name);

}  // namespace classlib
