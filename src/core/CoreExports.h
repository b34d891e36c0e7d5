// What Lua reaches of the application core: one registration function per exported class (each
// in its <Class>.lua.cpp beside the class) and the entry that runs them all.
//
// Not exported: the launch sequence, the run-state tick, Relaunch, Clear, Destroy and the four
// Managers_ operations of GameManager, the Lua host PluxoHelper, the launch string table and
// alerts (Localization, LaunchHandler: only their hotfix slots can be filled), and the loading
// screen's alert entries.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every export of src/core. Expects the engine exports first.
void RegisterCoreExports(luabind::Registry& r);

// GameManager, GameManager.EGameRunState and ELaunchStep.
void RegisterGameManagerExports(luabind::Registry& r);
// AppConfig, ApplicationUtil, LuaDataCache, and the slots of Localization and LaunchHandler.
void RegisterAppSettingsExports(luabind::Registry& r);
// GavixUtil, the UI toolkit helpers.
void RegisterGavixUtilExports(luabind::Registry& r);
// LoadingConfig, LoadingUtil, BaseView, LoadingView, LoadingSubView and LoadingAlertView.
void RegisterLoadingViewExports(luabind::Registry& r);
// EnnixProxy, the engine proxy of the scripts.
void RegisterEnnixProxyExports(luabind::Registry& r);

}  // namespace QelGame
