// Lua exports of the registry hanger and its pooled form. The node list, the pair list (pairs
// have no Lua form, and nothing fills the list) and the block are the loader's own; the registry
// is read through all (a copy).
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/ModelFxLoader.h"
#include "models/ModelsExports.h"

namespace QelGame {

void RegisterModelFxLoaderExports(luabind::Registry& r) {
  using L = ModelFxLoader;
  r.Class<L>("QelGame.ModelFxLoader")
      .Base<engine::MonoBehaviour>()
      .Field("abPath", &L::abPath)
      .Field("exposeBones", &L::exposeBones)
      .StaticProperty("all", &L::all)
      .Field("category", &L::category)
      .Field("type", &L::type)
      .Field("isUseFullPath", &L::isUseFullPath)
      .Field("isSetLayer", &L::isSetLayer)
      .Field("isShow", &L::isShow)
      .Property("isHanged", [](const L& l) { return l.isHanged(); })
      .Property("maxEffectLevel", &L::maxEffectLevel)
      .Method("Hang", [](L& l, const engine::Ref<engine::GameObject>& instance) { return l.Hang(instance); })
      .Method("Unhang", [](L& l) { l.Unhang(); })
      .Method("ChangeEffectLevel", [](L& l, std::int32_t level) { l.ChangeEffectLevel(level); })
      .Method("Show", [](L& l, bool show) { l.Show(show); })
      .Method("SetAlpha", [](L& l, float alpha) { l.SetAlpha(alpha); })
      .Method("FixSimulationSpace", &L::FixSimulationSpace)
      .Method("TryAddSelf", &L::TryAddSelf)
      .Method("TryRemoveSelf", &L::TryRemoveSelf);
  luabind::ExportComponentType<L>(r, "QelGame.ModelFxLoader");

  using T = ModelFxLoaderTemp;
  r.Class<T>("QelGame.ModelFxLoaderTemp")
      .Base<L>()
      .Field("onEffectUnhang", &T::onEffectUnhang)
      .Field("loaderKey", &T::loaderKey)
      .Property("hangFxInstance", &T::hangFxInstance)
      .Property("effectParent", &T::effectParent, &T::set_effectParent)
      .Field("displayAllOnNoParent", &T::displayAllOnNoParent)
      .Method("ClearEffect", &T::ClearEffect);
  luabind::ExportComponentType<T>(r, "QelGame.ModelFxLoaderTemp");
}

}  // namespace QelGame
