// The asset loader: one named asset of a bundle, shared by key ("{bundle}|{asset}"). It takes
// the shared loader of the bundle, waits for it and asks it for the asset; the asset belongs to
// the bundle loader, which destroys it when it is disposed. Never admitted or counted by the
// load scheduler (its bundle loader is).
//
// Requests: args [0] asset type (default: scene object), [1] load-all flag.
// Main thread only. Hotfix class.
#pragma once

#include <memory>

#include "resources/AssetBundleLoader.h"

namespace QelGame {

class AssetLoader : public BaseLoader {
 public:
  QEL_TYPE(AssetLoader, "QelGame.AssetLoader", BaseLoader)

  AssetLoader();

  std::shared_ptr<AssetBundleLoader> m_bundleLoader;

  engine::Ref<engine::Object> asset() const;
  void set_asset(const engine::Ref<engine::Object>& a);
  std::string LOG_TAG() const override;
  float progress() const override;
  bool hasDownloaded() const override;
  void set_hasDownloaded(bool v) override;

  void Execute() override;
  void DoDispose() override;
  engine::Routine Start();

  static inline HotfixSlot<void(AssetLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::string(const AssetLoader*)> Hotfix0_get_LOG_TAG;
  static inline HotfixSlot<engine::Ref<engine::Object>(const AssetLoader*)> Hotfix0_get_asset;
  static inline HotfixSlot<void(AssetLoader*, const engine::Ref<engine::Object>&)> Hotfix0_set_asset;
  static inline HotfixSlot<float(const AssetLoader*)> Hotfix0_get_progress;
  static inline HotfixSlot<bool(const AssetLoader*)> Hotfix0_get_hasDownloaded;
  static inline HotfixSlot<void(AssetLoader*, bool)> Hotfix0_set_hasDownloaded;
  static inline HotfixSlot<void(AssetLoader*)> Hotfix0_Execute;
  static inline HotfixSlot<engine::Routine(AssetLoader*)> Hotfix0_Start;
  static inline HotfixSlot<void(AssetLoader*)> Hotfix0_DoDispose;

 private:
  void RunCtorHotfix();
  static engine::Routine LoadTask(std::shared_ptr<AssetLoader> self);
};

using AssetLoaderPtr = std::shared_ptr<AssetLoader>;

}  // namespace QelGame
