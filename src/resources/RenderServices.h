// What the resource system needs of rendering and models, built to the least their callers
// rely on: the shader registry's slots (ShaderRegistryHooks), the factory of navigation meshes
// made from bytes (NavMeshFactory) and the GPU-skinning text-asset hooks (GPUSkinningHooks,
// GPUSkinningUtil). Rendering and models complete these with their own issues. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Shader.h"
#include "foundation/Hotfix.h"
#include "resources/BaseLoader.h"

namespace QelGame {

// The shader registry as the resource system calls it. The registry (ShaderManager) belongs to
// the rendering layer, which fills these slots at start-up; an empty slot answers as a registry
// that is not there: the key is the build setting QEL_SHADER_BUNDLE_KEY, nothing is inited, the
// calls do nothing.
struct ShaderRegistryHooks {
  static inline std::function<std::string()> key;
  static inline std::function<bool()> hasInited;
  static inline std::function<void(const std::vector<engine::Ref<engine::Shader>>&)> addAll;
  static inline std::function<void()> initGlobalSamplers;
  static inline std::function<void()> clear;

  // ShaderManager.key: the shader bundle's key, passed to its loader (never logged).
  static std::string Key() { return key ? key() : std::string(QEL_SHADER_BUNDLE_KEY); }
  static bool HasInited() { return hasInited && hasInited(); }
  static void AddAll(const std::vector<engine::Ref<engine::Shader>>& shaders) {
    if (addAll) addAll(shaders);
  }
  static void InitGlobalSamplers() {
    if (initGlobalSamplers) initGlobalSamplers();
  }
  static void Clear() {
    if (clear) clear();
  }
  static void ResetForTests() {
    key = nullptr;
    hasInited = nullptr;
    addAll = nullptr;
    initGlobalSamplers = nullptr;
    clear = nullptr;
  }
};

class NavMesh;  // the rendering layer's navigation mesh (render/NavMesh.h)

// Makes the NavMesh of a navmesh file's bytes for LoadNavMeshAsync. The rendering layer fills it
// (InstallRenderHooks); while it is empty the callbacks get no mesh.
struct NavMeshFactory {
  static inline std::function<std::shared_ptr<NavMesh>(const std::vector<std::uint8_t>& bytes)> create;
};

// The hooks through which GPU-skinned models (models/GPUSkinning, whose LoadTextAsset and
// UnloadTextAsset name these) load and give back their second animation textures. Empty until
// the resource loader's Initialize sets them to GPUSkinningUtil's two functions; a model asks
// again on its next frame while they are empty.
struct GPUSkinningHooks {
  // Receives the loaded asset, or null on failure.
  using DLoadTextAssetCallback = engine::Delegate<void(engine::Ref<engine::Object>)>;
  // (bundle path, asset name, callback) -> the loader handle.
  using DLoadTextAsset = std::function<BaseLoaderPtr(const std::string& bundlePath, const std::string& assetName,
                                                     const DLoadTextAssetCallback& callback)>;
  using DUnloadTextAsset = std::function<void(const BaseLoaderPtr& loader)>;
  static inline DLoadTextAsset LoadTextAsset;
  static inline DUnloadTextAsset UnloadTextAsset;
};

// The bodies of the GPU-skinning hooks. Hotfix class.
class GPUSkinningUtil {
 public:
  static inline std::string folder = "d3/";
  static inline std::int32_t priority = 0;
  // ResourceLoader.LoadAssetAsync(folder + bundlePath, assetName, completion, priority, text
  // asset); the completion hands the loaded object (null on failure) to callback. Null (warning,
  // no callback) without a resource loader, and for a bundle path that is not a plain relative
  // path (empty, absolute, "." or ".." segments, "\", ":").
  static BaseLoaderPtr LoadTextAsset(const std::string& bundlePath, const std::string& assetName,
                                     const GPUSkinningHooks::DLoadTextAssetCallback& callback);
  // ResourceLoader.DestroyLoader of an asset loader (one release); nothing for another handle.
  static void UnloadTextAsset(const BaseLoaderPtr& loader);

  static inline HotfixSlot<BaseLoaderPtr(const std::string&, const std::string&,
                                         const GPUSkinningHooks::DLoadTextAssetCallback&)>
      Hotfix0_LoadTextAsset;
  static inline HotfixSlot<void(const BaseLoaderPtr&)> Hotfix0_UnloadTextAsset;
};

}  // namespace QelGame
