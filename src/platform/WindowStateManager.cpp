/*
 * Looks displays up in the engine's layout through one shared manager, created when first asked
 * for. Both lookups fetch the layout anew on each call and cache nothing, so an index is only
 * meaningful while the layout stays the same. The life-cycle methods hold nothing but their hotfix
 * slots.
 */
#include "platform/WindowStateManager.h"

#include <vector>

namespace QelGame {

WindowStateManager::WindowStateManager() {
  // While the singleton maker defers, the constructor slot is not run here; Construct is separate,
  // and the maker a friend, so that this step can run outside the constructor.
  if (!HotfixSingletonMaker<WindowStateManager>::Deferring()) Construct();
}

void WindowStateManager::Construct() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

std::shared_ptr<WindowStateManager> WindowStateManager::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  if (!s_instance) HotfixSingletonMaker<WindowStateManager>::Make(s_instance);
  return s_instance;
}

void WindowStateManager::Initialize() { QEL_HOTFIX(Hotfix0_Initialize, this); }

void WindowStateManager::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }

void WindowStateManager::Clear() { QEL_HOTFIX(Hotfix0_Clear, this); }

void WindowStateManager::Destroy() { QEL_HOTFIX(Hotfix0_Destroy, this); }

std::int32_t WindowStateManager::GetIndexByDisplayInfo(const engine::DisplayInfo& info) {
  QEL_HOTFIX(Hotfix0_GetIndexByDisplayInfo, this, info);
  const std::vector<engine::DisplayInfo> layout = engine::DisplayLayout::GetDisplayLayout();
  for (std::size_t i = 0; i < layout.size(); ++i)
    if (layout[i] == info) return static_cast<std::int32_t>(i);
  // The same answer as for a match on the first display, so callers cannot tell the two apart.
  return 0;
}

engine::DisplayInfo WindowStateManager::GetDisplayInfoByIndex(std::int32_t index) {
  QEL_HOTFIX(Hotfix0_GetDisplayInfoByIndex, this, index);
  const std::vector<engine::DisplayInfo> layout = engine::DisplayLayout::GetDisplayLayout();
  // An empty layout would make index 0 read past the list: answer an empty description.
  if (layout.empty()) return {};
  // With two displays, index 1 is kept, while -1 and 2 both become 0.
  if (index < 0 || static_cast<std::size_t>(index) >= layout.size()) index = 0;
  return layout[static_cast<std::size_t>(index)];
}

// Holders of the old pointer keep that object alive; the next instance() makes another.
void WindowStateManager::ResetForTests() { s_instance.reset(); }

}  // namespace QelGame
