// Lua exports of the loader cache: only an empty instance can be made; no operation is
// reachable. Every hotfix slot (those taking a loader class name it by its full name).
#include "luabind/Registry.h"
#include "resources/LoaderCache.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {

void RegisterLoaderCacheExports(luabind::Registry& r) {
  using C = LoaderCache;
  r.Class<C>("QelGame.LoaderCache")
      .Ctor<>()
      .Hotfix("_c__Hotfix0_ctor", &C::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_GcTimeInterval", &C::Hotfix0_get_GcTimeInterval)
      .Hotfix("__Hotfix0_GetCurrentTime", &C::Hotfix0_GetCurrentTime)
      .Hotfix("__Hotfix0_AddUnusedLoader", &C::Hotfix0_AddUnusedLoader)
      .Hotfix("__Hotfix0_RemoveLoader", &C::Hotfix0_RemoveLoader)
      .Hotfix("__Hotfix0_AutoNew", &C::Hotfix0_AutoNew)
      .Hotfix("__Hotfix0_Tick", &C::Hotfix0_Tick)
      .Hotfix("__Hotfix0_CheckGcCollect", &C::Hotfix0_CheckGcCollect)
      .Hotfix("__Hotfix0_ForceGcCollect", &C::Hotfix0_ForceGcCollect)
      .Hotfix("__Hotfix0_DoGarbageCollect", &C::Hotfix0_DoGarbageCollect)
      .Hotfix("__Hotfix0_ClearCaches", &C::Hotfix0_ClearCaches)
      .Hotfix("__Hotfix0___GetLoader", &C::Hotfix0___GetLoader)
      .Hotfix("__Hotfix0_GetCount", &C::Hotfix0_GetCount)
      .Hotfix("__Hotfix0_GetRefCount", &C::Hotfix0_GetRefCount)
      .Hotfix("__Hotfix0_GetTypeDict", &C::Hotfix0_GetTypeDict);
}

}  // namespace QelGame
