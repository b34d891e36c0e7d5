// Lua exports of the GPU-skinned model, its clip records, its animation info and its bone
// driver's frame. Hidden: customUI (the binding configuration), Animate, InitTextureRaw2 and
// SetupSignalMaterial (not for scripts), the load hooks (the resource loader installs them) and
// the native float view. The state fields are read-only.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/GPUDynamicBone.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningAnimator.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/ModelsExports.h"

namespace QelGame {

// Binds three classes into the given registry: the clip record, the animation info that lists such
// records, and the model that takes the info in its animationInfo fields. Plain data is bound by
// member pointer, so a script's write lands in the C++ object itself, while the model's run-time
// state goes through getter-only properties. A script fills the template fields, calls Init, then
// drives the model with Play, CrossFade and speed and reads the state back.
void RegisterGPUSkinningExports(luabind::Registry& r) {
  using G = GPUSkinning;
  using C = GPUSkinningClipInfo;
  using I = GPUSkinningAnimationInfo;
  // Records are held by shared pointer, so a script that edits one taken from clipInfos changes
  // the record that all other holders see, not a private copy.
  r.Class<C>("QelGame.GPUSkinning.ClipInfo")
      .Ctor<>()
      .Field("fps", &C::fps)
      .Field("name", &C::name)
      .Field("duration", &C::duration)
      .Field("frameOffset", &C::frameOffset)
      .Field("loop", &C::loop)
      .Field("secondRaw", &C::secondRaw);

  // A script makes an info through engine::New, as the class is an engine object, whereas the clip
  // record above uses its plain default constructor.
  r.Class<I>("QelGame.GPUSkinningAnimationInfo")
      .Base<engine::Object>()
      .CtorWith([] { return engine::New<I>(); })
      .Field("textureWidth", &I::textureWidth)
      .Field("textureHeight", &I::textureHeight)
      .Field("clipInfos", &I::clipInfos)
      .Field("boneNames", &I::boneNames)
      .Field("inverseBindPoses", &I::inverseBindPoses)
      .Field("inverseBindPoseRawData", &I::inverseBindPoseRawData);

  // The two static fields are one value for all models. The getter lambdas have no declared return
  // type, so they return by value: boneNames, inverseBindPoses and meshRenderers are copied at
  // each read, and changing the result leaves the model as it was. For animator, boneDriver and
  // dynamicBone only the pointer is copied, so the script reaches the live object.
  r.Class<G>("QelGame.GPUSkinning")
      .Base<engine::MonoBehaviour>()
      .StaticField("useNative", &G::useNative)
      .StaticField("supportStencilShadow", &G::supportStencilShadow)
      .Field("mesh", &G::mesh)
      .Field("materials", &G::materials)
      .Field("textureRawData", &G::textureRawData)
      .Field("animationInfo", &G::animationInfo)
      .Field("textureRawData2", &G::textureRawData2)
      .Field("animationInfo2", &G::animationInfo2)
      .Field("raw2AssetName", &G::raw2AssetName)
      .Field("raw2AssetBundlePath", &G::raw2AssetBundlePath)
      .Field("defaultAction", &G::defaultAction)
      .Field("hud", &G::hud)
      .Field("dynamicBoneData", &G::dynamicBoneData)
      .Property("textureWidth", [](const G& g) { return g.textureWidth; })
      .Property("textureHeight", [](const G& g) { return g.textureHeight; })
      .Property("textureWidth2", [](const G& g) { return g.textureWidth2; })
      .Property("textureHeight2", [](const G& g) { return g.textureHeight2; })
      .Property("boneNames", [](const G& g) { return g.boneNames; })
      .Property("inverseBindPoses", [](const G& g) { return g.inverseBindPoses; })
      .Property("name2BoneIndices", [](const G& g) {
        // Rebuilds the hash map as an ordered one at each read, so the cost grows with the bone
        // count. Entries come sorted by name, not by index: {"b": 0, "a": 1} gives a = 1, then b =
        // 0.
        return std::map<std::string, std::int32_t>(g.name2BoneIndices.begin(), g.name2BoneIndices.end());
      })
      .Property("dynamicBone", [](const G& g) { return g.dynamicBone; })
      .Property("animator", [](const G& g) { return g.animator; })
      .Property("boneDriver", [](const G& g) { return g.boneDriver; })
      .Property("meshRenderers", [](const G& g) { return g.meshRenderers; })
      .Property("inited", [](const G& g) { return g.inited; })
      .Property("inited2", [](const G& g) { return g.inited2; })
      .Property("raw2Loader", [](const G& g) { return g.raw2Loader; })
      .Property("shadowMaterial", [](const G& g) { return g.shadowMaterial; })
      .Property("parts", [](const G& g) {
        // The null test must come before the dereference, as parts stays null until the first
        // AddPart. A list that exists but is empty gives an empty vector, not nullopt. Being a
        // copy, it can't be used to add a part.
        return g.parts ? std::optional<std::vector<engine::Ref<G>>>(*g.parts) : std::nullopt;
      })
      .Property("speed", &G::speed, &G::set_speed)
      .Method("Init", &G::Init)
      .Method("Play", [](G& g, const std::string& action) { g.Play(action); })
      .Method("Play", [](G& g, const std::string& action, float normalizedTime) { g.Play(action, normalizedTime); })
      .Method("CrossFade", [](G& g, const std::string& action, float crossDuration) { g.CrossFade(action, crossDuration); })
      .Method("CrossFade", [](G& g, const std::string& action, float crossDuration, float normalizedTime) {
        // Default arguments are not part of a member pointer's type, so each argument count needs
        // its own lambda. CrossFade("run", 0.2) passes kNoTime, minus infinity, while
        // CrossFade("run", 0.2, 0) passes 0 as an explicit time.
        g.CrossFade(action, crossDuration, normalizedTime);
      })
      .Method("HasAction", &G::HasAction)
      .Method("IsActionLoaded", &G::IsActionLoaded)
      .Method("GetActionDuration", &G::GetActionDuration)
      .Method("IsLoopAction", &G::IsLoopAction)
      .Method("GetNormalizedTime", &G::GetNormalizedTime)
      .Method("RegisterClipEndCallback", &G::RegisterClipEndCallback)
      .Method("AddPart", &G::AddPart)
      .Method("RemovePart", &G::RemovePart)
      .Method("RemoveAllParts", &G::RemoveAllParts)
      .Method("SetDynamicBoneEnabled", &G::SetDynamicBoneEnabled)
      .Method("ResetDynamicBone", &G::ResetDynamicBone)
      .Method("UpdateAnimator", &G::UpdateAnimator)
      .Method("LoadSecondRaw", &G::LoadSecondRaw);
  // Done for the model alone, the one component of the three classes. The name is the same string
  // as in its Class call and its QEL_TYPE, so keep them alike when renaming.
  luabind::ExportComponentType<G>(r, "QelGame.GPUSkinning");
}

}  // namespace QelGame
