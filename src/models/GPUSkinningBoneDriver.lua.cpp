// Lua exports of the bone driver and its nodes' records, the dynamic bones' switches and the
// effect-node marker. The records are read-only; the posing, the second data and the native
// handle are the model's.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/GPUDynamicBone.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/ModelEffectNode.h"
#include "models/ModelsExports.h"

namespace QelGame {

void RegisterGPUSkinningBoneDriverExports(luabind::Registry& r) {
  using D = GPUSkinningBoneDriver;
  using B = D::Bone;
  r.Class<B>("QelGame.GPUSkinningBoneDriver.Bone")
      .Property("transform", [](const B& b) { return b.transform; })
      .Property("empty", [](const B& b) { return b.empty; })
      .Property("isResident", [](const B& b) { return b.isResident; })
      .Property("boneIndex", [](const B& b) { return b.boneIndex; });
  r.Class<D>("QelGame.GPUSkinningBoneDriver")
      .StaticField("skipEmpty", &D::skipEmpty)
      .Property("driverCount", [](const D& d) { return d.driverCount(); })
      .Method("GetBoneNode", &D::GetBoneNode)
      .Method("GetBoneNodeTemp", &D::GetBoneNodeTemp)
      .Method("GetBone", &D::GetBone)
      .Method("CheckEmpty", &D::CheckEmpty);

  using G = GPUDynamicBone;
  r.Class<G>("QelGame.GPUDynamicBone")
      .Property("enabled", &G::enabled, &G::set_enabled)
      .Property("ready", [](const G& g) { return g.ready(); })
      .Method("Reset", &G::Reset);

  r.Class<ModelEffectNode>("QelGame.ModelEffectNode")
      .Base<engine::MonoBehaviour>()
      .Field("level", &ModelEffectNode::level);
  luabind::ExportComponentType<ModelEffectNode>(r, "QelGame.ModelEffectNode");
}

}  // namespace QelGame
