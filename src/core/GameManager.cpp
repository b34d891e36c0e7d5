/*
 * Runs the game's life from one engine behaviour. Awake claims the single instance and installs
 * the hooks through which other modules reach it, Start settles language and branch and runs the
 * launch coroutine, and Update drives scripts, managers and the run state. LaunchSequence advances
 * launchStep_ through resource lists, managers and Lua until the state is Running. Relaunch and
 * RestartGame stop that coroutine and clear at once, then leave a waiting state that Tick counts
 * down before a new launch begins. launchGeneration_ marks an old launch as replaced; launchFail_
 * and launchErrorTimes_ carry its failures.
 */
#include "core/GameManager.h"

#include <stdexcept>

#include "core/AppConfig.h"
#include "core/ApplicationUtil.h"
#include "core/GavixUtil.h"
#include "resources/ResourceManager.h"
#include "resources/UITextureManager.h"
#include "core/CoreHooks.h"
#include "core/LaunchHandler.h"
#include "core/LoadingView.h"
#include "core/Localization.h"
#include "core/PluxoHelper.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Time.h"
#include "engine/Tween.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/XPlayerPrefs.h"
#include "platform/BuildConstants.h"
#include "platform/PlatformHooks.h"
#include "platform/SDKManager.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceSeams.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"

