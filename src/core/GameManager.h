// The application object: the one component of the start scene that launches the game and
// drives it.
//
// On creation it records the launch time, asks for high background-loading priority and to
// run in the background, refuses a second instance and reads the file-logging preference. On
// its first frame the start task decides language and branch, makes the resource book and runs
// the launch sequence (DoLaunchAsync) behind the loading screen: design size and loading screen;
// string table and resource lists; compiled-Lua pack preload; manager start; Lua start; success
// and run state Running. Every frame it calls the scripts' update callback, ticks the managers
// (GameManagerManagers.cpp holds the four manager orders), runs the run-state tick and watches
// the screen orientation; in the late phase it calls the scripts' late-update callback.
//
// Launch errors count over the process; relaunch and restart clear the core, wait 20 or 30
// run-state ticks and launch again; quit destroys every manager.
//
// Main thread only. Hotfix class: every method and accessor checks its slot first.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "engine/Delegate.h"
#include "engine/MonoBehaviour.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "foundation/Hotfix.h"

namespace QelGame {

// How far a launch has come: integer constants, not an enumeration (launchStep holds them).
class ELaunchStep {
 public:
  static constexpr std::int32_t None = 0;
  static constexpr std::int32_t LoadResList = 1;
  static constexpr std::int32_t InitManager = 2;
  static constexpr std::int32_t LaunchLua = 3;
  static constexpr std::int32_t Succeed = 4;

  ELaunchStep() { RunCtorHotfix(); }
  static inline HotfixSlot<void(ELaunchStep*)> c_Hotfix0_ctor;

 private:
  void RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }
};

class GameManager final : public engine::MonoBehaviour {
 public:
  QEL_TYPE(GameManager, "QelGame.GameManager", engine::MonoBehaviour)

  enum class EGameRunState : std::int32_t { Launch = 0, Relaunch = 1, Running = 2, PreRestart = 3, Restarting = 4 };

  using UpdateCallback = engine::Delegate<void(float, float)>;
  using LateUpdateCallback = engine::Delegate<void()>;
  using WindowSizeChangedCallback = engine::Delegate<void(std::int32_t, std::int32_t)>;
  using ScreenOrientationChangedCallback = engine::Delegate<void(std::int32_t)>;

  static constexpr std::int32_t ENGINE_VERSION = 314;
  static constexpr std::int32_t ENGINE_MIN_VERSION = 64;
  static constexpr const char* kDefaultErrorFuncName = "__G_TRACKBACK__";
  static constexpr const char* kMapRootName = "MapRoot";
  // Run-state ticks from a relaunch or restart request to its second half.
  static constexpr std::int32_t kRelaunchWaitFrames = 20;
  static constexpr std::int32_t kRestartWaitFrames = 30;
  // Launch errors of the process from which the quit alert replaces the relaunch alert.
  static constexpr std::int32_t kQuitAfterLaunchErrors = 3;

  GameManager();

  // ---- fields set in the start scene: override branch and language when not empty
  std::string _launchBranch;
  std::string _launchLanguage;

  // ---- properties
  static engine::Ref<GameManager> instance();
  std::string trunk() const;
  void set_trunk(const std::string& v);
  std::string branch() const;
  void set_branch(const std::string& v);
  // Null until the start task has decided it.
  std::optional<std::string> language() const;
  void set_language(const std::optional<std::string>& v);
  bool isLuaC() const;
  void set_isLuaC(bool v);
  bool useGavixAB() const;
  void set_useGavixAB(bool v);
  bool hasReStart() const;
  void set_hasReStart(bool v);
  bool isSilent() const;
  void set_isSilent(bool v);
  // The platform's default language, asked once and kept (also when empty). Raises
  // std::runtime_error when the answer is null or empty at that first read.
  std::string defaultLanguage();
  // The platform's "QEL_BRANCH", asked once and kept; raises like defaultLanguage.
  std::string defaultBranch();
  std::int32_t launchStep() const;
  bool launchFail() const;
  float launchTimestamp() const;
  EGameRunState runState() const;
  bool enableLaunch() const;
  std::int32_t minigameType() const;

