#include "resources/RenderServices.h"

#include "engine/Resources.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceLoader.h"

namespace QelGame {

BaseLoaderPtr GPUSkinningUtil::LoadTextAsset(const std::string& bundlePath, const std::string& assetName,
                                             const GPUSkinning::DLoadTextAssetCallback& callback) {
  QEL_HOTFIX(Hotfix0_LoadTextAsset, bundlePath, assetName, callback);
  auto front = ResourceLoader::instance();
  if (!front) return nullptr;
  return front->LoadAssetAsync(folder + bundlePath, assetName, callback, priority,
                               LoaderArgs{&engine::TextAsset::StaticType()});
}

void GPUSkinningUtil::UnloadTextAsset(const BaseLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_UnloadTextAsset, loader);
  auto front = ResourceLoader::instance();
  if (front && std::dynamic_pointer_cast<AssetLoader>(loader)) front->DestroyLoader(loader);
}

}  // namespace QelGame
