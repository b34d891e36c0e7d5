// Lua exports of a map group's run-time set-up: its five lists and their records with their
// Apply steps.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/MapGroupRuntimeInfo.h"
#include "models/ModelsExports.h"

namespace QelGame {

// The records are exposed with their fields and Apply, so a script can edit one and apply it
// again. Setting a field alone changes only the stored data; the renderer or material follows when
// Apply is called.
void RegisterMapGroupRuntimeInfoExports(luabind::Registry& r) {
  using M = MapGroupRuntimeInfo;
  using S = M::LightmapInfoSimple;
  // Apply is overloaded in C++, so its bare member pointer would be ambiguous; each lambda picks
  // one form. With a map id the number is translated into a slot, without one it is used as it
  // stands.
  r.Class<S>("QelGame.MapGroupRuntimeInfo.LightmapInfoSimple")
      .Ctor<>()
      .Field("renderer", &S::renderer)
      .Field("lightmapIndex", &S::lightmapIndex)
      .Method("Apply", [](const S& s, const std::string& mapId) { s.Apply(mapId); })
      .Method("Apply", [](const S& s) { s.Apply(); });
  using L = M::LightmapInfo;
  r.Class<L>("QelGame.MapGroupRuntimeInfo.LightmapInfo")
      .Ctor<>()
      .Field("renderer", &L::renderer)
      .Field("lightmapIndex", &L::lightmapIndex)
      .Field("lightmapScaleOffset", &L::lightmapScaleOffset)
      .Method("Apply", [](const L& l, const std::string& mapId) { l.Apply(mapId); })
      .Method("Apply", [](const L& l) { l.Apply(); });
  using I = M::MaterialInfo;
  // Apply has a single form here, so the member pointer can be registered directly.
  r.Class<I>("QelGame.MapGroupRuntimeInfo.MaterialInfo")
      .Ctor<>()
      .Field("material", &I::material)
      .Field("mainColors", &I::mainColors)
      .Field("emissionColorMuls", &I::emissionColorMuls)
      .Field("emissionColorAdds", &I::emissionColorAdds)
      .Field("amplitudeParams", &I::amplitudeParams)
      .Method("Apply", &I::Apply);
  using P = M::AnyMaterialParams;
  r.Class<P>("QelGame.MapGroupRuntimeInfo.AnyMaterialParams")
      .Ctor<>()
      .Field("material", &P::material)
      .Field("uniformName", &P::uniformName)
      .Field("uniformValue", &P::uniformValue)
      .Method("Apply", &P::Apply);
  // Replacing one of these lists after Awake has run does not touch the scene; the script has to
  // call Apply on the new records itself.
  r.Class<M>("QelGame.MapGroupRuntimeInfo")
      .Base<engine::MonoBehaviour>()
      .Field("lightmapInfoSimples", &M::lightmapInfoSimples)
      .Field("lightmapInfos", &M::lightmapInfos)
      .Field("materialInfos", &M::materialInfos)
      .Field("anyMaterialParams", &M::anyMaterialParams)
      .Field("gpuSkinnings", &M::gpuSkinnings);
  luabind::ExportComponentType<M>(r, "QelGame.MapGroupRuntimeInfo");
}

}  // namespace QelGame