  // ---- launch
  // The launch sequence as a per-frame task (a script's replacement may return its own).
  engine::Routine DoLaunchAsync();
  void SetTrunkAndBranch(const std::string& trunk, const std::string& branch);
  // Takes effect at the success step of a launch; null or empty names are ignored.
  void SetCustomerErrorFunc(const std::optional<std::string>& funcName);
  void SetIgnoreDelegateRef(bool value);
  void InitThirdParts();
  void InitStandaloneAwake();
  // The start task while it runs (it ends with the first launch sequence), and the launch
  // sequence a relaunch or restart started.
  const engine::RoutineHandle& launchRoutine() const { return m_launchRoutine; }

  // ---- frame drive and script callbacks
  void RegisterLuaUpdateCallbacks(const UpdateCallback& updateCallback, const LateUpdateCallback& lateUpdateCallback);
  void RegisterLuaWindowSizeChangedCallbacks(const WindowSizeChangedCallback& callback);
  void RegisterLuaScreenOrientationChangedCallbacks(const ScreenOrientationChangedCallback& callback);
  void ClearLuaCallbacks();
  // The run-state tick: counts the relaunch and restart waits.
  void Tick();
  // `_UpdateEvents` for the scripts: an empty step of the frame drive.
  void UpdateEvents();
  void CheckWindowSizeChanged();
  void CheckScreenOrientationChanged();

  // ---- the managers, in their four fixed orders (GameManagerManagers.cpp)
  static void Managers_Initialize();
  static void Managers_Tick();
  static void Managers_Clear();
  static void Managers_Destroy();

  // ---- launch errors, relaunch, restart, quit
  // The one entry of launch errors; the failure is not used (null from the pack preload).
  void OnLaunchError(std::exception_ptr failure);
  void Relaunch();
  void RestartGame();
  void DoRelaunch();
  void DoRestart();
  void Clear();
  void ResetLaunchState();
  void Destroy();
  void OnLowMemery(double level);
  std::int32_t launchErrorTimes() const { return launchErrorTimes_; }
  std::int32_t waitFrame() const { return waitFrame_; }

  // Tests: forgets the registered instance and the platform and resource hooks it filled.
  static void ResetForTests();

