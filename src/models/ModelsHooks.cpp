#include "models/ModelsHooks.h"

#include "core/CoreHooks.h"
#include "engine/GameObject.h"
#include "foundation/BoneNodes.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/GPUSkinningUpdater.h"
#include "models/ModelShaderEffect.h"
#include "models/SkillEffects.h"
#include "resources/PublicUtil.h"

namespace QelGame {

void InstallModelsHooks() {
  RegisterModelsBundleClasses();
  // Child lookups ask a model's bone driver first: a model with a driver answers its node of that
  // bone or, for a name that is no bone of it, that it has none (no child search follows).
  BoneNodes::SetLookup([](const engine::Ref<engine::GameObject>& obj, const std::string& name) {
    const auto model = obj ? obj->GetComponent<GPUSkinning>() : nullptr;
    const auto driver = model ? model->boneDriver : nullptr;
    if (!driver) return BoneNodeResult::NoDriver();
    auto node = driver->GetBoneNode(name);
    return node ? BoneNodeResult::Of(std::move(node)) : BoneNodeResult::Missing();
  });
  PublicUtilHooks::modelShaderEffectRenderers =
      [](const engine::Ref<engine::Component>& c) -> std::optional<std::vector<engine::Ref<engine::Renderer>>> {
    const auto* effect = dynamic_cast<const ModelShaderEffect*>(c.get());
    if (!effect) return std::nullopt;
    return effect->renderers;
  };
  PublicUtilHooks::skillEffectExtensionType = &SkillEffectExtension::StaticType();
  CoreHooks::SetStartSceneComposer("GPUSkinningUpdater", [] {
    engine::GameObject::Create("GPUSkinningUpdater")->AddComponent<GPUSkinningUpdater>();
  });
}

}  // namespace QelGame
