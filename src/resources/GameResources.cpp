/*
 * Looks up already loaded objects in an installed map by lower-cased path. The typed helpers go
 * through the Load template, which casts what the untyped lookup finds.
 */
#include "resources/GameResources.h"

#include "engine/AudioClip.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Texture.h"

namespace QelGame {
namespace {

// Changes A to Z only and leaves other bytes alone, so the result doesn't depend on the locale.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Gives null before a map is installed, for an unknown path and for an entry whose object is gone.
engine::Ref<engine::Object> GameResources::Load(const std::string& assetPath, const engine::TypeInfo*) {
  if (!s_dict) return nullptr;
  auto it = s_dict->find(Lower(assetPath));
  if (it == s_dict->end() || !it->second) return nullptr;
  return it->second;
}

engine::Ref<engine::Object> GameResources::LoadPrefab(const std::string& p) { return Load<engine::GameObject>(p); }
engine::Ref<engine::Object> GameResources::LoadTexture(const std::string& p) { return Load<engine::Texture>(p); }
engine::Ref<engine::Object> GameResources::LoadMaterial(const std::string& p) { return Load<engine::Material>(p); }
engine::Ref<engine::Object> GameResources::LoadAudio(const std::string& p) { return Load<engine::AudioClip>(p); }
engine::Ref<engine::Object> GameResources::LoadAudioMixer(const std::string& p) { return Load<engine::AudioMixer>(p); }

}  // namespace QelGame