namespace QelGame {
namespace {

// Portrait design size, applied at the start of LaunchSequence, so a relaunch or restart sets it
// again.
constexpr std::int32_t kDesignWidth = 720;
constexpr std::int32_t kDesignHeight = 1280;

}  // namespace

// The fields are already initialized when this body runs, so a constructor replacement receives an
// object with its starting values in place.
GameManager::GameManager() { RunCtorHotfix(); }

void GameManager::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

// ---- properties

engine::Ref<GameManager> GameManager::instance() {
  // Awake sets s_instance and OnDestroy clears it, so outside that span the result is null and
  // callers have to test it.
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

// Code that uses the accessors meets a script's replacement; code that reads trunk_ directly does
// not. The other properties here work the same way.
std::string GameManager::trunk() const {
  QEL_HOTFIX(Hotfix0_get_trunk, this);
  return trunk_;
}

void GameManager::set_trunk(const std::string& v) {
  QEL_HOTFIX(Hotfix0_set_trunk, this, v);
  trunk_ = v;
}

std::string GameManager::branch() const {
  QEL_HOTFIX(Hotfix0_get_branch, this);
  return branch_;
}

void GameManager::set_branch(const std::string& v) {
  QEL_HOTFIX(Hotfix0_set_branch, this, v);
  branch_ = v;
}

// No value means that no language has been chosen yet. StartTask treats an empty string the same
// way and falls back to the default.
std::optional<std::string> GameManager::language() const {
  QEL_HOTFIX(Hotfix0_get_language, this);
  return language_;
}

void GameManager::set_language(const std::optional<std::string>& v) {
  QEL_HOTFIX(Hotfix0_set_language, this, v);
  language_ = v;
}

bool GameManager::isLuaC() const {
  QEL_HOTFIX(Hotfix0_get_isLuaC, this);
  return isLuaC_;
}
void GameManager::set_isLuaC(bool v) {
  QEL_HOTFIX(Hotfix0_set_isLuaC, this, v);
  isLuaC_ = v;
}
bool GameManager::useGavixAB() const {
  QEL_HOTFIX(Hotfix0_get_useGavixAB, this);
  return useGavixAB_;
}
void GameManager::set_useGavixAB(bool v) {
  QEL_HOTFIX(Hotfix0_set_useGavixAB, this, v);
  useGavixAB_ = v;
}
bool GameManager::hasReStart() const {
  QEL_HOTFIX(Hotfix0_get_hasReStart, this);
  return hasReStart_;
}
void GameManager::set_hasReStart(bool v) {
  QEL_HOTFIX(Hotfix0_set_hasReStart, this, v);
  hasReStart_ = v;
}
bool GameManager::isSilent() const {
  QEL_HOTFIX(Hotfix0_get_isSilent, this);
  return isSilent_;
}
void GameManager::set_isSilent(bool v) {
  QEL_HOTFIX(Hotfix0_set_isSilent, this, v);
  isSilent_ = v;
}

// Cached after the first answer, so SDKManager is not asked again for the life of this object.
std::string GameManager::defaultLanguage() {
  QEL_HOTFIX(Hotfix0_get_defaultLanguage, this);
  if (_defaultLanguage) return *_defaultLanguage;
  auto sdk = SDKManager::instance();
  // A missing SDKManager gives nullopt, which value_or turns into the empty string that the check
  // below rejects.
  const std::optional<std::string> answer = sdk ? sdk->GetDefaultLanguage() : std::nullopt;
  _defaultLanguage = answer.value_or("");
  if (_defaultLanguage->empty())
    throw std::runtime_error("Default language is null, please set it in some config files, like config.property in android.");
  return *_defaultLanguage;
}

// Same pattern as defaultLanguage, but the value comes from the QEL_BRANCH config key.
std::string GameManager::defaultBranch() {
  QEL_HOTFIX(Hotfix0_get_defaultBranch, this);
  if (_defaultBranch) return *_defaultBranch;
  auto sdk = SDKManager::instance();
  const std::optional<std::string> answer = sdk ? sdk->GetConfigValue("QEL_BRANCH") : std::nullopt;
  _defaultBranch = answer.value_or("");
  if (_defaultBranch->empty())
    throw std::runtime_error(
        "Default branch is null, please set 'QEL_BRANCH' in some config files, and returns by the api like "
        "GetConfigValue().");
  return *_defaultBranch;
}

std::int32_t GameManager::launchStep() const {
  QEL_HOTFIX(Hotfix0_get_launchStep, this);
  return launchStep_;
}
bool GameManager::launchFail() const {
  QEL_HOTFIX(Hotfix0_get_launchFail, this);
  return launchFail_;
}
// Taken in Awake on the engine's real-time clock, so it marks when this object woke; a relaunch
// does not renew it.
float GameManager::launchTimestamp() const {
  QEL_HOTFIX(Hotfix0_get_launchTimestamp, this);
  return launchTimestamp_;
}
// Written out by hand because the slot's result has to be cast to the enum. If the slot is filled
// but Take yields nothing, the field is returned.
GameManager::EGameRunState GameManager::runState() const {
  if (Hotfix0_get_runState.filled()) {
    if (auto fn = Hotfix0_get_runState.Take()) return static_cast<EGameRunState>((*fn)(this));
  }
  return m_runState;
}
// True unless a script replaces it.
bool GameManager::enableLaunch() const {
  QEL_HOTFIX(Hotfix0_get_enableLaunch, this);
  return true;
}
std::int32_t GameManager::minigameType() const {
  QEL_HOTFIX(Hotfix0_get_minigameType, this);
  return EMinigameType::current();
}

// ---- creation and the start task

bool GameManager::IsTheInstance() const { return s_instance.get() == this; }

// Claims the single instance. The steps before the duplicate check also run for a duplicate; those
// after it belong to the one real instance.
void GameManager::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  launchTimestamp_ = engine::Time::realtimeSinceStartup();
  AppConfig::Init();
  engine::Application::set_backgroundLoadingPriority(4);
  engine::Application::set_runInBackground(true);
  // A second GameManager, for example from a scene loaded again, asks to be destroyed and leaves
  // the first one and its hooks untouched.
  if (s_instance && s_instance.get() != this) {
    engine::Destroy(engine::Ref<engine::Object>(engine::RefOf(this)));
    return;
  }
  s_instance = engine::RefOf(this);
  // Keeps the object across scene loads, since the launch coroutine and the frame drive both live
  // on it.
  engine::DontDestroyOnLoad(engine::Ref<engine::Object>(gameObject()));
  // Gives CheckScreenOrientationChanged its starting value, so the first frame does not report a
  // change that never happened.
  m_lastScreenOrientation = engine::Screen::orientation();
  InstallHooks();
  InitThirdParts();
  Logger::set_isLogFile(XPlayerPrefs::GetInt("isLogFile", 0) != 0);
}

// Connects lower modules to this class without their including it. The lambdas capture nothing and
// look the instance up on each call, so they outlive the object and fall back to defaults once it
// is gone.
void GameManager::InstallHooks() {
  PlatformHooks::hasGameManager = [] { return static_cast<bool>(GameManager::instance()); };
  PlatformHooks::gameManagerOnLowMemery = [](double level) {
    if (auto gm = GameManager::instance()) gm->OnLowMemery(level);
  };
  PlatformHooks::gameManagerRelaunch = [] {
    if (auto gm = GameManager::instance()) gm->Relaunch();
  };
  PlatformHooks::engineVersion = [] { return ENGINE_VERSION; };
  PlatformHooks::getQuirnAppId = [] { return AppConfig::GetQuirnAppId(); };
  // Falls back to Localization::kFallbackLanguage both when there is no manager and when it has no
  // language yet.
  ResourceSeams::language = [] {
    auto gm = GameManager::instance();
    return gm && gm->language() ? *gm->language() : std::string(Localization::kFallbackLanguage);
  };
  ResourceSeams::gameManager = [] { return engine::Ref<engine::MonoBehaviour>(GameManager::instance()); };
  ResourceSeams::trunk = [] { return GameManager::instance() ? GameManager::instance()->trunk() : std::string("Base"); };
  ResourceSeams::branch = [] { return GameManager::instance() ? GameManager::instance()->branch() : std::string("Base"); };
  // Without a manager this answers true, whereas isSilent below answers false.
  ResourceSeams::useGavixAB = [] { return !GameManager::instance() || GameManager::instance()->useGavixAB(); };
  ResourceSeams::isSilent = [] { return GameManager::instance() && GameManager::instance()->isSilent(); };
  // The explicit return type converts both managers to the IManager pointer the hook expects; the
  // pointer is null when the Ref is.
  CoreHooks::uiTextureManager = []() -> IManager* { return UITextureManager::instance().get(); };
  CoreHooks::resourceManager = []() -> IManager* { return ResourceManager::instance().get(); };
  ResourceSeams::loadingViewOnEventS = [](std::int32_t id, const std::string& text) { LoadingView::OnEventS(id, text); };
  ResourceSeams::hasAddedLuaPack = [](const std::string& name) { return PluxoHelper::instance()->HasAddedLuaPack(name); };
  ResourceSeams::createDebugLoader = [](const std::string& name, EExistLocation location) {
    return PluxoHelper::instance()->CreateDebugLoader(name, location);
  };
  ResourceSeams::addLuaPack = [](const std::shared_ptr<BinaryAssetLoader>& loader, std::int32_t& count) {
    return PluxoHelper::instance()->AddLuaPack(loader, count);
  };
}

// Has no work of its own; the slot is the point where a script can add some. UpdateEvents,
// CheckWindowSizeChanged and OnLowMemery are built the same way.
void GameManager::InitThirdParts() { QEL_HOTFIX(Hotfix0_InitThirdParts, this); }

void GameManager::InitStandaloneAwake() {
  QEL_HOTFIX(Hotfix0_InitStandaloneAwake, this);
  engine::Debug::Log("InitStandaloneAwake go to the no-args way");
}

// Keeps the routine handle, which StopLaunch needs to stop a launch that is still waiting.
void GameManager::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  if (!IsTheInstance()) return;
  m_launchRoutine = StartCoroutine(StartTask());
}

