// Lua exports of CameraTargetStoreAction: the two public fields, the two properties (`custom` may
// be a Lua function) and GetOrCreate.
#include "luabind/engine/EngineExports.h"
#include "render/CameraTargetStoreAction.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterCameraTargetStoreActionExports(luabind::Registry& r) {
  using A = CameraTargetStoreAction;
  r.Class<A>("QelGame.CameraTargetStoreAction")
      .Base<engine::MonoBehaviour>()
      .Field("discardColor", &A::discardColor)
      .Field("discardDepth", &A::discardDepth)
      .Property("targetTexture", [](const A& a) { return a.targetTexture(); },
                [](A& a, const engine::Ref<engine::RenderTexture>& t) { a.set_targetTexture(t); })
      .Property("custom", [](const A& a) { return a.custom(); },
                [](A& a, const std::function<void()>& f) { a.set_custom(f); })
      .StaticMethod("GetOrCreate", &A::GetOrCreate);
  luabind::ExportComponentType<A>(r, "QelGame.CameraTargetStoreAction");
}

}  // namespace QelGame
