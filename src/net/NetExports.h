// What Lua reaches of the download layer: one registration function per exported class (each
// in its <Class>.lua.cpp beside the class) and the entry that runs them all.
//
// Not exported: ETaskPriority and HttpErrors (constants; scripts pass priorities as numbers),
// the two exception types, DownloadTaskFactory, the scheduler's operations and manager life
// cycle (their hotfix slots stay fillable), and the front door's internal operations (slots
// fillable).
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every export of src/net. Expects the engine exports first (component bases, type
// objects).
void RegisterNetExports(luabind::Registry& r);

void RegisterHttpResultExports(luabind::Registry& r);
// BaseNetworkTask and BaseDownloadTask.
void RegisterBaseNetworkTaskExports(luabind::Registry& r);
void RegisterDownloadTaskParametersExports(luabind::Registry& r);
// NetworkConfig and NetworkManager.
void RegisterNetworkConfigExports(luabind::Registry& r);
void RegisterDownloadManagerExports(luabind::Registry& r);
void RegisterDownloadHelperExports(luabind::Registry& r);

}  // namespace QelGame
