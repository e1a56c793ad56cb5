// A non-owning reference to something callable: callbacks that cost no allocation.
#pragma once

#include <type_traits>
#include <utility>

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  // From a plain function pointer (kept by value, so a temporary pointer is fine).
  FunctionRef(R (*function)(Args...)) noexcept  // NOLINT: implicit on purpose
      : object_(reinterpret_cast<void*>(function)), call_(&callPointer) {}

  // From any other callable; it must outlive the reference.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              !std::is_pointer_v<std::decay_t<F>> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  FunctionRef(F&& callable) noexcept  // NOLINT: implicit on purpose
      : object_(const_cast<void*>(static_cast<const void*>(&callable))),
        call_(&callObject<std::remove_reference_t<F>>) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  static R callPointer(void* object, Args... args) {
    return reinterpret_cast<R (*)(Args...)>(object)(std::forward<Args>(args)...);
  }
  template <class F>
  static R callObject(void* object, Args... args) {
    return (*static_cast<F*>(object))(std::forward<Args>(args)...);
  }

  void* object_;
  R (*call_)(void*, Args...);
};
