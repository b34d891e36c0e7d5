// Lua exports of the native configuration cache: instance, AddConfigDataFromLoader,
// HasAddedConfig, HasConfigData; every hotfix slot. The manager life cycle is not reachable.
#include "luabind/Registry.h"
#include "resources/NativeCache.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {

// Scripts receive the result of AddConfigDataFromLoader as a bare number, since the ERROR_
// constants are not exported: 0 for success, -1 when already held, -100 when refused, -101 without
// data.
void RegisterNativeCacheExports(luabind::Registry& r) {
  using N = NativeCache;
  // The instance property goes through a function instead of a stored pointer, so registering does
  // not create the cache, and a read runs NativeCache::instance() with its own hotfix slot and its
  // creation on first use.
  r.Class<N>("QelGame.NativeCache")
      .StaticProperty("instance", [] { return N::instance(); })
      .Method("AddConfigDataFromLoader", &N::AddConfigDataFromLoader)
      .Method("HasAddedConfig", &N::HasAddedConfig)
      .Method("HasConfigData", &N::HasConfigData)
      .Hotfix("_c__Hotfix0_ctor", &N::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &N::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Initialize", &N::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &N::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &N::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &N::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_ClearConfigCache", &N::Hotfix0_ClearConfigCache)
      .Hotfix("__Hotfix0_HasAddedConfig", &N::Hotfix0_HasAddedConfig)
      .Hotfix("__Hotfix0_HasConfigData", &N::Hotfix0_HasConfigData)
      .Hotfix("__Hotfix0_AddConfigDataFromLoader", &N::Hotfix0_AddConfigDataFromLoader);
}

}  // namespace QelGame
