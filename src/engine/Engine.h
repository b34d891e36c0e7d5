// The headless frame loop. Tests and the headless client step frames by hand.
//
// Step(dt), in this order: advance time and frame count; the frame's touches; host messages
// (hook); network poll (hook); fixed physics step (hook); pending Starts; Update; engine
// routines; task scheduler; repeated invocations; tweens; LateUpdate; cameras in depth order
// (Camera.h), then the cameras phase's hooks; end-of-frame routines; deferred destroys. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

enum class EnginePhase : int { HostMessages = 0, NetworkPoll = 1, FixedUpdate = 2, Cameras = 3 };

class Engine {
 public:
  // One frame of dt unscaled seconds. Refused (error logged) when called from inside a frame.
  static void Step(float dt);
  // Steps n frames of dt each.
  static void StepFrames(int n, float dt);
  static bool inFrame();

  // Hooks run in the order added; adding or removing one during its phase affects the next frame.
  // A throwing hook is logged and the frame goes on.
  static int AddPhaseHook(EnginePhase phase, std::function<void()> hook);
  static bool RemovePhaseHook(int id);

  // OnApplicationQuit on behaviours, Application::quitting, then every object destroyed, every
  // task of the task scheduler stopped and the preferences saved. False when they could not be saved (the cause is in the engine log).
  static bool Quit();
  // OnApplicationFocus on behaviours, then Application::focusChanged.
  static void SetFocus(bool hasFocus);
  static void SetPause(bool paused);
  // Application::lowMemory, then OnLowMemory on behaviours.
  static void RaiseLowMemory();

  // Destroys every object and clears scenes, routines, tasks, timed calls, hooks, tweens, layers,
  // the clock and the application state. Every engine test calls it in SetUp and TearDown.
  static void ResetForTests();
};

}  // namespace engine
