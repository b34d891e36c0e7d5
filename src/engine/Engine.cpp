/*
 * Drives the headless engine one frame at a time: Step calls the subsystems in a fixed order and
 * runs the registered phase hooks at set points between them. The hook list, the next id and the
 * in-frame flag live in one LoopState that has no lock. Quit, SetFocus, SetPause and
 * RaiseLowMemory work outside that sequence and pass application events to behaviours and
 * listeners. ResetForTests takes the subsystems back one after another, starting with the network
 * so that no request callback meets a half-reset engine.
 */
#include "engine/Engine.h"

#include <memory>
#include <vector>

#include "engine/Application.h"
#include "engine/Bundle.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/HostMessages.h"
#include "engine/Input.h"
#include "engine/Layers.h"
#include "engine/Lightmaps.h"
#include "engine/NetTransport.h"
#include "engine/Physics.h"
#include "engine/PlayerPrefs.h"
#include "engine/RenderContext.h"
#include "engine/Resources.h"
#include "engine/SceneOps.h"
#include "engine/Screen.h"
#include "engine/RenderSettings.h"
#include "engine/Shader.h"
#include "engine/TaskScheduler.h"
#include "engine/Threading.h"
#include "engine/Time.h"
#include "engine/Tween.h"
#include "engine/rig/CameraBrain.h"

namespace engine {
namespace {

using detail::SceneOps;

// Held by shared_ptr so that the live list and the copy RunHooks walks share one removed flag.
struct Hook {
  int id;
  EnginePhase phase;
  std::function<void()> fn;
  bool removed = false;
};

struct LoopState {
  std::vector<std::shared_ptr<Hook>> hooks;
  int nextHookId = 1;
  bool inFrame = false;
};

LoopState& State() {
  static LoopState s;
  return s;
}

// The list is copied once per phase, so a hook added during HostMessages for Cameras still runs in
// the same frame. The removed flag is read just before each call, so a hook removed by an earlier
// one of its phase is skipped at once.
void RunHooks(EnginePhase phase) {
  auto hooks = State().hooks;  // hooks added now first run next frame
  for (auto& h : hooks)
    if (h->phase == phase && !h->removed) detail::Safely(h->fn);
}

// Clears the flag in the destructor, so it is reset even when a subsystem throws; otherwise each
// later Step would be refused.
struct FrameScope {
  FrameScope() { State().inFrame = true; }
  ~FrameScope() { State().inFrame = false; }
};

// "_Time" = (t / 20, t, 2t, 3t), t the scaled game time in seconds: the shaders' clock.
void PublishShaderTime() {
  // Looked up once and kept for the whole process, so the id must stay valid across ResetForTests.
  static const int id = Shader::PropertyToID("_Time");
  const float t = static_cast<float>(Time::time());
  Shader::SetGlobalVector(id, {t / 20, t, t * 2, t * 3});
}

}  // namespace

void Engine::Step(float dt) {
  if (State().inFrame) {
    Debug::LogError("Engine::Step called from inside a frame; ignored.");
    return;
  }
  FrameScope frame;
  // Comes first because PublishShaderTime and the tweens below read the clock that it advances.
  Time::BeginFrame(dt);
  Input::BeginFrame();
  PublishShaderTime();
  detail::RenderContext::Get().BeginFrame();
  RunHooks(EnginePhase::HostMessages);
  HostMessages::Drain();  // after the hooks, so what they post arrives this frame
  NetTransport::Poll();  // completions and HTTP continuations become visible here
  RunHooks(EnginePhase::NetworkPoll);
  RunHooks(EnginePhase::FixedUpdate);
  SceneOps::RunFixedUpdates();
  Tween::StepFixed();
  SceneOps::RunStarts();
  SceneOps::RunUpdates(false);
  // Routines are stepped twice in a frame: here after Update, and again after the cameras for
  // those waiting for the end of the frame.
  SceneOps::StepRoutines(detail::RoutinePass::Routines);
  TaskScheduler::Update();
  SceneOps::RunInvokes();
  Tween::StepAll(Time::deltaTime());
  SceneOps::RunUpdates(true);
  Tween::StepLate();
  detail::RenderFrameCameras();
  RunHooks(EnginePhase::Cameras);
  detail::BeginEndOfFramePass();
  SceneOps::StepRoutines(detail::RoutinePass::EndOfFrame);
  detail::RunDeferredDestroys();
  SceneOps::CompactBehaviours();
  detail::RenderContext::Get().EndFrame();
}

void Engine::StepFrames(int n, float dt) {
  for (int i = 0; i < n; ++i) Step(dt);
}

bool Engine::inFrame() { return State().inFrame; }

int Engine::AddPhaseHook(EnginePhase phase, std::function<void()> hook) {
  // Ids start at 1, so -1 never names a hook and RemovePhaseHook(-1) just returns false.
  if (!hook) return -1;
  auto& s = State();
  int id = s.nextHookId++;
  s.hooks.push_back(std::make_shared<Hook>(Hook{id, phase, std::move(hook)}));
  return id;
}

bool Engine::RemovePhaseHook(int id) {
  auto& hooks = State().hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it)
    if ((*it)->id == id) {
      (*it)->removed = true;  // a running phase holds its own copy of the list
      hooks.erase(it);
      return true;
    }
  return false;
}

// Behaviours and listeners are told while the objects still exist. Saving comes last, so
// preferences changed by those callbacks or during destruction are written too.
bool Engine::Quit() {
  SceneOps::Broadcast([](MonoBehaviour& mb) { mb.OnApplicationQuit(); });
  detail::Safely([] { Application::quitting.Invoke(); });
  SceneOps::DestroyAllObjects();
  TaskScheduler::StopAll();  // frees what pending tasks hold (a loader and its task hold each other)
  return PlayerPrefs::Save();
}

void Engine::SetFocus(bool hasFocus) {
  SceneOps::Broadcast([hasFocus](MonoBehaviour& mb) { mb.OnApplicationFocus(hasFocus); });
  detail::Safely([hasFocus] { Application::focusChanged.Invoke(hasFocus); });
}

void Engine::SetPause(bool paused) {
  SceneOps::Broadcast([paused](MonoBehaviour& mb) { mb.OnApplicationPause(paused); });
}

void Engine::RaiseLowMemory() {
  detail::Safely([] { Application::lowMemory.Invoke(); });
  SceneOps::Broadcast([](MonoBehaviour& mb) { mb.OnLowMemory(); });
}

void Engine::ResetForTests() {
  NetTransport::ResetForTests();  // first: no request callback may run into a half-reset engine
  SceneOps::ResetScenes();  // destroys every object first, with their callbacks
  detail::ClearDeferredDestroys();
  detail::ResetAssetsForTests();
  SceneOps::ResetAll();
  TaskScheduler::StopAll();
  detail::ResetRoutineClocks();
  auto& s = State();
  s.hooks.clear();
  // Ids start over, so an id kept from before the reset may name a new hook.
  s.nextHookId = 1;
  LayerMask::ResetForTests();
  LightmapSettings::ResetForTests();
  Camera::ResetForTests();
  Physics::ResetForTests();
  RenderSettings::ResetForTests();
  rig::CameraBrain::ResetForTests();
  Tween::ResetForTests();
  ResetDeviceForTests();
  Resources::ResetForTests();
  HostMessages::ResetForTests();
  Time::ResetForTests();
  Application::ResetForTests();
  PlayerPrefs::ResetForTests();
  Screen::ResetForTests();
  Input::ResetForTests();
  SetUsableCpuCount(0);
}

}  // namespace engine
