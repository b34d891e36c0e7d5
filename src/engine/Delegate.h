// Callbacks with an identity.
//
// A Delegate<Sig> is a callable that can be compared: two delegates made from the same Lua
// function, or from the same object and member function, compare equal, so handlers can be
// removed and "the same function is not registered twice" can be checked. A delegate made
// from a plain callable equals only its own copies.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

// Who a delegate calls: a target object and a method key. Lua functions use the binding's
// environment as target and the function's identity as key.
struct DelegateIdentity {
  const void* target = nullptr;
  std::uintptr_t key0 = 0;
  std::uintptr_t key1 = 0;

  bool empty() const { return !target && !key0 && !key1; }
  friend bool operator==(const DelegateIdentity&, const DelegateIdentity&) = default;

  template <class C, class M>
  static DelegateIdentity OfMember(const C* target, M member) {
    static_assert(sizeof(M) <= 2 * sizeof(std::uintptr_t), "member pointer too large");
    DelegateIdentity id;
    id.target = target;
    std::uintptr_t words[2] = {0, 0};
    std::memcpy(words, &member, sizeof(M));
    id.key0 = words[0];
    id.key1 = words[1];
    return id;
  }
};

// Type-erased part shared by all delegates, so collections can hold any delegate.
class DelegateImplBase {
 public:
  explicit DelegateImplBase(DelegateIdentity id) : identity(id) {}
  virtual ~DelegateImplBase() = default;
  const DelegateIdentity identity;
};

inline bool SameDelegate(const DelegateImplBase* a, const DelegateImplBase* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->identity.empty() || b->identity.empty()) return false;
  return a->identity == b->identity;
}

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
  struct Impl : DelegateImplBase {
    Impl(std::function<R(A...)> f, DelegateIdentity id) : DelegateImplBase(id), fn(std::move(f)) {}
    std::function<R(A...)> fn;
  };

 public:
  using Signature = R(A...);

  Delegate() = default;
  Delegate(std::nullptr_t) {}
  // From any callable: equal only to its own copies.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                              std::is_invocable_r_v<R, F&, A...>>>
  Delegate(F&& f) : impl_(std::make_shared<Impl>(std::function<R(A...)>(std::forward<F>(f)), DelegateIdentity{})) {}
  // With an explicit identity (Lua functions, bound members).
  Delegate(std::function<R(A...)> f, DelegateIdentity id)
      : impl_(f ? std::make_shared<Impl>(std::move(f), id) : nullptr) {}

  template <class C>
  static Delegate Bind(C* obj, R (C::*method)(A...)) {
    return Delegate([obj, method](A... a) -> R { return (obj->*method)(std::forward<A>(a)...); },
                    DelegateIdentity::OfMember(obj, method));
  }

  explicit operator bool() const { return impl_ != nullptr; }
  // Holds the callable for the call: it may replace or clear the delegate it was called through.
  R operator()(A... a) const {
    if (!impl_) throw std::bad_function_call();
    const std::shared_ptr<const Impl> held = impl_;
    return held->fn(std::forward<A>(a)...);
  }

  DelegateIdentity identity() const { return impl_ ? impl_->identity : DelegateIdentity{}; }
  const std::shared_ptr<const DelegateImplBase> erased() const { return impl_; }
  static Delegate FromErased(const std::shared_ptr<const DelegateImplBase>& p) {
    Delegate d;
    d.impl_ = std::dynamic_pointer_cast<const Impl>(p);
    return d;
  }

  friend bool operator==(const Delegate& a, const Delegate& b) {
    return SameDelegate(a.impl_.get(), b.impl_.get());
  }
  friend bool operator==(const Delegate& a, std::nullptr_t) { return !a.impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

// A delegate of any signature, for collections that hold delegates of mixed kinds.
class AnyDelegate {
 public:
  AnyDelegate() = default;
  AnyDelegate(std::nullptr_t) {}
  template <class Sig>
  AnyDelegate(const Delegate<Sig>& d) : impl_(d.erased()) {}

  explicit operator bool() const { return impl_ != nullptr; }
  template <class Sig>
  Delegate<Sig> As() const { return Delegate<Sig>::FromErased(impl_); }
  DelegateIdentity identity() const { return impl_ ? impl_->identity : DelegateIdentity{}; }

  friend bool operator==(const AnyDelegate& a, const AnyDelegate& b) {
    return SameDelegate(a.impl_.get(), b.impl_.get());
  }
  friend bool operator==(const AnyDelegate& a, std::nullptr_t) { return !a.impl_; }

 private:
  std::shared_ptr<const DelegateImplBase> impl_;
};

// A multicast event: handlers run in the order added; Remove drops the last equal handler;
// adding or removing during an invocation affects the next invocation only.
template <class... A>
class Event {
 public:
  using Handler = Delegate<void(A...)>;

  void Add(Handler h) {
    if (!h) return;
    auto next = std::make_shared<std::vector<Handler>>(list_ ? *list_ : std::vector<Handler>{});
    next->push_back(std::move(h));
    list_ = std::move(next);
  }
  void Remove(const Handler& h) {
    if (!list_ || !h) return;
    for (auto i = list_->size(); i-- > 0;) {
      if ((*list_)[i] == h) {
        auto next = std::make_shared<std::vector<Handler>>(*list_);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        list_ = next->empty() ? nullptr : std::move(next);
        return;
      }
    }
  }
  void Clear() { list_.reset(); }
  bool empty() const { return !list_ || list_->empty(); }
  std::size_t size() const { return list_ ? list_->size() : 0; }
  bool Contains(const Handler& h) const {
    if (!list_) return false;
    for (auto& x : *list_)
      if (x == h) return true;
    return false;
  }

  // Calls every handler of the list as it was when the call began. A throwing handler stops
  // the call and the exception reaches the caller.
  void Invoke(A... a) const {
    auto snapshot = list_;
    if (!snapshot) return;
    for (auto& h : *snapshot) h(a...);
  }

 private:
  std::shared_ptr<const std::vector<Handler>> list_;
};

}  // namespace engine
