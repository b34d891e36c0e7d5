// Lua exports of BezierUtils and BezierMove with their hotfix slots. BezierMove's field `end`
// is a Lua keyword: scripts write move["end"].
#include "foundation/Bezier.h"
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "luabind/engine/EngineExports.h"
#include "ui/GObject.h"

namespace QelGame {
namespace {

// A UI object as the element a move heads for: points through its display object's transform.
struct GObjectElement final : IUIElement {
  // Shares ownership, so the UI object lives as long as this element. It must be set before any
  // call, since width and height use it unchecked.
  std::shared_ptr<ui::GObject> obj;
  float width() const override { return obj->width(); }
  float height() const override { return obj->height(); }
  engine::Vector3 LocalToWorld(engine::Vector3 p) const override {
    // Without a display object or a cached transform the point comes back unchanged, so local
    // coordinates serve as world ones: a 200 by 100 element would send Play to x 100, y -50.
    auto d = obj->displayObject();
    auto t = d ? d->cachedTransform() : nullptr;
    return t ? t->TransformPoint(p) : p;
  }
};

}  // namespace

// The strings are the names scripts use, odd spellings included, so renaming a C++ member must
// leave them as they are.
void RegisterBezierExports(luabind::Registry& r) {
  r.Class<BezierUtils>("QelGame.BezierUtils")
      .StaticMethod("CalculateCubicBezierPoint", &BezierUtils::CalculateCubicBezierPoint)
      .StaticMethod("GetBeizerList", &BezierUtils::GetBeizerList)
      .StaticMethod("GetControlPoint", &BezierUtils::GetControlPoint)
      .StaticMethod("GetVertical", &BezierUtils::GetVertical)
      .StaticMethod("AddComp", &BezierUtils::AddComp)
      .Hotfix("__Hotfix0_CalculateCubicBezierPoint", &BezierUtils::Hotfix0_CalculateCubicBezierPoint)
      .Hotfix("__Hotfix0_GetBeizerList", &BezierUtils::Hotfix0_GetBeizerList)
      .Hotfix("__Hotfix0_GetControlPoint", &BezierUtils::Hotfix0_GetControlPoint)
      .Hotfix("__Hotfix0_GetVertical", &BezierUtils::Hotfix0_GetVertical)
      .Hotfix("__Hotfix0_AddComp", &BezierUtils::Hotfix0_AddComp);

  // StepMove reads speed on every frame, so a new value counts at once even during a move. The
  // fields end and hight are read when a move begins, and targe1 is overwritten then.
  r.Class<BezierMove>("QelGame.BezierMove")
      .Base<engine::MonoBehaviour>()
      .Field("targe1", &BezierMove::targe1)
      .Field("hight", &BezierMove::hight)
      .Field("targe2", &BezierMove::targe2)
      .Field("end", &BezierMove::end)
      .Field("speed", &BezierMove::speed)
      .Field("isMove", &BezierMove::isMove)
      .Method("SetEndPos", &BezierMove::SetEndPos)
      .Method("Play",
              [](BezierMove& m, const std::shared_ptr<ui::GObject>& g, float speed, std::function<void()> cb) {
                // A nil object is still passed on, so the hotfix slot in Play sees the call before
                // Play's own null check ends it.
                if (!g) return m.Play(nullptr, speed, std::move(cb));
                // The element lives on this stack frame. That works because Play reads it during
                // the call and keeps no pointer; code put in Play's hotfix slot must not keep it
                // either.
                GObjectElement e;
                e.obj = g;
                m.Play(&e, speed, std::move(cb));
              })
      .Hotfix("_c__Hotfix0_ctor", &BezierMove::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_SetEndPos", &BezierMove::Hotfix0_SetEndPos)
      .Hotfix("__Hotfix0_Play", &BezierMove::Hotfix0_Play)
      .Hotfix("__Hotfix0_Update", &BezierMove::Hotfix0_Update);
  luabind::ExportComponentType<BezierMove>(r, "QelGame.BezierMove");
}

}  // namespace QelGame
