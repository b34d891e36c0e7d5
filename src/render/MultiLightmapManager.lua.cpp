// Lua exports of the lightmap slots: the manager's singleton, map ids, Setup, Clean and
// GetLightMapIndex (GetEmptyIndex and SetEmptyIndex stay unexported), and the lightmap container
// with its records.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "render/MultiLightmapManager.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterMultiLightmapManagerExports(luabind::Registry& r) {
  using M = MultiLightmapManager;
  r.Class<M>("QelGame.MultiLightmapManager")
      .StaticProperty("instance", [] { return M::instance(); })
      .StaticMethod("GetMapIdByName", [](const std::string& name) { return M::GetMapIdByName(name); })
      .Method("Setup", &M::Setup)
      .Method("Clean", &M::Clean)
      .Method("GetLightMapIndex", &M::GetLightMapIndex);

  using L = LightmapTexturesContainer;
  using D = L::Data;
  r.Class<D>("QelGame.LightmapTexturesContainer.Data")
      .Ctor<>()
      .Field("lightmapColor", &D::lightmapColor)
      .Field("shadowMask", &D::shadowMask);
  r.Class<L>("QelGame.LightmapTexturesContainer")
      .Base<engine::MonoBehaviour>()
      .Field("datas", &L::datas)
      .Field("autoApply", &L::autoApply)
      .Method("Apply", &L::Apply)
      .Method("OnDestroy", [](L& c) { c.OnDestroy(); });
  luabind::ExportComponentType<L>(r, "QelGame.LightmapTexturesContainer");
}

}  // namespace QelGame
