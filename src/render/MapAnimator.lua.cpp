// Lua exports of the map object behaviours: animated map meshes, flowers, the follow-camera
// effect and the keep-intact id.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "render/MapAnimator.h"
#include "render/MapFlower.h"
#include "render/RenderExports.h"

namespace QelGame {

// Scripts get the fields and Apply; the engine callbacks such as Start are not exported.
void RegisterMapAnimatorExports(luabind::Registry& r) {
  using A = MapAnimator;
  // applied is writable: a script that sets it back to false lets Apply run again and create
  // another copy.
  r.Class<A>("QelGame.MapAnimator")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("ShadowMaskID", &A::ShadowMaskID)
      .Field("autoApply", &A::autoApply)
      .Field("replaceObject", &A::replaceObject)
      .Field("castShadow", &A::castShadow)
      .Field("id", &A::id)
      .Field("applied", &A::applied)
      .Method("Apply", &A::Apply);
  luabind::ExportComponentType<A>(r, "QelGame.MapAnimator");

  using O = MapAnimatorOptimized;
  // Start reads these three fields once, so values written after it do not reach the renderer.
  r.Class<O>("QelGame.MapAnimatorOptimized")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("ShadowMaskID", &O::ShadowMaskID)
      .Field("lightmapIndex", &O::lightmapIndex)
      .Field("lightmapScaleOffset", &O::lightmapScaleOffset)
      .Field("skinnedMeshRenderer", &O::skinnedMeshRenderer);
  luabind::ExportComponentType<O>(r, "QelGame.MapAnimatorOptimized");

  // shadow too is read only in Start; a later change has no effect on the drawn flower.
  r.Class<MapFlower>("QelGame.MapFlower").Base<engine::MonoBehaviour>().Field("shadow", &MapFlower::shadow);
  luabind::ExportComponentType<MapFlower>(r, "QelGame.MapFlower");

  using F = MapFollowCameraEffect;
  // distance is read every LateUpdate, so a change shows in the same or next frame. A script may
  // set cameraTransform, but enabling with a camera rig present, or disabling, overwrites it.
  r.Class<F>("QelGame.MapFollowCameraEffect")
      .Base<engine::MonoBehaviour>()
      .Field("distance", &F::distance)
      .Field("cameraTransform", &F::cameraTransform);
  luabind::ExportComponentType<F>(r, "QelGame.MapFollowCameraEffect");

  r.Class<MapKeepIntact>("QelGame.MapKeepIntact").Base<engine::MonoBehaviour>().Field("id", &MapKeepIntact::id);
  luabind::ExportComponentType<MapKeepIntact>(r, "QelGame.MapKeepIntact");
}

}  // namespace QelGame