// Settles language and branch before anything loads. The stored language beats the platform
// default, and _launchLanguage beats both: with "en" stored and _launchLanguage "fr" the game
// starts in "fr" and defaultLanguage is not asked. Relaunch and restart begin at DoLaunchAsync, so
// they keep the values chosen here.
engine::Routine GameManager::StartTask() {
  InitStandaloneAwake();
  const std::string stored = XPlayerPrefs::GetString("language", "");
  set_language(stored.empty() ? std::nullopt : std::optional<std::string>(stored));
  if (!language() || language()->empty()) set_language(defaultLanguage());
  // Asked on every start, even when _launchBranch will override it, so a platform without a branch
  // setting throws here and the launch does not begin.
  const std::string platformBranch = defaultBranch();
  if (!platformBranch.empty()) set_branch(platformBranch);
  if (!_launchBranch.empty()) set_branch(_launchBranch);
  if (!_launchLanguage.empty()) set_language(_launchLanguage);
  engine::Debug::Log(Format("launch: branch={0}, language={1}", branch(), language().value_or("")));
  // Comes after the choices above, so anything that asks ResourceSeams for branch or language from
  // here on gets the final values.
  ResourceFileBook::instance()->CheckVersion();
  co_await DoLaunchAsync();
}

void GameManager::SetTrunkAndBranch(const std::string& trunk, const std::string& branch) {
  QEL_HOTFIX(Hotfix0_SetTrunkAndBranch, this, trunk, branch);
  set_trunk(trunk);
  set_branch(branch);
  // Logs through the getters, so the line shows what callers will really see if a replacement
  // changes the values.
  engine::Debug::Log(Format("trunk = {0}, branch = {1}", this->trunk(), this->branch()));
}

