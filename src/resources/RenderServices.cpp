/*
 * Loads and releases text assets for GPU skinning through the shared ResourceLoader. A load checks
 * the bundle path before putting folder in front of it and returns a loader handle, which the
 * caller later hands to the unload. Without a ResourceLoader instance, a load returns null and an
 * unload does nothing.
 */
#include "resources/RenderServices.h"

#include "engine/Resources.h"
#include "foundation/Logger.h"
#include "resources/ResourceLists.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceLoader.h"

namespace QelGame {

BaseLoaderPtr GPUSkinningUtil::LoadTextAsset(const std::string& bundlePath, const std::string& assetName,
                                             const GPUSkinningHooks::DLoadTextAssetCallback& callback) {
  QEL_HOTFIX(Hotfix0_LoadTextAsset, bundlePath, assetName, callback);
  // The path comes from model templates and scripts: it names a bundle below the folder, never
  // one outside it.
  if (!reslists::IsSafeRelativePath(bundlePath)) {
    Logger::LogWarningFormat("GPUSkinningUtil.LoadTextAsset: the bundle path \"{0}\" is refused.", bundlePath);
    return nullptr;
  }
  auto front = ResourceLoader::instance();
  if (!front) return nullptr;
  return front->LoadAssetAsync(folder + bundlePath, assetName, callback, priority,
                               LoaderArgs{&engine::TextAsset::StaticType()});
}

void GPUSkinningUtil::UnloadTextAsset(const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_UnloadTextAsset, loader);
  auto front = ResourceLoader::instance();
  // The cast also fails for a null handle, so null is ignored just like a loader of another kind.
  if (front && std::dynamic_pointer_cast<AssetLoader>(loader)) front->DestroyLoader(loader);
}

}  // namespace QelGame
