// What the resource system needs of rendering and models, built to the least their callers
// rely on: the shader registry (ShaderManager), the factory of navigation meshes made from bytes
// (NavMeshFactory) and the GPU-skinning text-asset hooks (GPUSkinning, GPUSkinningUtil).
// Rendering and models complete these classes with their own issues. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Shader.h"
#include "engine/Texture.h"
#include "foundation/Hotfix.h"
#include "resources/BaseLoader.h"

namespace QelGame {

class ShaderManager {
 public:
  // The shader bundle's key: the build setting QEL_SHADER_BUNDLE_KEY.
  static inline std::string key = QEL_SHADER_BUNDLE_KEY;
  static inline bool hasInited = false;
  // A global texture the registry binds from the game resources: shader property and file name
  // under "Assets/GameResources/Textures/".
  struct GlobalTexture {
    std::string property;
    std::string fileName;
    bool loaded = false;
  };
  static inline std::vector<GlobalTexture> globalTextures;

  // Enters each shader under its name unless taken (the first wins); null entries are skipped.
  // Then the registry is filled and the waiting callbacks run once.
  static void AddAll(const std::vector<engine::Ref<engine::Shader>>& shaders);
  static void Clear();
  static void InitGlobalSamplers();
  static engine::Ref<engine::Shader> Find(const std::string& name);
  static std::size_t Count();
  // Runs when the registry is filled (at once when it already is).
  static void AddInitedCallback(std::function<void()> callback);
};

class NavMesh;  // the rendering layer's navigation mesh (render/NavMesh.h)

// Makes the NavMesh of a navmesh file's bytes for LoadNavMeshAsync. The rendering layer fills it
// (InstallRenderHooks); while it is empty the callbacks get no mesh.
struct NavMeshFactory {
  static inline std::function<std::shared_ptr<NavMesh>(const std::vector<std::uint8_t>& bytes)> create;
};

struct GPUSkinning {
  using DLoadTextAssetCallback = engine::Delegate<void(engine::Ref<engine::Object>)>;
  using DLoadTextAsset = std::function<BaseLoaderPtr(const std::string& bundlePath, const std::string& assetName,
                                                     const DLoadTextAssetCallback& callback)>;
  using DUnloadTextAsset = std::function<void(const BaseLoaderPtr& loader)>;
  // Empty until the front door's Initialize.
  static inline DLoadTextAsset LoadTextAsset;
  static inline DUnloadTextAsset UnloadTextAsset;
};

class GPUSkinningUtil {
 public:
  static inline std::string folder = "d3/";
  static inline std::int32_t priority = 0;
  static BaseLoaderPtr LoadTextAsset(const std::string& bundlePath, const std::string& assetName,
                                     const GPUSkinning::DLoadTextAssetCallback& callback);
  static void UnloadTextAsset(const BaseLoaderPtr& loader);

  static inline HotfixSlot<BaseLoaderPtr(const std::string&, const std::string&, const GPUSkinning::DLoadTextAssetCallback&)>
      Hotfix0_LoadTextAsset;
  static inline HotfixSlot<void(const BaseLoaderPtr&)> Hotfix0_UnloadTextAsset;
};

}  // namespace QelGame
