// Lua exports of BrushPaint: the stroke operations, the canvas (read-only: a script that
// replaced it would leave the pooled canvas held for ever) and the hotfix slots.
#include "luabind/engine/EngineExports.h"
#include "render/BrushPaint.h"
#include "render/RenderExports.h"

namespace QelGame {

// Scripts draw through LerpPaint and ClearTexture; Paint, Awake and OnDestroy are exported as
// slots only, so they can be hooked but not called by name from here. The renderTex getter returns
// null before the first successful SetPaintSize. After each later one, a script must read it
// again, because the texture it fetched earlier has gone back to the pool.
void RegisterBrushPaintExports(luabind::Registry& r) {
  r.Class<BrushPaint>("QelGame.BrushPaint")
      .Base<engine::MonoBehaviour>()
      .Method("LerpPaint", &BrushPaint::LerpPaint)
      .Method("ReleaseTouch", &BrushPaint::ReleaseTouch)
      .Method("SetBrushBound", &BrushPaint::SetBrushBound)
      .Method("SetBrushSize", &BrushPaint::SetBrushSize)
      .Method("SetColor", &BrushPaint::SetColor)
      .Method("SetPaintSize", &BrushPaint::SetPaintSize)
      .Method("ClearTexture", &BrushPaint::ClearTexture)
      .Property("renderTex", [](const BrushPaint& b) { return b.renderTex; })
      .Hotfix("_c__Hotfix0_ctor", &BrushPaint::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Awake", &BrushPaint::Hotfix0_Awake)
      .Hotfix("__Hotfix0_OnDestroy", &BrushPaint::Hotfix0_OnDestroy)
      .Hotfix("__Hotfix0_SetPaintSize", &BrushPaint::Hotfix0_SetPaintSize)
      .Hotfix("__Hotfix0_SetBrushSize", &BrushPaint::Hotfix0_SetBrushSize)
      .Hotfix("__Hotfix0_SetBrushBound", &BrushPaint::Hotfix0_SetBrushBound)
      .Hotfix("__Hotfix0_SetColor", &BrushPaint::Hotfix0_SetColor)
      .Hotfix("__Hotfix0_LerpPaint", &BrushPaint::Hotfix0_LerpPaint)
      .Hotfix("__Hotfix0_ReleaseTouch", &BrushPaint::Hotfix0_ReleaseTouch)
      .Hotfix("__Hotfix0_ClearTexture", &BrushPaint::Hotfix0_ClearTexture)
      .Hotfix("__Hotfix0_Paint", &BrushPaint::Hotfix0_Paint);
  // Uses the same name as the class registration above; the two strings must stay equal for both
  // to describe one type.
  luabind::ExportComponentType<BrushPaint>(r, "QelGame.BrushPaint");
}

}  // namespace QelGame
