// Scripted behaviours: lifecycle callbacks, routines and timed calls.
//
// Lifecycle: Awake (inside AddComponent when the object is active, else at its first
// activation), OnEnable (when enabled on an active object), Start (once, before the first
// Update, in the frame loop's start phase), Update / LateUpdate (enabled, active, started),
// OnDisable (when disabled, deactivated, or destroyed while enabled), OnDestroy (when destroyed,
// if it was awoken). An exception from a callback is written to the engine log and the frame
// goes on. Main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"

namespace engine {

class MonoBehaviour : public Behaviour {
 public:
  QEL_TYPE(MonoBehaviour, "Engine.MonoBehaviour", Behaviour)

  MonoBehaviour() = default;
  // Copies fields only: a copy starts its own lifecycle, without routines or timed calls.
  MonoBehaviour(const MonoBehaviour& other) : Behaviour(other) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnApplicationFocus(bool hasFocus) {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnLowMemory() {}
  // The cameras' render sequence (Camera.h), on enabled behaviours of active objects: before a
  // camera on the same object culls, before it renders, after it rendered; and, on an object
  // whose renderer a camera is about to render, OnWillRenderObject (Camera::current() is that
  // camera).
  virtual void OnPreCull() {}
  virtual void OnPreRender() {}
  virtual void OnPostRender() {}
  virtual void OnWillRenderObject() {}

  // ---- routines: the first step runs inside the call, up to the first wait. They end when
  // the behaviour or its object is destroyed, or the object is deactivated. Refused (empty
  // handle, error logged) on a destroyed behaviour or an inactive object.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();

  // ---- timed calls, run in the frame loop's invocation phase (never inside these calls), on
  // scaled time, silent while the time scale is 0, also while the object is inactive; they end
  // with the behaviour.
  // First call after `delay` (0: at the next invocation phase), then every `period`, at most once
  // a frame. A period <= 0 is refused: -1 and an error.
  int InvokeRepeating(std::function<void()> fn, float delay, float period);
  // One call after `delay`.
  int Invoke(std::function<void()> fn, float delay);
  void CancelInvoke();
  void CancelInvoke(int id);
  bool IsInvoking() const;
  bool IsInvoking(int id) const;

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 protected:
  void OnComponentDestroy() override;
  void SyncLifecycle() override;

 private:
  friend struct detail::SceneOps;
  bool awoken_ = false;
  bool started_ = false;
  bool enableDelivered_ = false;  // OnEnable ran and OnDisable has not
};

}  // namespace engine
