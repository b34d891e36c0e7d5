// Lua exports of the timeline bindings: the record type and its enumeration, the runtime info,
// the two animated components, the GPU-skinning clip and track, and TimelineUtil with its slots.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/ModelsExports.h"
#include "models/TimelineUtil.h"

namespace QelGame {

// Describes the types to the registry by member pointers paired with name strings, so renaming a
// C++ member leaves scripts alone, while changing a string breaks the scripts that use it.
// Components are registered in two steps, the class with its base first and then its component
// type under the same name. Playable assets get a factory instead, and the static operations come
// last with their slots.
void RegisterTimelineUtilExports(luabind::Registry& r) {
  using I = TimelineBindingInfo;
  // The values are literals, not taken from the C++ enumeration, so a change there must be
  // repeated here. Scripts see the spelling as it stands, CameraBarin included.
  r.Enum("QelGame.TimelineBindingObjectType", {{"Undefined", -1},
                                               {"CameraBarin", 0},
                                               {"VirtualCamera", 1},
                                               {"Model", 2},
                                               {"Effect", 3},
                                               {"GPUModel", 4},
                                               {"Hero", 5}});
  // The plain constructor lets a script build a record itself and pass it to Hang or Binding.
  r.Class<I>("QelGame.TimelineBindingInfo")
      .Ctor<>()
      .Field("trackIndex", &I::trackIndex)
      .Field("clipIndex", &I::clipIndex)
      .Field("bindingObject", &I::bindingObject)
      .Field("objectType", &I::objectType)
      .Field("assetId", &I::assetId)
      .Field("active", &I::active)
      .Field("name", &I::name)
      .Field("position", &I::position)
      .Field("eulerAngles", &I::eulerAngles)
      .Field("scale", &I::scale)
      .Field("fov", &I::fov)
      .Field("parent", &I::parent)
      .Field("parentIndex", &I::parentIndex)
      .Field("bone", &I::bone);
  using R = TimelineRuntimeInfo;
  // No constructor is registered, since a MonoBehaviour is attached to a game object, not built
  // alone.
  r.Class<R>("QelGame.TimelineRuntimeInfo")
      .Base<engine::MonoBehaviour>()
      .Field("duration", &R::duration)
      .Field("bindingInfos", &R::bindingInfos)
      .Property("director", &R::director);
  luabind::ExportComponentType<R>(r, "QelGame.TimelineRuntimeInfo");
  using E = TimelineModelShaderEffect;
  r.Class<E>("QelGame.TimelineModelShaderEffect")
      .Base<engine::MonoBehaviour>()
      .Field("color", &E::color)
      .Field("shininess", &E::shininess);
  luabind::ExportComponentType<E>(r, "QelGame.TimelineModelShaderEffect");
  using S = TimelineShadowController;
  r.Class<S>("QelGame.TimelineShadowController").Base<engine::MonoBehaviour>().Field("size", &S::size);
  luabind::ExportComponentType<S>(r, "QelGame.TimelineShadowController");
  using C = TimelineGPUSkinnningClip;
  // The factory goes through engine::New, so an instance made by a script is created the same way
  // as any other engine object.
  r.Class<C>("QelGame.TimelineGPUSkinnningClip")
      .Base<timeline::PlayableAsset>()
      .CtorWith([] { return engine::New<C>(); })
      .Field("action", &C::action)
      .Field("crossDuration", &C::crossDuration);
  r.Class<TimelineGPUSkinnningTrack>("QelGame.TimelineGPUSkinnningTrack")
      .Base<timeline::TrackAsset>()
      .CtorWith([] { return engine::New<TimelineGPUSkinnningTrack>(); });

  using U = TimelineUtil;
  // Each slot is exported by address under its method's name with the prefix __Hotfix0_, so both
  // strings must change together.
  r.Class<U>("QelGame.TimelineUtil")
      .StaticMethod("Prepare", &U::Prepare)
      .StaticMethod("PrepareHeroOnly", &U::PrepareHeroOnly)
      .StaticMethod("Hang", &U::Hang)
      .StaticMethod("Binding", &U::Binding)
      .Hotfix("__Hotfix0_Prepare", &U::Hotfix0_Prepare)
      .Hotfix("__Hotfix0_PrepareHeroOnly", &U::Hotfix0_PrepareHeroOnly)
      .Hotfix("__Hotfix0_Hang", &U::Hotfix0_Hang)
      .Hotfix("__Hotfix0_Binding", &U::Hotfix0_Binding);
}

}  // namespace QelGame
