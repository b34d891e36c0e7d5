#include "foundation/Hotfix.h"

namespace QelGame {
namespace {
std::vector<HotfixSlotBase*>& FilledSlots() {
  static std::vector<HotfixSlotBase*> slots;
  return slots;
}
}  // namespace

void HotfixSlotBase::MarkFilled(bool on) {
  if (on && !registered_) {
    registered_ = true;
    FilledSlots().push_back(this);
  }
  filled_.store(on, std::memory_order_relaxed);
}

void HotfixSlotBase::ClearAll() {
  for (HotfixSlotBase* s : FilledSlots()) s->Clear();
}

}  // namespace QelGame
