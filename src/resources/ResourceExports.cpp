/*
 * Passes one registry through the registration functions of the resource exports in a fixed order,
 * so a new export function takes effect through this entry only once it is called here.
 */
#include "resources/ResourceExports.h"

namespace QelGame {

void RegisterResourceExports(luabind::Registry& r) {
  RegisterResourceFileBookExports(r);
  RegisterBaseLoaderExports(r);
  RegisterBinaryAssetLoaderExports(r);
  RegisterLoaderCacheExports(r);
  RegisterLoaderPriorityExports(r);
  RegisterNativeCacheExports(r);
  RegisterAssetCollectorExports(r);
  RegisterAssetBundleLoaderExports(r);
  RegisterAssetLoaderExports(r);
  RegisterResourceLoaderExports(r);
  RegisterUITextureManagerExports(r);
  RegisterResourceManagerExports(r);
  RegisterPublicUtilExports(r);
  RegisterGPUSkinningUtilExports(r);
}

}  // namespace QelGame
