// Lua exports of the GPU-skinning hook bodies: the two settings, the two functions and their
// hotfix slots. The asset-type argument is fixed (text assets).
#include "luabind/Registry.h"
#include "resources/RenderServices.h"
#include "resources/ResourceConvert.lua.h"
#include "resources/ResourceExports.h"

namespace QelGame {

void RegisterGPUSkinningUtilExports(luabind::Registry& r) {
  using U = GPUSkinningUtil;
  r.Class<U>("QelGame.GPUSkinningUtil")
      .StaticField("priority", &U::priority)
      .StaticField("folder", &U::folder)
      .StaticMethod("LoadTextAsset", &U::LoadTextAsset)
      .StaticMethod("UnloadTextAsset", &U::UnloadTextAsset)
      .Hotfix("__Hotfix0_LoadTextAsset", &U::Hotfix0_LoadTextAsset)
      .Hotfix("__Hotfix0_UnloadTextAsset", &U::Hotfix0_UnloadTextAsset);
}

}  // namespace QelGame
