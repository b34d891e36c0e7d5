// The bundle loader: one engine bundle, shared by everybody who asks for its path. It resolves
// the file through the resource book (or the caller's path provider), loads the bundles the
// dependency manifest names for it through shared loaders of its own kind and waits for them,
// downloads a file that is only on a content host, waits for the load scheduler, and reads the
// bundle: asynchronously for atlas and background bundles, decrypted in memory for a protected
// one. Asset loaders then take assets out of it (LoadAsset).
//
// Requests: args [0] key text (protected bundle), [1] PathProvider, [2] save path of a download.
// The dependency manifest is read once (PreloadDependenciesFromLoader) and kept until
// ClearDependences; a dependency that would close a cycle is dropped when it is read.
//
// Main thread only. Hotfix class.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Bundle.h"
#include "net/BaseNetworkTask.h"
#include "resources/BaseLoader.h"

namespace QelGame {

class BinaryAssetLoader;

class AssetBundleLoader : public BaseLoader {
 public:
  QEL_TYPE(AssetBundleLoader, "QelGame.AssetBundleLoader", BaseLoader)

  AssetBundleLoader();

  // ---- fields
  // Some dependency loader ended with an error text.
  bool hasDependenceFail = false;
  BaseDownloadTaskPtr m_downloadTask;
  // In manifest order; empty when the bundle has none (or after disposal).
  std::vector<std::shared_ptr<AssetBundleLoader>> m_depLoaders;
  // Assets taken from the bundle, by requested name and by object name.
  std::unordered_map<std::string, engine::Ref<engine::Object>> m_loadedAssets;
  bool m_isLoadedFromMemory = false;

  // The manifest key (a build setting shared with qelpack; see BundleDependencyManifest).
  static const std::string& DepKey();
  static inline bool s_hasPreloadAssetBundleManifest = false;
  static inline std::unordered_map<std::string, std::vector<std::string>> s_dependences;
  static inline const std::vector<std::string> s_dpsEmpty{};
  static inline bool s_loadAtlasAsync = true;

  // ---- properties
  // The result object when it is a bundle, else null.
  engine::Ref<engine::AssetBundle> assetBundle() const;
  void set_assetBundle(const engine::Ref<engine::AssetBundle>& bundle);
  std::string LOG_TAG() const override;
  // The download's progress while one is held, else 1 when completed, else 0.
  float progress() const override;

  // ---- overrides, in slot order (LOG_TAG, progress above)
  void Execute() override;
  void OnFinish(engine::Ref<engine::Object> result) override;
  void DoDispose() override;

  // ---- operations
  engine::Routine Start();
  // An asset of the loaded bundle (see the .cpp); null without a bundle or asset.
  engine::Ref<engine::Object> LoadAsset(const std::string& assetName, const engine::TypeInfo* type, bool loadAll);

  static void PreloadDependenciesFromLoader(const std::shared_ptr<BinaryAssetLoader>& loader);
  static void ClearDependences();
  // A copy of the manifest's entry, or of s_dpsEmpty (a script's replacement answers its own list).
  static std::vector<std::string> GetAllDependencies(const std::string& bundlePath);
  static bool EnableAsyncLoading(const std::string& bundlePath);

  static inline HotfixSlot<void(AssetBundleLoader*)> c_Hotfix0_ctor;
  static inline HotfixSlot<engine::Ref<engine::AssetBundle>(const AssetBundleLoader*)> Hotfix0_get_assetBundle;
  static inline HotfixSlot<void(AssetBundleLoader*, const engine::Ref<engine::AssetBundle>&)> Hotfix0_set_assetBundle;
  static inline HotfixSlot<std::string(const AssetBundleLoader*)> Hotfix0_get_LOG_TAG;
  static inline HotfixSlot<std::vector<std::string>(const std::string&)> Hotfix0_GetAllDependencies;
  static inline HotfixSlot<float(const AssetBundleLoader*)> Hotfix0_get_progress;
  static inline HotfixSlot<void(AssetBundleLoader*)> Hotfix0_Execute;
  static inline HotfixSlot<engine::Routine(AssetBundleLoader*)> Hotfix0_Start;
  static inline HotfixSlot<engine::Ref<engine::Object>(AssetBundleLoader*, const std::string&, const engine::TypeInfo*, bool)>
      Hotfix0_LoadAsset;
  static inline HotfixSlot<void(AssetBundleLoader*, engine::Ref<engine::Object>)> Hotfix0_OnFinish;
  static inline HotfixSlot<void(AssetBundleLoader*)> Hotfix0_DoDispose;
  static inline HotfixSlot<void(const std::shared_ptr<BinaryAssetLoader>&)> Hotfix0_PreloadDependenciesFromLoader;
  static inline HotfixSlot<void()> Hotfix0_ClearDependences;
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_EnableAsyncLoading;

 private:
  void RunCtorHotfix();
  static engine::Routine LoadTask(std::shared_ptr<AssetBundleLoader> self);
  void OnDownloadReport(const HttpResultPtr& dict);
  std::optional<std::string> m_downloadedPath;
};

using AssetBundleLoaderPtr = std::shared_ptr<AssetBundleLoader>;

}  // namespace QelGame
