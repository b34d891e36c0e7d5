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
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Threading.h"

namespace QelGame {

class HotfixSlotBase {
 public:
  virtual void Clear() = 0;
  bool filled() const { return filled_.load(std::memory_order_relaxed); }

  // Empties every slot that was ever filled (the Lua environment's dispose). Main thread.
  static void ClearAll();

 protected:
  ~HotfixSlotBase() = default;
  void MarkFilled(bool on);
  std::atomic<bool> filled_{false};

 private:
  bool registered_ = false;
};

template <class Sig>
class HotfixSlot;

template <class R, class... A>
class HotfixSlot<R(A...)> final : public HotfixSlotBase {
 public:
  using Function = std::function<R(A...)>;

  // The function to call instead of the body, or null (empty slot, or not the main thread).
  // The caller keeps it alive for the call, so Lua may refill the slot from inside it.
  std::shared_ptr<const Function> Take() const {
    if (!engine::IsMainThread()) return nullptr;
    return fn_;
  }

  void Set(Function f) {
    fn_ = f ? std::make_shared<const Function>(std::move(f)) : nullptr;
    MarkFilled(fn_ != nullptr);
  }
  void Clear() override { Set(nullptr); }

 private:
  std::shared_ptr<const Function> fn_;  // main thread only
};

}  // namespace QelGame

// The one-line slot check at the top of a hotfix method's body.
#define QEL_HOTFIX(slot, ...)                                          \
  do {                                                                 \
    if ((slot).filled()) [[unlikely]] {                                \
      if (auto qel_hotfix_fn_ = (slot).Take())                         \
        return (*qel_hotfix_fn_)(__VA_ARGS__);                         \
    }                                                                  \
  } while (0)
