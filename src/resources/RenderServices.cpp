#include "resources/RenderServices.h"

#include <climits>
#include <map>

#include "engine/Resources.h"
#include "resources/GameResources.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceLoader.h"

namespace QelGame {
namespace {

struct Registry {
  std::map<std::string, engine::Ref<engine::Shader>, std::less<>> shaders;
  std::vector<std::function<void()>> waiting;
};

Registry& Shaders() {
  static Registry r;  // main thread only
  return r;
}

}  // namespace

void ShaderManager::AddAll(const std::vector<engine::Ref<engine::Shader>>& shaders) {
  auto& r = Shaders();
  for (const auto& s : shaders)
    if (s) r.shaders.emplace(s->name(), s);  // the first of a name wins
  hasInited = true;
  auto waiting = std::move(r.waiting);
  r.waiting.clear();
  for (auto& cb : waiting)
    if (cb) cb();
}

void ShaderManager::Clear() {
  auto& r = Shaders();
  r.shaders.clear();
  r.waiting.clear();
  for (auto& g : globalTextures) g.loaded = false;
  hasInited = false;
}

void ShaderManager::InitGlobalSamplers() {
  for (auto& g : globalTextures) {
    if (g.loaded) continue;
    auto tex = GameResources::Load<engine::Texture>("Assets/GameResources/Textures/" + g.fileName);
    if (!tex) continue;
    engine::Shader::SetGlobalTexture(g.property, tex);
    g.loaded = true;
  }
}

engine::Ref<engine::Shader> ShaderManager::Find(const std::string& name) {
  auto& s = Shaders().shaders;
  auto it = s.find(name);
  return it == s.end() || !it->second ? nullptr : it->second;
}

std::size_t ShaderManager::Count() { return Shaders().shaders.size(); }

void ShaderManager::AddInitedCallback(std::function<void()> callback) {
  if (!callback) return;
  if (hasInited) {
    callback();
    return;
  }
  Shaders().waiting.push_back(std::move(callback));
}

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
