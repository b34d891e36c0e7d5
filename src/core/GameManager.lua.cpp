// Lua exports of the application object: the class constants, the properties, and the
// methods OnLaunchError, OnLowMemery, RestartGame, SetTrunkAndBranch, SetCustomerErrorFunc,
// SetIgnoreDelegateRef and the three callback registrations; every hotfix slot (the launch
// sequence is replaced through __Hotfix0_DoLaunchAsync). ELaunchStep with its constants and
// GameManager.EGameRunState.
#include "core/CoreExports.h"
#include "core/GameManager.h"
#include "luabind/Enumerator.h"
#include "luabind/Registry.h"

namespace QelGame {

// Publishes the launch step constants, the application object and its run states to the script
// registry, so that scripts can read launch progress, register frame callbacks and replace C++
// methods. Properties and methods go through small lambdas that forward to the public C++ members,
// so script calls take the same path as C++ calls. Hotfix entries instead hand over the address of
// a static slot, which belongs to the class and not to one object. The quoted names are what
// scripts look up, so renaming a C++ member leaves scripts working while changing a string breaks
// them.
void RegisterGameManagerExports(luabind::Registry& r) {
  // The steps are exported as class constants, not through Enum, because ELaunchStep holds plain
  // 32-bit integers and launchStep returns the same kind of number. A script can therefore compare
  // the two directly: while Lua is being launched, launchStep reads 3, which equals LaunchLua. The
  // values rise from None = 0 to Succeed = 4, so a new step needs a value that keeps this order as
  // well as its own line here. The constructor slot is spelled with one leading underscore and a
  // "c", unlike the method slots, which start with two underscores.
  r.Class<ELaunchStep>("QelGame.ELaunchStep")
      .Ctor<>()
      .Constant("None", ELaunchStep::None)
      .Constant("LoadResList", ELaunchStep::LoadResList)
      .Constant("InitManager", ELaunchStep::InitManager)
      .Constant("LaunchLua", ELaunchStep::LaunchLua)
      .Constant("Succeed", ELaunchStep::Succeed)
      .Hotfix("_c__Hotfix0_ctor", &ELaunchStep::c_Hotfix0_ctor);

  using G = GameManager;
  using S = G::EGameRunState;
  // No constructor is bound, so scripts reach the object through the static instance property. A
  // property with one lambda has a getter only; a second lambda adds the setter. The
  // defaultLanguage and defaultBranch getters take a non-const object because the first read
  // stores the platform's answer, and that read can raise. Methods such as Relaunch, Clear or
  // Awake have a slot but no Method entry: a script can replace them, not call them by name here.
  // The slot for _UpdateEvents has two underscores after the 0, since the script-side method name
  // begins with one itself.
  r.Class<G>("QelGame.GameManager")
      .Base<engine::MonoBehaviour>()
      .Constant("ENGINE_VERSION", G::ENGINE_VERSION)
      .Constant("ENGINE_MIN_VERSION", G::ENGINE_MIN_VERSION)
      .StaticProperty("instance", [] { return G::instance(); })
      .Property("trunk", [](const G& g) { return g.trunk(); }, [](G& g, const std::string& v) { g.set_trunk(v); })
      .Property("branch", [](const G& g) { return g.branch(); }, [](G& g, const std::string& v) { g.set_branch(v); })
      .Property("language", [](const G& g) { return g.language(); },
                [](G& g, const std::optional<std::string>& v) { g.set_language(v); })
      .Property("isLuaC", [](const G& g) { return g.isLuaC(); }, [](G& g, bool v) { g.set_isLuaC(v); })
      .Property("useGavixAB", [](const G& g) { return g.useGavixAB(); }, [](G& g, bool v) { g.set_useGavixAB(v); })
      .Property("hasReStart", [](const G& g) { return g.hasReStart(); }, [](G& g, bool v) { g.set_hasReStart(v); })
      .Property("isSilent", [](const G& g) { return g.isSilent(); }, [](G& g, bool v) { g.set_isSilent(v); })
      .Property("defaultLanguage", [](G& g) { return g.defaultLanguage(); })
      .Property("defaultBranch", [](G& g) { return g.defaultBranch(); })
      .Property("launchStep", [](const G& g) { return g.launchStep(); })
      .Property("launchFail", [](const G& g) { return g.launchFail(); })
      .Property("launchTimestamp", [](const G& g) { return g.launchTimestamp(); })
      .Property("runState", [](const G& g) { return static_cast<std::int32_t>(g.runState()); })
      .Property("enableLaunch", [](const G& g) { return g.enableLaunch(); })
      .Property("minigameType", [](const G& g) { return g.minigameType(); })
      // The failure argument, when a script passes one, is ignored (it is not used).
      .Method("OnLaunchError", [](G& g) { g.OnLaunchError(nullptr); })
      .Method("OnLowMemery", [](G& g, double level) { g.OnLowMemery(level); })
      .Method("RestartGame", [](G& g) { g.RestartGame(); })
      .Method("SetTrunkAndBranch", [](G& g, const std::string& t, const std::string& b) { g.SetTrunkAndBranch(t, b); })
      .Method("SetCustomerErrorFunc", [](G& g, const std::optional<std::string>& n) { g.SetCustomerErrorFunc(n); })
      .Method("SetIgnoreDelegateRef", [](G& g, bool v) { g.SetIgnoreDelegateRef(v); })
      .Method("RegisterLuaUpdateCallbacks", [](G& g, const G::UpdateCallback& u, const G::LateUpdateCallback& l) {
        // Both callbacks are registered in one call: the update callback receives two floats, the
        // late-update callback nothing. The manager keeps them in its own members and drops them
        // before the Lua environment is disposed of at a relaunch or restart, so the scripts of
        // the next launch have to register again.
        g.RegisterLuaUpdateCallbacks(u, l);
      })
      .Method("RegisterLuaWindowSizeChangedCallbacks",
              [](G& g, const G::WindowSizeChangedCallback& c) { g.RegisterLuaWindowSizeChangedCallbacks(c); })
      .Method("RegisterLuaScreenOrientationChangedCallbacks",
              [](G& g, const G::ScreenOrientationChangedCallback& c) { g.RegisterLuaScreenOrientationChangedCallbacks(c); })
      .Hotfix("_c__Hotfix0_ctor", &G::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &G::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_get_trunk", &G::Hotfix0_get_trunk)
      .Hotfix("__Hotfix0_set_trunk", &G::Hotfix0_set_trunk)
      .Hotfix("__Hotfix0_get_branch", &G::Hotfix0_get_branch)
      .Hotfix("__Hotfix0_set_branch", &G::Hotfix0_set_branch)
      .Hotfix("__Hotfix0_get_language", &G::Hotfix0_get_language)
      .Hotfix("__Hotfix0_set_language", &G::Hotfix0_set_language)
      .Hotfix("__Hotfix0_get_isLuaC", &G::Hotfix0_get_isLuaC)
      .Hotfix("__Hotfix0_set_isLuaC", &G::Hotfix0_set_isLuaC)
      .Hotfix("__Hotfix0_get_useGavixAB", &G::Hotfix0_get_useGavixAB)
      .Hotfix("__Hotfix0_set_useGavixAB", &G::Hotfix0_set_useGavixAB)
      .Hotfix("__Hotfix0_get_hasReStart", &G::Hotfix0_get_hasReStart)
      .Hotfix("__Hotfix0_set_hasReStart", &G::Hotfix0_set_hasReStart)
      .Hotfix("__Hotfix0_get_isSilent", &G::Hotfix0_get_isSilent)
      .Hotfix("__Hotfix0_set_isSilent", &G::Hotfix0_set_isSilent)
      .Hotfix("__Hotfix0_get_defaultLanguage", &G::Hotfix0_get_defaultLanguage)
      .Hotfix("__Hotfix0_get_defaultBranch", &G::Hotfix0_get_defaultBranch)
      .Hotfix("__Hotfix0_get_launchStep", &G::Hotfix0_get_launchStep)
      .Hotfix("__Hotfix0_get_launchFail", &G::Hotfix0_get_launchFail)
      .Hotfix("__Hotfix0_get_launchTimestamp", &G::Hotfix0_get_launchTimestamp)
      .Hotfix("__Hotfix0_get_runState", &G::Hotfix0_get_runState)
      .Hotfix("__Hotfix0_get_enableLaunch", &G::Hotfix0_get_enableLaunch)
      .Hotfix("__Hotfix0_get_minigameType", &G::Hotfix0_get_minigameType)
      .Hotfix("__Hotfix0_Awake", &G::Hotfix0_Awake)
      .Hotfix("__Hotfix0_Start", &G::Hotfix0_Start)
      .Hotfix("__Hotfix0_DoLaunchAsync", &G::Hotfix0_DoLaunchAsync)
      .Hotfix("__Hotfix0_SetTrunkAndBranch", &G::Hotfix0_SetTrunkAndBranch)
      .Hotfix("__Hotfix0_SetCustomerErrorFunc", &G::Hotfix0_SetCustomerErrorFunc)
      .Hotfix("__Hotfix0_SetIgnoreDelegateRef", &G::Hotfix0_SetIgnoreDelegateRef)
      .Hotfix("__Hotfix0_InitThirdParts", &G::Hotfix0_InitThirdParts)
      .Hotfix("__Hotfix0_InitStandaloneAwake", &G::Hotfix0_InitStandaloneAwake)
      .Hotfix("__Hotfix0_RegisterLuaUpdateCallbacks", &G::Hotfix0_RegisterLuaUpdateCallbacks)
      .Hotfix("__Hotfix0_RegisterLuaWindowSizeChangedCallbacks", &G::Hotfix0_RegisterLuaWindowSizeChangedCallbacks)
      .Hotfix("__Hotfix0_RegisterLuaScreenOrientationChangedCallbacks",
              &G::Hotfix0_RegisterLuaScreenOrientationChangedCallbacks)
      .Hotfix("__Hotfix0_ClearLuaCallbacks", &G::Hotfix0_ClearLuaCallbacks)
      .Hotfix("__Hotfix0_Update", &G::Hotfix0_Update)
      .Hotfix("__Hotfix0_LateUpdate", &G::Hotfix0_LateUpdate)
      .Hotfix("__Hotfix0_Tick", &G::Hotfix0_Tick)
      .Hotfix("__Hotfix0__UpdateEvents", &G::Hotfix0_UpdateEvents)
      .Hotfix("__Hotfix0_CheckWindowSizeChanged", &G::Hotfix0_CheckWindowSizeChanged)
      .Hotfix("__Hotfix0_CheckScreenOrientationChanged", &G::Hotfix0_CheckScreenOrientationChanged)
      .Hotfix("__Hotfix0_Managers_Initialize", &G::Hotfix0_Managers_Initialize)
      .Hotfix("__Hotfix0_Managers_Tick", &G::Hotfix0_Managers_Tick)
      .Hotfix("__Hotfix0_Managers_Clear", &G::Hotfix0_Managers_Clear)
      .Hotfix("__Hotfix0_Managers_Destroy", &G::Hotfix0_Managers_Destroy)
      .Hotfix("__Hotfix0_OnLaunchError", &G::Hotfix0_OnLaunchError)
      .Hotfix("__Hotfix0_Relaunch", &G::Hotfix0_Relaunch)
      .Hotfix("__Hotfix0_RestartGame", &G::Hotfix0_RestartGame)
      .Hotfix("__Hotfix0_DoRelaunch", &G::Hotfix0_DoRelaunch)
      .Hotfix("__Hotfix0_DoRestart", &G::Hotfix0_DoRestart)
      .Hotfix("__Hotfix0_Clear", &G::Hotfix0_Clear)
      .Hotfix("__Hotfix0_ResetLaunchState", &G::Hotfix0_ResetLaunchState)
      .Hotfix("__Hotfix0_Destroy", &G::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_OnLowMemery", &G::Hotfix0_OnLowMemery)
      .Hotfix("__Hotfix0_OnApplicationQuit", &G::Hotfix0_OnApplicationQuit)
      .Hotfix("__Hotfix0_OnDestroy", &G::Hotfix0_OnDestroy);
  // A scoped enumeration does not convert to an integer by itself, hence the cast on each entry.
  // The numbers must match what the runState property returns, which is the same enumerator cast
  // to 32 bits: Running gives 2 on both sides and PreRestart gives 3. The list is written by hand,
  // so a state added to EGameRunState stays without a name in scripts until it gets an entry here,
  // although runState would already return its number.
  r.Enum("QelGame.GameManager.EGameRunState",
         {{"Launch", static_cast<std::int64_t>(S::Launch)},
          {"Relaunch", static_cast<std::int64_t>(S::Relaunch)},
          {"Running", static_cast<std::int64_t>(S::Running)},
          {"PreRestart", static_cast<std::int64_t>(S::PreRestart)},
          {"Restarting", static_cast<std::int64_t>(S::Restarting)}});
}

}  // namespace QelGame