// Only stores the name; LaunchSequence passes it to PluxoHelper once Lua has started. An absent or
// empty name keeps the earlier one.
void GameManager::SetCustomerErrorFunc(const std::optional<std::string>& funcName) {
  QEL_HOTFIX(Hotfix0_SetCustomerErrorFunc, this, funcName);
  if (!funcName || funcName->empty()) return;
  m_customerErrorFuncName = *funcName;
  Logger::LogFormat("SetCustomerErrorFunc: {0}", *funcName);
}

void GameManager::SetIgnoreDelegateRef(bool value) {
  QEL_HOTFIX(Hotfix0_SetIgnoreDelegateRef, this, value);
  PluxoHelper::instance()->SetIgnoreDelegateRef(value);
  Logger::LogWarningFormat("SetIgnoreDelegateRef: {0}", value);
}

// ---- the launch sequence

engine::Routine GameManager::DoLaunchAsync() {
  // The slot sits in this plain function because a coroutine body cannot use an ordinary return.
  // Both the first launch and StartLaunch come through here, so one replacement covers them all.
  QEL_HOTFIX(Hotfix0_DoLaunchAsync, this);
  return LaunchSequence();
}

engine::Routine GameManager::LaunchSequence() {
  // A relaunch or restart asked while this launch runs stops it; one asked from inside a step
  // (the entry modules) ends the step at the next check.
  const std::uint64_t generation = launchGeneration_;
  // If the counter was 4 when this launch began and a relaunch raises it to 5, the old launch sees
  // 5 != 4 and gives up, while the new one captures 5.
  const auto superseded = [this, generation] { return launchGeneration_ != generation; };
  // 1. Design size and loading screen.
  engine::Debug::LogWarning(
      Format("GameManager.DoLaunch(), launchStep = {0}, failTimes = {1}", launchStep_, launchErrorTimes_));
  GavixUtil::SetRootContentScaleFactor(kDesignWidth, kDesignHeight, true);
  // Awaited first because the later steps send their messages to this view.
  co_await LoadingView::Create();

  // 2. String table and resource lists.
  Localization::Initialize();
  // Steps are compared by order, so the order of the ELaunchStep values is part of the logic.
  // After ResetLaunchState the step is None and the whole sequence runs.
  if (launchStep_ < ELaunchStep::InitManager) {
    launchStep_ = ELaunchStep::LoadResList;
    engine::Debug::LogWarning("DoLaunch_LoadResList");
    co_await ResourceFileBook::instance()->InitializeAsync();

    // 3. Compiled-Lua pack preload.
    if (launchFail_) {
      LaunchHandler::OnLoadLaunchResFailed(Localization::GetString("100002", true));
      co_return;
    }
    co_await PluxoHelper::instance()->PreloadingForLaunch();

    // 4.
    if (launchFail_) {
      LaunchHandler::OnLoadLaunchResFailed(Localization::GetString("100003", true));
      co_return;
    }
    // Both branches give up a frame, so managers do not start in the same frame as the end of
    // loading.
    co_await engine::NextFrame{};
  } else {
    engine::Debug::LogWarning(Format("DoLaunch_LoadResList skip, step={0}", launchStep_));
    co_await engine::NextFrame{};
  }

  // 5. Manager start; 6. Lua start. A failure in either is a launch error and ends the launch.
  std::exception_ptr failure;
  if (launchStep_ < ELaunchStep::LaunchLua) {
    try {
      engine::Debug::LogWarning("DoLaunch_InitManager");
      // Set before the work, so launchStep_ names the step that was running if it throws.
      launchStep_ = ELaunchStep::InitManager;
      LoadingView::OnEventS(LoadingConfig::DESC_MSG, Localization::GetString("100005", false));
      Managers_Initialize();
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    engine::Debug::LogWarning(Format("DoLaunch_InitManager skip, step={0}", launchStep_));
  }
  // After a manager failure, or a relaunch asked for during manager start, Lua must not start on
  // top of managers that are broken or already cleared.
  if (!failure && !superseded()) {
    co_await engine::NextFrame{};
    if (launchStep_ < ELaunchStep::Succeed) {
      try {
        engine::Debug::LogWarning("DoLaunch_LaunchLua");
        launchStep_ = ELaunchStep::LaunchLua;
        LoadingView::OnEventS(LoadingConfig::DESC_MSG, Localization::GetString("100006", false));
        // A host that declines to start runs no script: that launch has failed.
        if (!PluxoHelper::instance()->InitializeLua())
          throw std::runtime_error("PluxoHelper.Initialize() did not start the Lua game");
      } catch (...) {
        failure = std::current_exception();
      }
    } else {
      engine::Debug::LogWarning(Format("DoLaunch_LaunchLua skip, step={0}", launchStep_));
    }
  }
  // Logged before the check for a replaced launch, so the cause still reaches the log when the
  // failure is not counted.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      Logger::LogException(e);
    } catch (...) {
      Logger::LogException(std::runtime_error("unknown failure"));
    }
  }
  // A launch replaced from inside its step ends here; its failure is not this launch's error.
  if (superseded()) co_return;
  if (failure) {
    OnLaunchError(failure);
    co_return;
  }

  // 7. Success, in the frame of the Lua start.
  if (launchFail_) co_return;
  launchStep_ = ELaunchStep::Succeed;
  engine::Debug::LogWarning("启动成功");
  // From here Tick has nothing to do until a relaunch or restart is requested.
  m_runState = EGameRunState::Running;
  LoadingView::OnEventS(LoadingConfig::DESC_MSG, Localization::GetString("100007", false));
  PluxoHelper::instance()->SetCustomerErrorFunc(m_customerErrorFuncName);
}

