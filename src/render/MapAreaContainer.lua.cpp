// Lua exports of the map-side helpers: group names, the sub-group lookup, areas with their point
// tests and the walk over the areas holding a point (a Lua callback), and run-time batching.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "render/MapAreaContainer.h"
#include "render/MapGroupNames.h"
#include "render/RenderExports.h"
#include "render/RuntimeBatch.h"

namespace QelGame {

void RegisterMapAreaContainerExports(luabind::Registry& r) {
  r.Class<MapGroupNames>("QelGame.MapGroupNames")
      .Constant("BaseInfo", MapGroupNames::BaseInfo)
      .Constant("RuntimeBatch", MapGroupNames::RuntimeBatch)
      .Constant("RuntimeBatchStay", MapGroupNames::RuntimeBatchStay)
      .Constant("DelayLoad", MapGroupNames::DelayLoad)
      .Constant("FakeShadow", MapGroupNames::FakeShadow)
      .Constant("Lightmaps", MapGroupNames::Lightmaps)
      .Constant("LightmapsLD", MapGroupNames::LightmapsLD)
      .StaticMethod("GetGroupName", &MapGroupNames::GetGroupName);

  using F = MapSubGroupsFinder;
  r.Class<F>("QelGame.MapSubGroupsFinder")
      .Base<engine::MonoBehaviour>()
      .Field("keys", &F::keys)
      .Field("values", &F::values);
  luabind::ExportComponentType<F>(r, "QelGame.MapSubGroupsFinder");

  using A = MapAreaInfo;
  r.Class<A>("QelGame.MapAreaInfo")
      .Ctor<>()
      .Constant("HALF_SIZE", A::HALF_SIZE)
      .Field("isCircle", &A::isCircle)
      .Field("groupId", &A::groupId)
      .Field("m00", &A::m00)
      .Field("m02", &A::m02)
      .Field("m20", &A::m20)
      .Field("m22", &A::m22)
      .Field("m03", &A::m03)
      .Field("m23", &A::m23)
      // The position is passed by reference: it comes back as a second result.
      .Method("ContainsPoint",
              [](const A& a, luabind::InOut<engine::Vector3>& worldPos) { return a.ContainsPoint(worldPos.value); })
      .Method("ContainsPoint", [](const A& a, float x, float z) { return a.ContainsPoint(x, z); });

  using C = MapAreaContainer;
  r.Class<C>("QelGame.MapAreaContainer")
      .Base<engine::MonoBehaviour>()
      .Field("areaList", &C::areaList)
      .Method("ForeachVisibleArea", &C::ForeachVisibleArea);
  luabind::ExportComponentType<C>(r, "QelGame.MapAreaContainer");

  using B = RuntimeBatch;
  r.Class<B>("QelGame.RuntimeBatch")
      .StaticMethod("Combine", &B::Combine)
      .Field("combineMeshs", &B::combineMeshs)
      .Field("failedCount", &B::failedCount)
      .Property("successMeshCount", &B::successMeshCount)
      .Property("failedMeshCount", &B::failedMeshCount)
      .Method("Clear", &B::Clear);
}

}  // namespace QelGame
