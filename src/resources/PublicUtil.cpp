#include "resources/PublicUtil.h"

#include "engine/Renderer.h"

namespace QelGame {

void PublicUtil::HideInvalidMaterialRender(const engine::Ref<engine::GameObject>& go, bool isDel) {
  QEL_HOTFIX(Hotfix0_HideInvalidMaterialRender, go, isDel);
  if (!go) return;
  // Collected first: deactivating objects changes what an active-only walk would visit.
  for (const auto& r : go->GetComponentsInChildren<engine::Renderer>(false)) {
    if (!r || !r->HasMissingMaterial()) continue;
    auto owner = r->gameObject();
    if (!owner) continue;
    owner->SetActive(false);
    if (isDel) engine::Destroy(owner);
  }
}

}  // namespace QelGame
