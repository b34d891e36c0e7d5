#include "foundation/Hotfix.h"

#include <utility>
#include <vector>

#include "engine/Threading.h"

namespace QelGame {

// Every slot that was ever filled, with its cell. At exit the cells are destroyed and the
// slots read empty, so a hotfix method called during static destruction runs its body.
struct HotfixStore {
  std::vector<HotfixSlotBase*> slots;
  std::vector<std::unique_ptr<std::shared_ptr<const void>>> cells;

  static HotfixStore& Get() {
    static HotfixStore store;
    return store;
  }
  ~HotfixStore() {
    for (HotfixSlotBase* s : slots) {
      s->filled_.store(false, std::memory_order_relaxed);
      s->cell_ = nullptr;
    }
  }
};

std::shared_ptr<const void> HotfixSlotBase::TakeAny() const {
  if (!cell_ || !engine::IsMainThread()) return nullptr;
  return *cell_;
}

void HotfixSlotBase::SetAny(std::shared_ptr<const void> fn) {
  if (!cell_) {
    if (!fn) return;
    HotfixStore& store = HotfixStore::Get();
    store.cells.push_back(std::make_unique<std::shared_ptr<const void>>());
    store.slots.push_back(this);
    cell_ = store.cells.back().get();
  }
  // The old function is released after the slot reads as changed: its destructor may reach Lua.
  std::shared_ptr<const void> old = std::exchange(*cell_, std::move(fn));
  filled_.store(*cell_ != nullptr, std::memory_order_relaxed);
}

void HotfixSlotBase::ClearAll() {
  // Index walk: clearing releases functions, whose destructors may fill other slots.
  HotfixStore& store = HotfixStore::Get();
  for (std::size_t i = 0; i < store.slots.size(); ++i) store.slots[i]->Clear();
}

}  // namespace QelGame
