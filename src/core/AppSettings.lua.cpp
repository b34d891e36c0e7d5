// Lua exports of AppConfig (Init, GetQuirnAppId, PROJECT_ID), ApplicationUtil (all but the quit
// step) and LuaDataCache, with their hotfix slots; Localization and LaunchHandler are not
// exported and offer only their slots.
#include "core/AppConfig.h"
#include "core/ApplicationUtil.h"
#include "core/CoreExports.h"
#include "core/LaunchHandler.h"
#include "core/Localization.h"
#include "core/LuaDataCache.h"
#include "luabind/Registry.h"

namespace QelGame {

// Each Class call opens the entry for one Lua type name and the chained calls add members to it. A
// method is registered under its plain name, its slot under "__Hotfix0_" plus that name, and the
// slot goes in by address: a script that fills it changes what C++ callers get too. The names are
// plain strings, so renaming a C++ member does not rename what scripts look up.
void RegisterAppSettingsExports(luabind::Registry& r) {
  // PROJECT_ID is handed over as a value, 6, at registration. The quirnConfig map is not
  // registered here, so this entry gives scripts the finished lookup and not the table behind it.
  r.Class<AppConfig>("QelGame.AppConfig")
      .Constant("PROJECT_ID", AppConfig::PROJECT_ID)
      .StaticMethod("Init", &AppConfig::Init)
      .StaticMethod("GetQuirnAppId", &AppConfig::GetQuirnAppId)
      .Hotfix("__Hotfix0_Init", &AppConfig::Hotfix0_Init)
      .Hotfix("__Hotfix0_GetQuirnAppId", &AppConfig::Hotfix0_GetQuirnAppId);

  using A = ApplicationUtil;
  // The sixteen methods each have a slot, and a seventeenth slot belongs to OnApplicationQuit: a
  // script can replace the quit step but gets no method here to run it. Slots also act through
  // other methods: GetMapRoot starts from GetGameManagerGO, so filling __Hotfix0_GetGameManagerGO
  // changes the object whose "MapRoot" child is searched for as well.
  r.Class<A>("QelGame.ApplicationUtil")
      .StaticMethod("HotfixPlaceholder", &A::HotfixPlaceholder)
      .StaticMethod("SetRemoveLuaOnRequire", &A::SetRemoveLuaOnRequire)
      .StaticMethod("GC", &A::GC)
      .StaticMethod("GetMonoMemory", &A::GetMonoMemory)
      .StaticMethod("GetPlatform", &A::GetPlatform)
      .StaticMethod("GetIdentifier", &A::GetIdentifier)
      .StaticMethod("GetVersion", &A::GetVersion)
      .StaticMethod("GetEngineVersion", &A::GetEngineVersion)
      .StaticMethod("GetEngineMinVersion", &A::GetEngineMinVersion)
      .StaticMethod("GetGameManagerGO", &A::GetGameManagerGO)
      .StaticMethod("GetMapRoot", &A::GetMapRoot)
      .StaticMethod("SetMaxAbLoaderEachFrame", &A::SetMaxAbLoaderEachFrame)
      .StaticMethod("SetLoaderBlockHighTaskQueue", &A::SetLoaderBlockHighTaskQueue)
      .StaticMethod("SetLoadingPriority", &A::SetLoadingPriority)
      .StaticMethod("GetFileNameWithoutExtension", &A::GetFileNameWithoutExtension)
      .StaticMethod("GetAllFilesName", &A::GetAllFilesName, luabind::FileNames<0>{})
      .Hotfix("__Hotfix0_HotfixPlaceholder", &A::Hotfix0_HotfixPlaceholder)
      .Hotfix("__Hotfix0_SetRemoveLuaOnRequire", &A::Hotfix0_SetRemoveLuaOnRequire)
      .Hotfix("__Hotfix0_GC", &A::Hotfix0_GC)
      .Hotfix("__Hotfix0_GetMonoMemory", &A::Hotfix0_GetMonoMemory)
      .Hotfix("__Hotfix0_GetPlatform", &A::Hotfix0_GetPlatform)
      .Hotfix("__Hotfix0_GetIdentifier", &A::Hotfix0_GetIdentifier)
      .Hotfix("__Hotfix0_GetVersion", &A::Hotfix0_GetVersion)
      .Hotfix("__Hotfix0_GetEngineVersion", &A::Hotfix0_GetEngineVersion)
      .Hotfix("__Hotfix0_GetEngineMinVersion", &A::Hotfix0_GetEngineMinVersion)
      .Hotfix("__Hotfix0_GetGameManagerGO", &A::Hotfix0_GetGameManagerGO)
      .Hotfix("__Hotfix0_GetMapRoot", &A::Hotfix0_GetMapRoot)
      .Hotfix("__Hotfix0_SetMaxAbLoaderEachFrame", &A::Hotfix0_SetMaxAbLoaderEachFrame)
      .Hotfix("__Hotfix0_SetLoaderBlockHighTaskQueue", &A::Hotfix0_SetLoaderBlockHighTaskQueue)
      .Hotfix("__Hotfix0_SetLoadingPriority", &A::Hotfix0_SetLoadingPriority)
      .Hotfix("__Hotfix0_GetFileNameWithoutExtension", &A::Hotfix0_GetFileNameWithoutExtension)
      .Hotfix("__Hotfix0_GetAllFilesName", &A::Hotfix0_GetAllFilesName)
      .Hotfix("__Hotfix0_OnApplicationQuit", &A::Hotfix0_OnApplicationQuit);

  using D = LuaDataCache;
  // All four cache operations are paired, method and slot, so a new operation needs two lines here
  // if scripts are to both call and replace it.
  r.Class<D>("QelGame.LuaDataCache")
      .StaticMethod("GetValueByKey", &D::GetValueByKey)
      .StaticMethod("SetValueByKey", &D::SetValueByKey)
      .StaticMethod("RemoveValueByKey", &D::RemoveValueByKey)
      .StaticMethod("Clear", &D::Clear)
      .Hotfix("__Hotfix0_GetValueByKey", &D::Hotfix0_GetValueByKey)
      .Hotfix("__Hotfix0_SetValueByKey", &D::Hotfix0_SetValueByKey)
      .Hotfix("__Hotfix0_RemoveValueByKey", &D::Hotfix0_RemoveValueByKey)
      .Hotfix("__Hotfix0_Clear", &D::Hotfix0_Clear);

  // A slot is added through a class entry, so the type is registered even though it has no methods
  // for scripts to call.
  r.Class<Localization>("QelGame.Localization")
      .Hotfix("__Hotfix0_Initialize", &Localization::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_GetString", &Localization::Hotfix0_GetString)
      .Hotfix("__Hotfix0_Clear", &Localization::Hotfix0_Clear);

  using L = LaunchHandler;
  // Slots only, as for Localization. A further launch step becomes replaceable from Lua only once
  // its slot is both declared in LaunchHandler and listed here.
  r.Class<L>("QelGame.LaunchHandler")
      .Hotfix("__Hotfix0_OnLaunchError", &L::Hotfix0_OnLaunchError)
      .Hotfix("__Hotfix0_OnLaunchFail", &L::Hotfix0_OnLaunchFail)
      .Hotfix("__Hotfix0_OnRestartError", &L::Hotfix0_OnRestartError)
      .Hotfix("__Hotfix0_OnLoadLaunchResFailed", &L::Hotfix0_OnLoadLaunchResFailed)
      .Hotfix("__Hotfix0_RelaunchGame", &L::Hotfix0_RelaunchGame)
      .Hotfix("__Hotfix0_QuitGame", &L::Hotfix0_QuitGame);
}

}  // namespace QelGame
