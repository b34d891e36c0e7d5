// Lua exports of Eraser: every operation but the internal dab, the softening radius and the
// hotfix slots.
#include "luabind/engine/EngineExports.h"
#include "render/Eraser.h"
#include "render/RenderExports.h"

namespace QelGame {

// The methods have no overloads, so member pointers are enough. The hotfix slots are static
// members: a function put into one applies to every Eraser, not to a single object.
void RegisterEraserExports(luabind::Registry& r) {
  // The softening radius is bound to the static variable itself and shared by all erasers;
  // SmothErase reads it on each call, so a change shows from the next touch. Erase has a slot here
  // but no method entry.
  r.Class<Eraser>("QelGame.Eraser")
      .Base<engine::MonoBehaviour>()
      .Method("SetTarget", &Eraser::SetTarget)
      .Method("SetTargetGO", &Eraser::SetTargetGO)
      .Method("SetPaintSize", &Eraser::SetPaintSize)
      .Method("SetBrushSize", &Eraser::SetBrushSize)
      .Method("SmothErase", &Eraser::SmothErase)
      .Method("GetProgress", &Eraser::GetProgress)
      .Method("ReleaseTouch", &Eraser::ReleaseTouch)
      .Method("ReleaseTarget", &Eraser::ReleaseTarget)
      .StaticField("s_BLUR_RANGE", &Eraser::s_BLUR_RANGE)
      .Hotfix("_c__Hotfix0_ctor", &Eraser::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_OnDestroy", &Eraser::Hotfix0_OnDestroy)
      .Hotfix("__Hotfix0_SetTarget", &Eraser::Hotfix0_SetTarget)
      .Hotfix("__Hotfix0_SetTargetGO", &Eraser::Hotfix0_SetTargetGO)
      .Hotfix("__Hotfix0_SetPaintSize", &Eraser::Hotfix0_SetPaintSize)
      .Hotfix("__Hotfix0_SetBrushSize", &Eraser::Hotfix0_SetBrushSize)
      .Hotfix("__Hotfix0_SmothErase", &Eraser::Hotfix0_SmothErase)
      .Hotfix("__Hotfix0_Erase", &Eraser::Hotfix0_Erase)
      .Hotfix("__Hotfix0_GetProgress", &Eraser::Hotfix0_GetProgress)
      .Hotfix("__Hotfix0_ReleaseTouch", &Eraser::Hotfix0_ReleaseTouch)
      .Hotfix("__Hotfix0_ReleaseTarget", &Eraser::Hotfix0_ReleaseTarget);
  // The same name stands in the class registration above and in the header's type macro, so a
  // rename has to cover all three.
  luabind::ExportComponentType<Eraser>(r, "QelGame.Eraser");
}

}  // namespace QelGame
