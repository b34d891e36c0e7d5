/*
 * Fills function slots of the lower layers with lambdas that forward to rendering classes, so
 * those layers can call rendering without including its headers. The lambdas capture nothing and
 * fetch the managers when they are called, not when they are installed.
 */
#include "render/RenderHooks.h"

#include "core/CoreHooks.h"
#include "engine/rig/CameraBrain.h"
#include "render/CameraBrainExtension.h"
#include "render/CameraManager.h"
#include "render/CameraRig.h"
#include "render/CameraUtil.h"
#include "render/NavMesh.h"
#include "render/PostProcessManager.h"
#include "render/ShaderManager.h"
#include "render/ShadowManager.h"
#include "resources/PublicUtil.h"
#include "resources/RenderServices.h"

namespace QelGame {

void InstallRenderHooks() {
  // Wrapped in a lambda because a constructor has no address to store.
  NavMeshFactory::create = [](const std::vector<std::uint8_t>& bytes) { return std::make_shared<NavMesh>(bytes); };
  ShaderRegistryHooks::key = [] { return ShaderManager::key; };
  ShaderRegistryHooks::hasInited = [] { return ShaderManager::hasInited(); };
  ShaderRegistryHooks::addAll = [](const std::vector<engine::Ref<engine::Shader>>& list) {
    ShaderManager::AddAll(list);
  };
  ShaderRegistryHooks::initGlobalSamplers = [] { ShaderManager::InitGlobalSamplers(); };
  ShaderRegistryHooks::clear = [] { ShaderManager::Clear(); };
  rig::CameraBrain::pushState = &CameraBrainExtension::PushState;
  CoreHooks::SetStartSceneComposer(CameraRig::kComposerName, [] { CameraRig::Build(); });
  CoreHooks::clearShadowAndPostProcess = [] {
    ShadowManager::instance()->Clear();
    PostProcessManager::instance()->Clear();
  };
  CoreHooks::clearVistrail = [] { CameraUtil::ClearVistrail(); };
  PublicUtilHooks::sceneCamera = [] {
    // The rig is looked up on each call and may be absent, in which case the answer is a null
    // camera.
    const auto rig = CameraManager::instance();
    return rig ? rig->sceneCamera() : nullptr;
  };
  PublicUtilHooks::sceneCameraUI = [] {
    const auto rig = CameraManager::instance();
    return rig ? rig->sceneCameraUI() : nullptr;
  };
  // An empty optional tells the caller that no scaled frame buffer is in use, either for want of
  // settings or because it is switched off; a ratio of 1 would not say that.
  PublicUtilHooks::frameBufferRatio = []() -> std::optional<float> {
    const auto& settings = PostProcessManager::existing();
    if (!settings || !settings->isFBOEnabled()) return std::nullopt;
    return settings->customRTRatio;
  };
}

}  // namespace QelGame
