// Lua exports of the effect template's records: ModelEffectInfo with its ModelEffectMetadata
// records, EffectLevelController with its EffectLevelInfo records.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/ModelEffectInfo.h"
#include "models/ModelsExports.h"

namespace QelGame {

// The strings are the names Lua sees and are independent of the C++ identifiers: renaming a member
// only needs its pointer updated here, while editing a string changes the name for every script
// that uses it.
void RegisterModelEffectInfoExports(luabind::Registry& r) {
  using M = ModelEffectMetadata;
  // A plain record with no base class, exported with a default constructor so that Lua can build
  // entries itself.
  r.Class<M>("QelGame.ModelEffectMetadata")
      .Ctor<>()
      .Field("effectGO", &M::effectGO)
      .Field("bonePath", &M::bonePath)
      .Field("level", &M::level);
  using I = ModelEffectInfo;
  r.Class<I>("QelGame.ModelEffectInfo")
      .Base<engine::MonoBehaviour>()
      .Field("skeletonId", &I::skeletonId)
      .Field("totalLevel", &I::totalLevel)
      .Field("metadataList", &I::metadataList)
      .Method("GetNodeNames", &I::GetNodeNames);
  luabind::ExportComponentType<I>(r, "QelGame.ModelEffectInfo");

  using C = EffectLevelController;
  using L = C::EffectLevelInfo;
  r.Class<L>("QelGame.EffectLevelController.EffectLevelInfo")
      .Ctor<>()
      .Field("node", &L::node)
      .Field("level", &L::level)
      .Field("actived", &L::actived);
  // Change exists as a member and as a static overload, so a bare &C::Change would be ambiguous.
  // Each lambda picks one: the member takes a level, the static form a GameObject and a level.
  r.Class<C>("QelGame.EffectLevelController")
      .Base<engine::MonoBehaviour>()
      .StaticField("simMiniGameOnPc", &C::simMiniGameOnPc)
      .Field("maxLevel", &C::maxLevel)
      .Field("nodeList", &C::nodeList)
      .Field("m_currentLevel", &C::m_currentLevel)
      .Method("Change", [](C& c, std::int32_t lv) { c.Change(lv); })
      .StaticMethod("Change", [](const engine::Ref<engine::GameObject>& go, std::int32_t level) { C::Change(go, level); });
  luabind::ExportComponentType<C>(r, "QelGame.EffectLevelController");
}

}  // namespace QelGame
