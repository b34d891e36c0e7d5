// What the resource system needs of rendering and models, built to the least their callers
// rely on: the shader registry (ShaderManager), navigation-mesh handles made from bytes
// (NavMesh) and the GPU-skinning text-asset hooks (GPUSkinning, GPUSkinningUtil). Rendering and
// models complete these classes with their own issues. Main thread.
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

// A navigation mesh made from a navmesh file's bytes: the native library's handle, 0 when it
// could not build one. The native library fills `createNative` (none here: every handle is 0).
class NavMesh : public engine::ObjectBase {
 public:
  QEL_TYPE(NavMesh, "QelGame.NavMesh", engine::ObjectBase)
  static inline std::function<std::uint64_t(const std::uint8_t*, std::int32_t)> createNative;
  static inline std::function<void(std::uint64_t)> freeNative;
  explicit NavMesh(const std::vector<std::uint8_t>& bytes);
  ~NavMesh() override;
  std::uint64_t handle() const { return handle_; }
  std::size_t byteCount() const { return bytes_; }

 private:
  std::uint64_t handle_ = 0;
  std::size_t bytes_ = 0;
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