// ---- frame drive

void GameManager::RegisterLuaUpdateCallbacks(const UpdateCallback& updateCallback,
                                             const LateUpdateCallback& lateUpdateCallback) {
  QEL_HOTFIX(Hotfix0_RegisterLuaUpdateCallbacks, this, updateCallback, lateUpdateCallback);
  // Each registration replaces the previous pair, and an empty callback switches that call off.
  m_luaUpdateCallback = updateCallback;
  m_luaLateUpdateCallback = lateUpdateCallback;
}

void GameManager::RegisterLuaWindowSizeChangedCallbacks(const WindowSizeChangedCallback& callback) {
  QEL_HOTFIX(Hotfix0_RegisterLuaWindowSizeChangedCallbacks, this, callback);
  m_luaWindowSizeChangedCallback = callback;
}

void GameManager::RegisterLuaScreenOrientationChangedCallbacks(const ScreenOrientationChangedCallback& callback) {
  QEL_HOTFIX(Hotfix0_RegisterLuaScreenOrientationChangedCallbacks, this, callback);
  m_luaScreenOrientationChangedCallback = callback;
}

void GameManager::ClearLuaCallbacks() {
  QEL_HOTFIX(Hotfix0_ClearLuaCallbacks, this);
  m_luaUpdateCallback = nullptr;
  m_luaLateUpdateCallback = nullptr;
  m_luaWindowSizeChangedCallback = nullptr;
  m_luaScreenOrientationChangedCallback = nullptr;
}

// Scripts run before the managers and before Tick, so a restart asked for in the script callback
// already counts this frame as the first of its wait.
void GameManager::Update() {
  QEL_HOTFIX(Hotfix0_Update, this);
  if (!IsTheInstance()) return;
  UpdateEvents();
  // A copy: the callback may register another one (or none) while it runs.
  if (auto callback = m_luaUpdateCallback)
    callback(engine::Time::deltaTime(), static_cast<float>(engine::Time::time()));
  Managers_Tick();
  Tick();
  CheckWindowSizeChanged();
  CheckScreenOrientationChanged();
}

void GameManager::LateUpdate() {
  QEL_HOTFIX(Hotfix0_LateUpdate, this);
  if (!IsTheInstance()) return;
  if (auto callback = m_luaLateUpdateCallback) callback();
}

