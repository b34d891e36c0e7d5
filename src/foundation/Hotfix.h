// Hotfix slots: per-method hooks through which Lua replaces a framework operation.
//
// A hotfix class gives each method, accessor and constructor a static slot, and the body's
// first statement is QEL_HOTFIX(slot, args...): one relaxed atomic load while the slot is empty.
// When a Lua function fills the slot the call goes to it (with the instance first for
// instance methods) and its result is returned. The Lua binding fills and clears slots; it
// is the only writer. Slots dispatch only on the main thread: elsewhere the body runs.
//
// C++ names drop the reserved leading underscores: the slot Lua calls "__Hotfix0_Exists" is
// the member Hotfix0_Exists, "_c__Hotfix0_ctor" is c_Hotfix0_ctor.
//
// Headers declare hundreds of slots, so the store is type-erased: a slot is constant-initialised
// and trivially destructible, and only Take, Call and Set know the function type. A header that
// declares slots costs its includers no code; the typed parts are instantiated only where a
// body checks its slot or the binding fills it.
//
// The check keeps the body's own entry free: everything past the load is one out-of-line cold
// call that takes the body's arguments first, in the registers they arrived in, so the compiler
// needs no saved registers or stack frame on the path where the slot is empty.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace QelGame {

// What a slot's call gave: nothing when the body is to run (the slot read empty on this
// thread), else the function's result.
template <class R>
struct HotfixResult {
  std::optional<R> value;
  explicit operator bool() const { return value.has_value(); }
  R get() { return std::move(*value); }
};
template <class R>
struct HotfixResult<R&> {
  R* value = nullptr;
  explicit operator bool() const { return value != nullptr; }
  R& get() { return *value; }
};
template <>
struct HotfixResult<void> {
  bool called = false;
  explicit operator bool() const { return called; }
  void get() {}
};

class HotfixSlotBase {
 public:
  HotfixSlotBase(const HotfixSlotBase&) = delete;
  HotfixSlotBase& operator=(const HotfixSlotBase&) = delete;

  bool filled() const { return filled_.load(std::memory_order_relaxed); }
  void Clear() { SetAny(nullptr); }

  // Empties every slot that was ever filled (the Lua environment's dispose). Main thread.
  static void ClearAll();

 protected:
  constexpr HotfixSlotBase() = default;
  ~HotfixSlotBase() = default;

  // The slot's function, or null when it is empty or this is not the main thread.
  std::shared_ptr<const void> TakeAny() const;
  void SetAny(std::shared_ptr<const void> fn);

 private:
  friend struct HotfixStore;
  std::atomic<bool> filled_{false};
  // The slot's cell in the store, made on the first fill and kept until exit. Main thread only.
  std::shared_ptr<const void>* cell_ = nullptr;
};

template <class Sig>
class HotfixSlot;

template <class R, class... A>
class HotfixSlot<R(A...)> final : public HotfixSlotBase {
 public:
  using Function = std::function<R(A...)>;

  // The function to call instead of the body, or null (empty slot, or not the main thread).
  // The caller keeps it alive for the call, so Lua may refill the slot from inside it.
  std::shared_ptr<const Function> Take() const { return std::static_pointer_cast<const Function>(TakeAny()); }

  void Set(Function f) { SetAny(f ? std::make_shared<const Function>(std::move(f)) : nullptr); }

  // The slot check's slow half: calls the function when it is there for this thread. The slot
  // comes last, so the arguments stay where the body received them.
  [[gnu::cold, gnu::noinline]] static HotfixResult<R> CallWith(A... a, const HotfixSlot* slot) {
    HotfixResult<R> r;
    const std::shared_ptr<const Function> fn = slot->Take();
    if (!fn) return r;
    if constexpr (std::is_void_v<R>) {
      (*fn)(std::forward<A>(a)...);
      r.called = true;
    } else if constexpr (std::is_reference_v<R>) {
      r.value = &(*fn)(std::forward<A>(a)...);
    } else {
      r.value.emplace((*fn)(std::forward<A>(a)...));
    }
    return r;
  }
};

}  // namespace QelGame

// Makes the single instance of a hotfix class T on first use. The instance is stored before its
// constructor's slot is read, so a slot that reads the instance gets this object instead of
// making another. T's default constructor runs `Construct()` (the slot check, then the body)
// unless Deferring(); T befriends this class.
template <class T>
class HotfixSingletonMaker {
 public:
  static void Make(std::shared_ptr<T>& holder) {
    struct Flag {
      Flag() { deferring_ = true; }
      ~Flag() { deferring_ = false; }
    };
    {
      Flag flag;
      holder = std::make_shared<T>();
    }
    holder->Construct();
  }
  static bool Deferring() { return deferring_; }

 private:
  static inline bool deferring_ = false;
};

// The one-line slot check at the top of a hotfix method's body.
#define QEL_HOTFIX(slot, ...)                                                                     \
  do {                                                                                            \
    if ((slot).filled()) [[unlikely]] {                                                           \
      if (auto qel_hotfix_r_ = std::remove_cvref_t<decltype(slot)>::CallWith(                     \
              __VA_ARGS__ __VA_OPT__(, ) & (slot)))                                               \
        return qel_hotfix_r_.get();                                                               \
    }                                                                                             \
  } while (0)

// The slot check of a constructor, its body's first statement: it runs after the fields'
// initialisers and the base constructors. When the slot is filled the call goes to Lua with the
// instance and all the constructor's arguments, and the rest of the body does not run.
#define QEL_HOTFIX_CTOR(slot, ...)                                                                \
  do {                                                                                            \
    if ((slot).filled()) [[unlikely]] {                                                           \
      if (std::remove_cvref_t<decltype(slot)>::CallWith(__VA_ARGS__ __VA_OPT__(, ) & (slot)))     \
        return;                                                                                   \
    }                                                                                             \
  } while (0)
