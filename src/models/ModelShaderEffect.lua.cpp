// Lua exports of the material effects: every operation but the counted switch and the two clock
// steps, the state the Part gives scripts (isUI, renderers, inRim, materials), HighLightInfo, and
// the ids of SIDs (read-only).
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/ModelShaderEffect.h"
#include "models/ModelsExports.h"

namespace QelGame {

// Binds the material effects for scripts in three parts: the small data struct, the shared
// property ids and the component itself. The names given here are what scripts see, so renaming a
// C++ member leaves scripts working while changing a string does not.
void RegisterModelShaderEffectExports(luabind::Registry& r) {
  using M = ModelShaderEffect;
  using H = M::HighLightInfo;
  // Has a constructor for scripts, which can build one and fill its fields themselves.
  r.Class<H>("QelGame.ModelShaderEffect.HighLightInfo")
      .Ctor<>()
      .Field("enable", &H::enable)
      .Field("color", &H::color)
      .Field("param", &H::param);
  // Each id goes through a lambda, so SIDs::Get runs when a script reads the property and not
  // during registration.
  r.Class<SIDs>("QelGame.SIDs")
      .StaticProperty("BriefVariants", [] { return SIDs::Get().BriefVariants; })
      .StaticProperty("BVGray", [] { return SIDs::Get().BVGray; })
      .StaticProperty("BVStone", [] { return SIDs::Get().BVStone; })
      .StaticProperty("BVFrozen", [] { return SIDs::Get().BVFrozen; })
      .StaticProperty("FrozenStartTime", [] { return SIDs::Get().FrozenStartTime; })
      .StaticProperty("BVDieDissolve", [] { return SIDs::Get().BVDieDissolve; })
      .StaticProperty("DieDissolvePrams", [] { return SIDs::Get().DieDissolvePrams; })
      .StaticProperty("BVRim", [] { return SIDs::Get().BVRim; })
      .StaticProperty("BVDissolve", [] { return SIDs::Get().BVDissolve; })
      .StaticProperty("BVDirDissolve", [] { return SIDs::Get().BVDirDissolve; });
  // Reading "materials" from a script can make the copies, so "renderers" has to be filled before.
  // The lambda returns the list by value: changing the returned list leaves the component's own
  // untouched, though the materials in it are the same ones. "inRim" is a plain field, and writing
  // it does not switch the rim.
  r.Class<M>("QelGame.ModelShaderEffect")
      .Base<engine::MonoBehaviour>()
      .Property("isUI", &M::isUI, &M::set_isUI)
      .Field("renderers", &M::renderers)
      .Field("inRim", &M::inRim)
      .Property("materials", [](M& m) { return m.materials(); })
      .Method("SetAlpha", &M::SetAlpha)
      .Method("SetColor", &M::SetColor)
      .Method("ResetColor", &M::ResetColor)
      .Method("SetMaskColor", &M::SetMaskColor)
      .Method("ResetMaskColor", &M::ResetMaskColor)
      .Method("GetHairMaterialIndex", &M::GetHairMaterialIndex)
      .Method("SetGray", &M::SetGray)
      .Method("SetStone", &M::SetStone)
      .Method("SetFrozen", &M::SetFrozen)
      .Method("SetDieDissolve", &M::SetDieDissolve)
      .Method("StartRim", &M::StartRim)
      .Method("StopRim", &M::StopRim)
      .Method("StartDissolve", &M::StartDissolve)
      .Method("StopDissolve", &M::StopDissolve)
      .Method("StartDirDissolve", &M::StartDirDissolve)
      .Method("StopDirDissolve", &M::StopDirDissolve)
      .Method("EnableSelfShadow", &M::EnableSelfShadow)
      .Method("UpdateModelEffectGray", &M::UpdateModelEffectGray);
  // Repeats the class name used above, so a rename has to change both strings.
  luabind::ExportComponentType<M>(r, "QelGame.ModelShaderEffect");
}

}  // namespace QelGame
