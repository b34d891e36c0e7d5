// What Lua reaches of the resource system: one registration function per exported class (each
// in its <Class>.lua.cpp beside the class) and the entry that runs them all.
//
// Not reachable: the manager life cycles (Initialize, Tick, Clear, Destroy), the book's launch
// reading and internal list and job steps, the loader cache's operations (Lua can only create an
// empty LoaderCache), the lockers' operations, and the raw-file loader's static reads. Their
// hotfix slots stay fillable through their class tables. PathProvider refuses Lua functions.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every export of src/resources. Expects the engine exports first (type objects).
void RegisterResourceExports(luabind::Registry& r);

// ResourceFileBook, its ResInfo and EExistLocation.
void RegisterResourceFileBookExports(luabind::Registry& r);
// BaseLoader with EState and ErrorType.
void RegisterBaseLoaderExports(luabind::Registry& r);
void RegisterBinaryAssetLoaderExports(luabind::Registry& r);
void RegisterLoaderCacheExports(luabind::Registry& r);
// LoaderPriority and the slots of the three lockers.
void RegisterLoaderPriorityExports(luabind::Registry& r);
void RegisterNativeCacheExports(luabind::Registry& r);
void RegisterAssetCollectorExports(luabind::Registry& r);
void RegisterAssetBundleLoaderExports(luabind::Registry& r);
// AssetLoader and InstanceAssetLoader.
void RegisterAssetLoaderExports(luabind::Registry& r);
// ResourceLoader, AutoDestroyLoader and GameResources.
void RegisterResourceLoaderExports(luabind::Registry& r);
// UITextureManager (the UI texture pool) and ResourceManager (the desktop UI-package source).
void RegisterUITextureManagerExports(luabind::Registry& r);
void RegisterResourceManagerExports(luabind::Registry& r);
void RegisterPublicUtilExports(luabind::Registry& r);
void RegisterGPUSkinningUtilExports(luabind::Registry& r);

}  // namespace QelGame