// Counts the frames between a request and its execution. With a limit of 3, two ticks only count
// and the third acts; the delay lets the code that made the request finish before its environment
// is cleared.
void GameManager::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  switch (m_runState) {
    case EGameRunState::PreRestart:
      if (++waitFrame_ >= kRestartWaitFrames) {
        // The state moves on before the work starts, so an exception from DoRestart cannot make
        // the next frame run it again.
        m_runState = EGameRunState::Restarting;
        waitFrame_ = 0;
        DoRestart();
      }
      break;
    case EGameRunState::Relaunch:
      if (++waitFrame_ >= kRelaunchWaitFrames) {
        m_runState = EGameRunState::Launch;
        waitFrame_ = 0;
        DoRelaunch();
      }
      break;
    case EGameRunState::Launch:
    case EGameRunState::Running:
    case EGameRunState::Restarting:
      break;
  }
}

void GameManager::UpdateEvents() { QEL_HOTFIX(Hotfix0_UpdateEvents, this); }

void GameManager::CheckWindowSizeChanged() { QEL_HOTFIX(Hotfix0_CheckWindowSizeChanged, this); }

// Reports a change one frame after seeing it: frame 10 stores the new orientation and sets the
// flag, frame 11 calls the script. If the screen turns again in frame 11, the callback gets the
// value from frame 10 and the newer one follows in frame 12.
void GameManager::CheckScreenOrientationChanged() {
  QEL_HOTFIX(Hotfix0_CheckScreenOrientationChanged, this);
  if (m_isScreenOrientationChanged) {
    m_isScreenOrientationChanged = false;
    if (auto callback = m_luaScreenOrientationChangedCallback)
      callback(static_cast<std::int32_t>(m_lastScreenOrientation));
  }
  const engine::ScreenOrientation current = engine::Screen::orientation();
  if (current != m_lastScreenOrientation) {
    m_lastScreenOrientation = current;
    m_isScreenOrientationChanged = true;
  }
}

// ---- launch errors, relaunch, restart, quit

void GameManager::OnLaunchError(std::exception_ptr) {
  QEL_HOTFIX(Hotfix0_OnLaunchError, this);
  // Counts a launch at most once; the flag stays set until ResetLaunchState clears it for the next
  // one.
  if (launchFail_) return;
  launchFail_ = true;
  ++launchErrorTimes_;
  // The count survives ResetLaunchState, so failures add up over relaunches. With a limit of 3,
  // errors 1 and 2 go to OnLaunchError and the third to OnLaunchFail.
  if (launchErrorTimes_ < kQuitAfterLaunchErrors) {
    LaunchHandler::OnLaunchError();
  } else {
    Logger::LogErrorFormat("launchErrorTimes = {0}, Quit Game", launchErrorTimes_);
    LaunchHandler::OnLaunchFail();
  }
}

// Two means for two cases: StopCoroutine ends a launch that is waiting, and the raised counter
// ends one whose own step is calling this right now.
void GameManager::StopLaunch() {
  ++launchGeneration_;
  if (!m_launchRoutine.empty()) StopCoroutine(m_launchRoutine);
}

// Tears down now and launches later from Tick. The launch is stopped first so that it cannot build
// on what Clear removes. A second call during the wait clears again and restarts the count.
void GameManager::Relaunch() {
  QEL_HOTFIX(Hotfix0_Relaunch, this);
  Logger::LogWarningFormat("GameManager.Relaunch(): {0}", launchErrorTimes_);
  StopLaunch();
  Clear();
  m_runState = EGameRunState::Relaunch;
  waitFrame_ = 0;
}

void GameManager::RestartGame() {
  QEL_HOTFIX(Hotfix0_RestartGame, this);
  Logger::LogWarningFormat("GameManager.RestartGame(): {0}", launchErrorTimes_);
  StopLaunch();
  Clear();
  // Differs from Relaunch in its wait length and in DoRestart setting hasReStart.
  m_runState = EGameRunState::PreRestart;
  waitFrame_ = 0;
}

