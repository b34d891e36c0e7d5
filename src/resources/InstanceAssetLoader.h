// The instance loader: one new scene instance of an asset, never shared. It takes the shared
// asset loader, waits for it, waits for the load scheduler's admission (not counted), then
// instantiates the asset under the parent (scene root when none) keeping its local placement,
// names it like the asset, and hides renderers that lost a material when a dependency of the
// bundle failed. It owns the instance: disposing the loader destroys it.
//
// Requests: args [0] asset type (handed to the asset loader), [1] parent transform; a value in
// [1] that is not a live transform is replaced by nothing in the arguments.
// Main thread only. Hotfix class.
#pragma once

#include <memory>

#include "resources/AssetLoader.h"

namespace QelGame {

// What scripts may flag on an instance loader; nothing in the framework reads it.
class IInstancable {
 public:
  virtual ~IInstancable() = default;
  virtual bool enableFlag() const = 0;
  virtual void set_enableFlag(bool v) = 0;
};

class InstanceAssetLoader : public BaseLoader, public IInstancable {
 public:
  QEL_TYPE(InstanceAssetLoader, "QelGame.InstanceAssetLoader", BaseLoader)

  InstanceAssetLoader();

  std::shared_ptr<AssetLoader> m_assetLoader;

  engine::Ref<engine::Object> instanceAsset() const;
  void set_instanceAsset(const engine::Ref<engine::Object>& a);
  std::string LOG_TAG() const override;
  // The asset loader's progress while one is held, else 0.
  float progress() const override;
  bool hasDownloaded() const override;
  void set_hasDownloaded(bool v) override;

  void Execute() override;
  void OnFinish(engine::Ref<engine::Object> result) override;
  void DoDispose() override;
  bool enableFlag() const override;
  void set_enableFlag(bool v) override;
  engine::Routine Start();

  static inline HotfixSlot<void(InstanceAssetLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::string(const InstanceAssetLoader*)> Hotfix0_get_LOG_TAG;
  static inline HotfixSlot<engine::Ref<engine::Object>(const InstanceAssetLoader*)> Hotfix0_get_instanceAsset;
  static inline HotfixSlot<void(InstanceAssetLoader*, const engine::Ref<engine::Object>&)> Hotfix0_set_instanceAsset;
  static inline HotfixSlot<float(const InstanceAssetLoader*)> Hotfix0_get_progress;
  static inline HotfixSlot<bool(const InstanceAssetLoader*)> Hotfix0_get_hasDownloaded;
  static inline HotfixSlot<void(InstanceAssetLoader*, bool)> Hotfix0_set_hasDownloaded;
  static inline HotfixSlot<void(InstanceAssetLoader*)> Hotfix0_Execute;
  static inline HotfixSlot<void(InstanceAssetLoader*, engine::Ref<engine::Object>)> Hotfix0_OnFinish;
  static inline HotfixSlot<void(InstanceAssetLoader*)> Hotfix0_DoDispose;
  static inline HotfixSlot<bool(const InstanceAssetLoader*)> Hotfix0_get_enableFlag;
  static inline HotfixSlot<void(InstanceAssetLoader*, bool)> Hotfix0_set_enableFlag;
  static inline HotfixSlot<engine::Routine(InstanceAssetLoader*)> Hotfix0_Start;

 private:
  void RunCtorHotfix();
  static engine::Routine LoadTask(std::shared_ptr<InstanceAssetLoader> self);
  bool m_enableFlag = false;
};

using InstanceAssetLoaderPtr = std::shared_ptr<InstanceAssetLoader>;

}  // namespace QelGame
