// What Lua reaches of the platform services: one registration function per exported class
// (each in its <Class>.lua.cpp beside the class) and the entry that runs them all.
//
// Not exported: SdkAndroid, SdkPC, SdkListener, XAudioPlayer, WavUtil, the keyboards,
// WebGLPlugins, ESdkType, EMinigameType and the interfaces (ISdkApi, INativeApi, ISdkCallback,
// ICloud); nor the manager life cycle (Initialize, Tick, Clear, Destroy) of any IManager.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every platform export. Expects the engine exports first (component bases).
void RegisterPlatformExports(luabind::Registry& r);

// SDKManager.lua.cpp: SDKManager and AgentConfigCodes.
void RegisterSDKManagerLua(luabind::Registry& r);
void RegisterAgentConfigCodesLua(luabind::Registry& r);

// Defined beside their classes (SoundManager, DeviceUtil, WindowStateManager, CloudParams,
// QelBrowser). AndroidPlugin is not exported.
void RegisterSoundManagerLua(luabind::Registry& r);
void RegisterDeviceUtilLua(luabind::Registry& r);
void RegisterWindowStateManagerLua(luabind::Registry& r);
void RegisterCloudParamsLua(luabind::Registry& r);
void RegisterQelBrowserLua(luabind::Registry& r);

}  // namespace QelGame
