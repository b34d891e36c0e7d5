// Script utilities the resource system needs before the application core's utility class
// exists: the renderer hiding that the instance loader applies to instances whose bundle lost
// a dependency. The application core's script-utility work completes this class.
// Main thread. Hotfix class.
#pragma once

#include "engine/GameObject.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class PublicUtil {
 public:
  // For every renderer of the object's hierarchy (the active ones, as the engine's child search
  // gives them) with at least one missing shared material: deactivates the renderer's object,
  // and destroys it too when isDel. A null object does nothing.
  static void HideInvalidMaterialRender(const engine::Ref<engine::GameObject>& go, bool isDel);

  static inline HotfixSlot<void(const engine::Ref<engine::GameObject>&, bool)> Hotfix0_HideInvalidMaterialRender;
};

}  // namespace QelGame
