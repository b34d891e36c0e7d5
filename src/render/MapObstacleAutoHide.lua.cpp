// Lua exports of line-of-sight obstacles and their manager: the layer name, the copied array
// names, the fade settings (fadeDuration refuses values of 0 or less), the groups and their
// records, DoFadeInOut, and the manager's statics and registration. customUI stays hidden.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "render/MapObstacleAutoHide.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterMapObstacleAutoHideExports(luabind::Registry& r) {
  using O = MapObstacleAutoHide;
  using G = O::Group;
  r.Class<G>("QelGame.MapObstacleAutoHide.Group")
      .Ctor<>()
      .Field("renderer", &G::renderer)
      .Field("oldMaterial", &G::oldMaterial)
      .Field("newMaterials", &G::newMaterials)
      .Field("sortingGroup", &G::sortingGroup);
  r.Class<O>("QelGame.MapObstacleAutoHide")
      .Base<engine::MonoBehaviour>()
      .Constant("LayerName", O::LayerName)
      .StaticProperty("ArrayProperties",
                      [] { return std::vector<std::string>(O::ArrayProperties.begin(), O::ArrayProperties.end()); })
      .StaticProperty("fadeDuration", &O::fadeDuration, &O::set_fadeDuration)
      .StaticField("minAlpha", &O::minAlpha)
      .Field("groups", &O::groups)
      .Method("DoFadeInOut", &O::DoFadeInOut);
  luabind::ExportComponentType<O>(r, "QelGame.MapObstacleAutoHide");

  using M = MapObstacleAutoHideManager;
  r.Class<M>("QelGame.MapObstacleAutoHideManager")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", &M::instance)
      .StaticField("enableMapObstacle", &M::enableMapObstacle)
      .StaticField("frameLimit", &M::frameLimit)
      .StaticField("rayMaxDistance", &M::rayMaxDistance)
      .StaticField("getBackDistance", &M::getBackDistance)
      .StaticMethod("Add", &M::Add)
      .StaticMethod("Remove", &M::Remove);
  luabind::ExportComponentType<M>(r, "QelGame.MapObstacleAutoHideManager");
}

}  // namespace QelGame