// Clears managers first, then callbacks, then the Lua environment, because managers may still call
// scripts while they clear. The state is reset last, since LaunchSequence reads launchStep_ to
// decide what to skip.
void GameManager::DoRelaunch() {
  QEL_HOTFIX(Hotfix0_DoRelaunch, this);
  Logger::LogWarning("GameManager.DoRelaunch()");
  Guarded([] { Managers_Clear(); });
  DropScriptCallbacks();
  Guarded([] { PluxoHelper::instance()->Clear(); });
  ResetLaunchState();
  StartLaunch();
}

// Reached from Tick, so an exception while starting the coroutine is logged here and does not
// break the frame.
void GameManager::StartLaunch() {
  try {
    m_launchRoutine = StartCoroutine(DoLaunchAsync());
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
}

// Does the same as ClearLuaCallbacks but has no slot, so a script's replacement cannot keep old
// callbacks alive.
void GameManager::DropScriptCallbacks() {
  // Scripts may register again between the core clear and this step (from a callback of the old
  // game); the environment is disposed next, so nothing of it may stay reachable to the new game.
  m_luaUpdateCallback = nullptr;
  m_luaLateUpdateCallback = nullptr;
  m_luaWindowSizeChangedCallback = nullptr;
  m_luaScreenOrientationChangedCallback = nullptr;
}

// Only exceptions derived from std::exception stop here, so a step has to throw such types to be
// contained.
void GameManager::Guarded(const std::function<void()>& step) {
  // A failing clear step (a script's replacement raising) is reported, and the relaunch or
  // restart goes on: a half-cleared core is better than no launch at all.
  try {
    step();
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
}

void GameManager::DoRestart() {
  QEL_HOTFIX(Hotfix0_DoRestart, this);
  Logger::LogWarning("GameManager.DoRestart()");
  Guarded([] { Managers_Clear(); });
  DropScriptCallbacks();
  Guarded([] { PluxoHelper::instance()->Clear(); });
  // Tells later code that this launch follows a restart; it goes through the setter, so its slot
  // applies.
  set_hasReStart(true);
  ResetLaunchState();
  StartLaunch();
}

// First half of a relaunch or restart, run at the moment of the request. The managers are cleared
// again in DoRelaunch or DoRestart, because scripts and managers can act during the waiting
// frames.
void GameManager::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  engine::Debug::Log("GameManager.Clear() start");
  Guarded([] { LoadingView::Dispose(); });
  engine::Tween::KillAll(false);
  // Resets the stage only if one already exists.
  if (ui::Stage::isCreated()) ui::Stage::inst()->Reset();
  // The hook is optional; without this test an unset one would throw std::bad_function_call inside
  // Guarded and be logged as an error on each clear.
  if (CoreHooks::clearShadowAndPostProcess) Guarded(CoreHooks::clearShadowAndPostProcess);
  ClearLuaCallbacks();
  Guarded([] { Managers_Clear(); });
  engine::Debug::Log("GameManager.Clear() end");
}

// Puts the next launch back to its first step. launchErrorTimes_ is left alone on purpose of the
// quit limit in OnLaunchError.
void GameManager::ResetLaunchState() {
  QEL_HOTFIX(Hotfix0_ResetLaunchState, this);
  launchStep_ = ELaunchStep::None;
  m_runState = EGameRunState::Launch;
  launchFail_ = false;
}

// Callbacks go first so no script is called while managers are destroyed, and the log closes last
// so the steps before it can still write.
void GameManager::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  ClearLuaCallbacks();
  Managers_Destroy();
  Logger::Close();
}

void GameManager::OnLowMemery(double level) { QEL_HOTFIX(Hotfix0_OnLowMemery, this, level); }

void GameManager::OnApplicationQuit() {
  QEL_HOTFIX(Hotfix0_OnApplicationQuit, this);
  if (!IsTheInstance()) return;
  Logger::LogWarning("OnApplicationQuit()");
  ApplicationUtil::OnApplicationQuit();
  Destroy();
}

void GameManager::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  // A destroyed duplicate must not clear the reference to the real instance. The hooks stay
  // installed and use their defaults from now on.
  if (!IsTheInstance()) return;
  s_instance = nullptr;
}

// Clears the static state that would otherwise carry over from one test to the next.
void GameManager::ResetForTests() {
  s_instance = nullptr;
  PlatformHooks::ResetForTests();
  ResourceSeams::ResetForTests();
}

}  // namespace QelGame
