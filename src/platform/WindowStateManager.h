// Display lookup: finds a display of the engine's current layout by its description or by
// index. A manager with an empty life cycle (initialised, ticked and destroyed by the
// application core, never cleared). Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Device.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"

namespace QelGame {

class WindowStateManager : public IManager {
 public:
  WindowStateManager();
  virtual ~WindowStateManager() = default;

  // The single instance, created at the first read.
  static std::shared_ptr<WindowStateManager> instance();

  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  // Index of the first display equal in every field to `info`; 0 when none is.
  std::int32_t GetIndexByDisplayInfo(const engine::DisplayInfo& info);
  // The display at `index`, an index out of range meaning display 0; with no display at all,
  // an empty description.
  engine::DisplayInfo GetDisplayInfoByIndex(std::int32_t index);

  // Tests: forgets the instance.
  static void ResetForTests();

  static inline HotfixSlot<void(WindowStateManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<WindowStateManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<void(WindowStateManager*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(WindowStateManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(WindowStateManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(WindowStateManager*)> Hotfix0_Destroy;
  static inline HotfixSlot<std::int32_t(WindowStateManager*, const engine::DisplayInfo&)> Hotfix0_GetIndexByDisplayInfo;
  static inline HotfixSlot<engine::DisplayInfo(WindowStateManager*, std::int32_t)> Hotfix0_GetDisplayInfoByIndex;

 private:
  friend class HotfixSingletonMaker<WindowStateManager>;
  void Construct();
  static inline std::shared_ptr<WindowStateManager> s_instance;
};

}  // namespace QelGame