  // ---- hotfix slots (C++ names without the reserved leading underscores)
  static inline HotfixSlot<void(GameManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<engine::Ref<GameManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<std::string(const GameManager*)> Hotfix0_get_trunk;
  static inline HotfixSlot<void(GameManager*, const std::string&)> Hotfix0_set_trunk;
  static inline HotfixSlot<std::string(const GameManager*)> Hotfix0_get_branch;
  static inline HotfixSlot<void(GameManager*, const std::string&)> Hotfix0_set_branch;
  static inline HotfixSlot<std::optional<std::string>(const GameManager*)> Hotfix0_get_language;
  static inline HotfixSlot<void(GameManager*, const std::optional<std::string>&)> Hotfix0_set_language;
  static inline HotfixSlot<bool(const GameManager*)> Hotfix0_get_isLuaC;
  static inline HotfixSlot<void(GameManager*, bool)> Hotfix0_set_isLuaC;
  static inline HotfixSlot<bool(const GameManager*)> Hotfix0_get_useGavixAB;
  static inline HotfixSlot<void(GameManager*, bool)> Hotfix0_set_useGavixAB;
  static inline HotfixSlot<bool(const GameManager*)> Hotfix0_get_hasReStart;
  static inline HotfixSlot<void(GameManager*, bool)> Hotfix0_set_hasReStart;
  static inline HotfixSlot<bool(const GameManager*)> Hotfix0_get_isSilent;
  static inline HotfixSlot<void(GameManager*, bool)> Hotfix0_set_isSilent;
  static inline HotfixSlot<std::string(GameManager*)> Hotfix0_get_defaultLanguage;
  static inline HotfixSlot<std::string(GameManager*)> Hotfix0_get_defaultBranch;
  static inline HotfixSlot<std::int32_t(const GameManager*)> Hotfix0_get_launchStep;
  static inline HotfixSlot<bool(const GameManager*)> Hotfix0_get_launchFail;
  static inline HotfixSlot<float(const GameManager*)> Hotfix0_get_launchTimestamp;
  static inline HotfixSlot<std::int32_t(const GameManager*)> Hotfix0_get_runState;
  static inline HotfixSlot<bool(const GameManager*)> Hotfix0_get_enableLaunch;
  static inline HotfixSlot<std::int32_t(const GameManager*)> Hotfix0_get_minigameType;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Awake;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Start;
  static inline HotfixSlot<engine::Routine(GameManager*)> Hotfix0_DoLaunchAsync;
  static inline HotfixSlot<void(GameManager*, const std::string&, const std::string&)> Hotfix0_SetTrunkAndBranch;
  static inline HotfixSlot<void(GameManager*, const std::optional<std::string>&)> Hotfix0_SetCustomerErrorFunc;
  static inline HotfixSlot<void(GameManager*, bool)> Hotfix0_SetIgnoreDelegateRef;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_InitThirdParts;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_InitStandaloneAwake;
  static inline HotfixSlot<void(GameManager*, const UpdateCallback&, const LateUpdateCallback&)>
      Hotfix0_RegisterLuaUpdateCallbacks;
  static inline HotfixSlot<void(GameManager*, const WindowSizeChangedCallback&)>
      Hotfix0_RegisterLuaWindowSizeChangedCallbacks;
  static inline HotfixSlot<void(GameManager*, const ScreenOrientationChangedCallback&)>
      Hotfix0_RegisterLuaScreenOrientationChangedCallbacks;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_ClearLuaCallbacks;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Update;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_LateUpdate;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_UpdateEvents;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_CheckWindowSizeChanged;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_CheckScreenOrientationChanged;
  static inline HotfixSlot<void()> Hotfix0_Managers_Initialize;
  static inline HotfixSlot<void()> Hotfix0_Managers_Tick;
  static inline HotfixSlot<void()> Hotfix0_Managers_Clear;
  static inline HotfixSlot<void()> Hotfix0_Managers_Destroy;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_OnLaunchError;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Relaunch;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_RestartGame;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_DoRelaunch;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_DoRestart;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_ResetLaunchState;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_Destroy;
  static inline HotfixSlot<void(GameManager*, double)> Hotfix0_OnLowMemery;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_OnApplicationQuit;
  static inline HotfixSlot<void(GameManager*)> Hotfix0_OnDestroy;

 protected:
  // The creation step.
  void Awake() override;
  // Starts the start task on the first frame.
  void Start() override;
  // The frame drive.
  void Update() override;
  void LateUpdate() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  void RunCtorHotfix();
  engine::Routine StartTask();
  engine::Routine LaunchSequence();
  // This component is the registered application object (a second one does nothing).
  bool IsTheInstance() const;
  // Fills the calls of the platform facade and the resource system into this object.
  void InstallHooks();
  // Stops the launch sequence that runs (a relaunch or restart replaces it).
  void StopLaunch();
  // Starts a new launch sequence on this object.
  void StartLaunch();
  static void Guarded(const std::function<void()>& step);
  // Drops the script callbacks the manager holds, whatever a slot says: run before the forced
  // disposal of the Lua environment at a relaunch or restart.
  void DropScriptCallbacks();

  std::string trunk_ = "Base";
  std::string branch_ = "Base";
  bool isLuaC_ = false;
  bool useGavixAB_ = true;
  bool hasReStart_ = false;
  bool isSilent_ = false;
  std::optional<std::string> _defaultLanguage;
  std::optional<std::string> _defaultBranch;
  std::optional<std::string> language_;
  std::int32_t launchStep_ = ELaunchStep::None;
  bool launchFail_ = false;
  float launchTimestamp_ = 0;
  EGameRunState m_runState = EGameRunState::Launch;
  std::int32_t waitFrame_ = 0;
  UpdateCallback m_luaUpdateCallback;
  LateUpdateCallback m_luaLateUpdateCallback;
  std::string m_customerErrorFuncName = kDefaultErrorFuncName;
  WindowSizeChangedCallback m_luaWindowSizeChangedCallback;
  std::int32_t m_lastWindowWidth = -1;
  std::int32_t m_lastWindowHeight = -1;
  bool m_isWindowSizeChanged = false;
  ScreenOrientationChangedCallback m_luaScreenOrientationChangedCallback;
  engine::ScreenOrientation m_lastScreenOrientation = engine::ScreenOrientation::Unknown;
  bool m_isScreenOrientationChanged = false;
  std::int32_t launchErrorTimes_ = 0;
  engine::RoutineHandle m_launchRoutine;
  // Counts the launch sequences started and stopped: a step that finds it changed ends.
  std::uint64_t launchGeneration_ = 0;

  static inline engine::Ref<GameManager> s_instance;
};

}  // namespace QelGame
