// Lua exports of the animation-texture cache and the updater. Scripts read the cache's two maps
// as snapshots (tables keyed by the raw asset), so they cannot break the rule that an entry is in
// both maps or in neither.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningTextureCache.h"
#include "models/GPUSkinningUpdater.h"
#include "models/ModelsExports.h"

namespace QelGame {
namespace {

// A copy of one of the cache's maps, pushed as a table keyed by the raw asset.
template <class V>
struct CacheSnapshot {
  std::vector<std::pair<engine::Ref<engine::TextAsset>, V>> entries;
};

CacheSnapshot<engine::Ref<engine::Texture2D>> Textures() {
  CacheSnapshot<engine::Ref<engine::Texture2D>> s;
  for (const auto& pair : GPUSkinningTextureCache::dict4Textures())
    s.entries.emplace_back(engine::Ref<engine::TextAsset>(std::dynamic_pointer_cast<engine::TextAsset>(pair.key)),
                           engine::Ref<engine::Texture2D>(std::dynamic_pointer_cast<engine::Texture2D>(pair.value)));
  return s;
}

CacheSnapshot<std::int32_t> Counts() {
  CacheSnapshot<std::int32_t> s;
  for (const auto& pair : GPUSkinningTextureCache::dict4ReferenceCount())
    s.entries.emplace_back(engine::Ref<engine::TextAsset>(std::dynamic_pointer_cast<engine::TextAsset>(pair.key)),
                           pair.value);
  return s;
}

}  // namespace
}  // namespace QelGame

namespace luabind {
template <class V>
struct Converter<QelGame::CacheSnapshot<V>> {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = true;
  static void Push(lua_State* L, const QelGame::CacheSnapshot<V>& s) {
    lua_createtable(L, 0, static_cast<int>(s.entries.size()));
    for (const auto& [key, value] : s.entries) {
      Converter<engine::Ref<engine::TextAsset>>::Push(L, key);
      if (lua_isnil(L, -1)) {  // a destroyed raw asset cannot be a key
        lua_pop(L, 1);
        continue;
      }
      Converter<V>::Push(L, value);
      lua_rawset(L, -3);
    }
  }
  static bool Get(lua_State*, int, QelGame::CacheSnapshot<V>&) { return false; }
};
}  // namespace luabind

namespace QelGame {

void RegisterGPUSkinningTextureCacheExports(luabind::Registry& r) {
  using T = GPUSkinningTextureCache;
  r.Class<T>("QelGame.GPUSkinningTextureCache")
      .StaticProperty("dict4Textures", [] { return Textures(); })
      .StaticProperty("dict4ReferenceCount", [] { return Counts(); })
      .StaticMethod("CreateAnimateTexture", &T::CreateAnimateTexture)
      .StaticMethod("AddReference", &T::AddReference)
      .StaticMethod("RemoveReference", &T::RemoveReference);

  using U = GPUSkinningUpdater;
  r.Class<U>("QelGame.GPUSkinningUpdater")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", [] { return U::instance(); })
      .StaticMethod("Add", &U::Add)
      .StaticMethod("Remove", &U::Remove);
  luabind::ExportComponentType<U>(r, "QelGame.GPUSkinningUpdater");
}

}  // namespace QelGame
