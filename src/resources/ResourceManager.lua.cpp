// Lua exports of the desktop UI-package source: instance, debugBranch, AddPackageInPc,
// PreloadOggInPc and preloadOggInPc; every hotfix slot. The manager life cycle is not reachable.
#include "luabind/Registry.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"
#include "resources/ResourceManager.h"

namespace QelGame {

void RegisterResourceManagerExports(luabind::Registry& r) {
  using M = ResourceManager;
  r.Class<M>("QelGame.ResourceManager")
      .StaticProperty("instance", [] { return M::instance(); })
      .Field("debugBranch", &M::debugBranch)
      .Method("AddPackageInPc", &M::AddPackageInPc)
      .Method("PreloadOggInPc", &M::PreloadOggInPc)
      .Method("preloadOggInPc", &M::preloadOggInPc)
      .Hotfix("_c__Hotfix0_ctor", &M::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &M::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Initialize", &M::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &M::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &M::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &M::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_GetUIFullPath", &M::Hotfix0_GetUIFullPath)
      .Hotfix("__Hotfix0_AddPackageInPc", &M::Hotfix0_AddPackageInPc)
      .Hotfix("__Hotfix0_PreloadOggInPc", &M::Hotfix0_PreloadOggInPc)
      .Hotfix("__Hotfix0_preloadOggInPc", &M::Hotfix0_preloadOggInPc);
}

}  // namespace QelGame
