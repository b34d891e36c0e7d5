// The download kinds' registrations: into the scheduler's kind factory (C++), and what Lua
// reaches of each kind (one function per kind, each in its <Class>.lua.cpp beside the class).
//
// Lua reaches: DownloadTaskEnnixWebRequest (both constructors, Init), DownloadTaskWebRequest
// (SetAssetInfo), DownloadTaskHttpClient and DownloadTask (constructor, Init), each with the
// base members of BaseDownloadTask and with its hotfix slots.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Installs the four kinds' creators in DownloadTaskFactory and the async kind's shared-client
// hooks. Call once at start-up, before the scheduler makes tasks (idempotent).
void RegisterDownloadTaskKinds();

// Registers the four kinds' exports. Expects RegisterNetExports first (the task bases).
void RegisterNetKindsExports(luabind::Registry& r);

void RegisterDownloadTaskEnnixWebRequestExports(luabind::Registry& r);
void RegisterDownloadTaskWebRequestExports(luabind::Registry& r);
void RegisterDownloadTaskHttpClientExports(luabind::Registry& r);
void RegisterDownloadTaskExports(luabind::Registry& r);

}  // namespace QelGame
