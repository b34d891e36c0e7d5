// Lua exports of NetworkConfig (the downloader switch, the MD5 switch and the default timeout,
// read and write; GetProcessorCount) and NetworkManager (instance), with every hotfix slot.
#include "net/NetConvert.lua.h"
#include "net/NetExports.h"
#include "net/NetworkConfig.h"
#include "net/NetworkManager.h"

namespace QelGame {

// Lua gets the downloader switch as a property, so a write goes through the setter and updates the
// scheduler. The other two settings are bound as plain fields: a write just changes the stored
// value, which later reads pick up. The task caps, the timeout rule and the emulator test cannot
// be called through this table, but their slots can be filled, which changes what C++ callers get.
void RegisterNetworkConfigExports(luabind::Registry& r) {
  using C = NetworkConfig;
  r.Class<C>("QelGame.NetworkConfig")
      .StaticProperty("useEnnixWebRequestToDownload", &C::useEnnixWebRequestToDownload,
                      &C::set_useEnnixWebRequestToDownload)
      .StaticField("checkMd5AfterDownload", &C::checkMd5AfterDownload)
      .StaticField("s_DEFAULT_TIMEOUT", &C::s_DEFAULT_TIMEOUT)
      .StaticMethod("GetProcessorCount", &C::GetProcessorCount)
      .Hotfix("__Hotfix0_get_useEnnixWebRequestToDownload", &C::Hotfix0_get_useEnnixWebRequestToDownload)
      .Hotfix("__Hotfix0_set_useEnnixWebRequestToDownload", &C::Hotfix0_set_useEnnixWebRequestToDownload)
      .Hotfix("__Hotfix0_GetProcessorCount", &C::Hotfix0_GetProcessorCount)
      .Hotfix("__Hotfix0_GetMaxDownloadTaskCount", &C::Hotfix0_GetMaxDownloadTaskCount)
      .Hotfix("__Hotfix0_GetMaxHttpTaskCount", &C::Hotfix0_GetMaxHttpTaskCount)
      .Hotfix("__Hotfix0_GetTimeoutSeconds", &C::Hotfix0_GetTimeoutSeconds)
      .Hotfix("__Hotfix0_IsRunningInEmulator", &C::Hotfix0_IsRunningInEmulator);

  using M = NetworkManager;
  // Reading instance from Lua makes the manager if there is none yet. Its life-cycle methods are
  // present as slots only.
  r.Class<M>("QelGame.NetworkManager")
      .StaticProperty("instance", &M::instance)
      .Hotfix("_c__Hotfix0_ctor", &M::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &M::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Initialize", &M::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &M::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &M::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &M::Hotfix0_Destroy);
}

}  // namespace QelGame
