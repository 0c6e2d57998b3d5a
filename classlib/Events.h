// Object-bound event handlers.
//
// A handler is a member function together with the object it is called on,
// as the class library's events are.  `TEvent<R(Args...)>` holds one handler
// or none, costs no allocation for a member function, and can also hold any
// callable (a lambda or a free function).  Two events hold "the same method"
// when their member functions are the same, whatever objects they are bound
// to; two callables are the same only when one is a copy of the other.
//
//   struct Form { bool Progress(TObject* sender, int stage); };
//   TEvent<bool(TObject*, int)> ev = TEvent<bool(TObject*, int)>::Bind<&Form::Progress>(form);
//   if (ev) ev(sender, 3);
//
// `TMethod` is the untyped form of a handler that property streaming and the
// published-method tables pass around; it converts back to a typed event only
// when the signatures agree.
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

#include "classlib/Exceptions.h"
#include "classlib/Export.h"

namespace classlib {

/// An untyped handler: the object, the identity of the member function, the
/// call thunk and the handler's signature.
struct RX_EXPORT TMethod {
  void* Data = nullptr;
  const void* Code = nullptr;
  void (*Invoke)() = nullptr;
  const std::type_info* Signature = nullptr;
  std::shared_ptr<void> Holder;  // keeps a bound callable alive

  /// True when a handler is held.
  explicit operator bool() const { return Invoke != nullptr; }
  /// True when both hold the same member function (objects not compared).
  bool SameMethod(const TMethod& other) const { return Code == other.Code; }
  /// True when both hold the same member function bound to the same object.
  friend bool operator==(const TMethod& a, const TMethod& b) {
    return a.Code == b.Code && a.Data == b.Data;
  }
};

namespace detail {
template <auto Method>
RX_EXPORT inline constexpr char kMethodTag = 0;  // one address per member function, in every module
}  // namespace detail

template <class Signature>
class TEvent;

template <class R, class... Args>
class TEvent<R(Args...)> {
 public:
  using Thunk = R (*)(void*, Args...);

  /// An event holding no handler.
  TEvent() = default;
  TEvent(std::nullptr_t) {}  // NOLINT: `event = nullptr` clears

  /// An event calling `(object.*Method)(args...)`.
  template <auto Method, class C>
  static TEvent Bind(C& object) {
    TEvent e;
    e.data_ = const_cast<void*>(static_cast<const void*>(&object));
    e.code_ = &detail::kMethodTag<Method>;
    e.thunk_ = [](void* data, Args... args) -> R {
      return (static_cast<C*>(data)->*Method)(std::forward<Args>(args)...);
    };
    return e;
  }

  /// An event calling a copy of `callable`.
  template <class F>
  static TEvent Function(F callable) {
    TEvent e;
    auto holder = std::make_shared<F>(std::move(callable));
    e.data_ = holder.get();
    e.code_ = holder.get();
    e.holder_ = std::move(holder);
    e.thunk_ = [](void* data, Args... args) -> R {
      return (*static_cast<F*>(data))(std::forward<Args>(args)...);
    };
    return e;
  }

  /// The typed event of `method`; throws EConvertError when its signature
  /// differs.  An empty method gives an empty event.
  static TEvent FromMethod(const TMethod& method) {
    if (!method) return {};
    if (method.Signature == nullptr || *method.Signature != typeid(R(Args...)))
      throw EConvertError("Incompatible types: handler signature does not match the event");
    TEvent e;
    e.data_ = method.Data;
    e.code_ = method.Code;
    e.thunk_ = reinterpret_cast<Thunk>(method.Invoke);
    e.holder_ = method.Holder;
    return e;
  }

  /// The untyped form of this event.
  TMethod ToMethod() const {
    TMethod m;
    if (thunk_ == nullptr) return m;
    m.Data = data_;
    m.Code = code_;
    m.Invoke = reinterpret_cast<void (*)()>(thunk_);
    m.Signature = &typeid(R(Args...));
    m.Holder = holder_;
    return m;
  }

  /// True when a handler is held.
  explicit operator bool() const { return thunk_ != nullptr; }
  /// Calls the handler; the event must hold one.
  R operator()(Args... args) const { return thunk_(data_, std::forward<Args>(args)...); }
  /// True when both hold the same member function, or both hold none.
  bool SameMethod(const TEvent& other) const { return code_ == other.code_; }
  /// The object the handler is bound to.
  void* Data() const { return data_; }
  /// The identity of the handler's member function.
  const void* Code() const { return code_; }

 private:
  void* data_ = nullptr;
  const void* code_ = nullptr;
  Thunk thunk_ = nullptr;
  std::shared_ptr<void> holder_;
};

}  // namespace classlib
