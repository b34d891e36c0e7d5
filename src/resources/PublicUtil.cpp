/*
 * Switches off the objects of renderers that lack a material, and derives the UI-units-per-pixel
 * ratios by which GetScreenPosition scales its result.
 */
#include "resources/PublicUtil.h"

#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "ui/GRoot.h"

namespace QelGame {

void PublicUtil::HideInvalidMaterialRender(const engine::Ref<engine::GameObject>& go, bool isDel) {
  QEL_HOTFIX(Hotfix0_HideInvalidMaterialRender, go, isDel);
  if (!go) return;
  // Collected first: deactivating objects changes what an active-only walk would visit.
  for (const auto& r : go->GetComponentsInChildren<engine::Renderer>(false)) {
    if (!r || !r->HasMissingMaterial()) continue;
    auto owner = r->gameObject();
    if (!owner) continue;
    // The whole object goes inactive, not just the renderer, so its other components stop with it.
    owner->SetActive(false);
    if (isDel) engine::Destroy(owner);
  }
}

void PublicUtil::UpdateScreenRatio() {
  QEL_HOTFIX(Hotfix0_UpdateScreenRatio);
  const auto root = ui::GRoot::inst();
  const int w = engine::Screen::width(), h = engine::Screen::height();
  // A root 1280 wide on a 2560 pixel screen gives 0.5.
  if (w > 0) screenWidthRatio = root->width() / static_cast<float>(w);
  if (h > 0) screenHeightRatio = root->height() / static_cast<float>(h);
}

}  // namespace QelGame
