// TList: the pointer list, an ordered list of heap objects that it owns.
//
// Items are appended with Add, read by a 0-based index with a range check,
// removed with Delete (which destroys the item) and all at once with Clear.
// An index outside 0 … Count − 1 throws EListError and changes nothing.
// Capacity can be reserved ahead so that a list grows at most once.
//
//   TList<Foo> list;
//   Foo& foo = list.Add(std::make_unique<Foo>());
//   list.Delete(0);   // destroys foo
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "classlib/Exceptions.h"

namespace classlib {

template <class T>
class TList {
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() { Clear(); }

  /// Number of items.
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  /// Room reserved for items.
  std::int32_t Capacity() const { return static_cast<std::int32_t>(items_.capacity()); }
  /// Reserves room for at least `capacity` items (never drops items).
  void SetCapacity(std::int32_t capacity) {
    if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
  }
  /// Appends `item` and takes ownership of it; returns a reference to it.
  T& Add(std::unique_ptr<T> item) {
    T& ref = *item;
    items_.push_back(std::move(item));
    return ref;
  }
  /// The item at `index`; throws EListError outside 0 … Count − 1.
  T& Get(std::int64_t index) const {
    CheckIndex(index);
    return *items_[static_cast<std::size_t>(index)];
  }
  /// Destroys the item at `index` and closes the gap; throws EListError
  /// outside 0 … Count − 1, before anything changes.
  void Delete(std::int64_t index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
  }
  /// Removes the item at `index` without destroying it and hands it back.
  std::unique_ptr<T> Extract(std::int64_t index) {
    CheckIndex(index);
    std::unique_ptr<T> item = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }
  /// Destroys every item, last first, and empties the list.
  void Clear() {
    while (!items_.empty()) items_.pop_back();
  }

 private:
  void CheckIndex(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(items_.size())) ThrowListIndexError(index);
  }

  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace classlib
