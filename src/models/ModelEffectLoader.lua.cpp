// Lua exports of the effect loader, its pooled form and the manager of hung loaders. The node
// list, the model, the controller and the block are the loader's own; DoUnhang and
// FixSimulationSpace run inside Hang and Unhang.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/ModelEffectLoader.h"
#include "models/ModelsExports.h"

namespace QelGame {

void RegisterModelEffectLoaderExports(luabind::Registry& r) {
  using L = ModelEffectLoader;
  r.Class<L>("QelGame.ModelEffectLoader")
      .Base<engine::MonoBehaviour>()
      .Field("isSetLayer", &L::isSetLayer)
      .Field("category", &L::category)
      .Property("effectRoot", &L::effectRoot)
      .Method("Hang", &L::Hang)
      .Method("Unhang", &L::Unhang)
      .Method("ChangeEffectLevel", &L::ChangeEffectLevel)
      .Method("Show", &L::Show)
      .Method("SetAlpha", &L::SetAlpha)
      .Method("SetGameObjectAlpha", &L::SetGameObjectAlpha)
      .Method("GPUSkinningCheckEmpty", &L::GPUSkinningCheckEmpty);
  luabind::ExportComponentType<L>(r, "QelGame.ModelEffectLoader");

  using T = ModelEffectLoaderTemp;
  r.Class<T>("QelGame.ModelEffectLoaderTemp")
      .Base<L>()
      .Field("onEffectUnhang", &T::onEffectUnhang)
      .Field("loaderKey", &T::loaderKey)
      .Property("isHanged", &T::isHanged);
  luabind::ExportComponentType<T>(r, "QelGame.ModelEffectLoaderTemp");

  using M = ModelEffectManager;
  r.Class<M>("QelGame.ModelEffectManager")
      .StaticMethod("Add", &M::Add)
      .StaticMethod("Remove", &M::Remove)
      .StaticProperty("all", &M::all);
}

}  // namespace QelGame
