// The tween package: value tweens, sequences and their settings, stepped once per frame.
//
// A tween changes a value over `duration` seconds through a setter, eased, after a delay, for a
// number of loops; a sequence places tweens, intervals and callbacks on one time line. Tween is
// the entry (creation, control by id or target, defaults, the per-frame step); the settings and
// controls are members of TweenBase, with chaining forms in TweenSettingsExtensions and
// TweenExtensions; ShortcutExtensions tweens a transform's position, rotation and scale.
//
// Stepping: the frame loop calls Tween::StepAll (the Normal phase, after the repeated
// invocations), Tween::StepLate (after LateUpdate) and Tween::StepFixed (at the fixed step);
// Manual tweens move only through Tween::ManualUpdate. A tween runs on scaled time, or on
// unscaled time when its update is independent. Each step calls the setter with the eased
// value; at the end of its last loop the setter gets exactly the end value (the start value
// after an even number of yoyo loops), then onStepComplete and onComplete run once, and an
// auto-killed tween is killed (onKill). A tween started during a step is first stepped on the
// next frame; tweens may be started, killed or completed from inside setters and callbacks. A
// setter or callback that throws kills its tween (written to the engine log); the others go on.
// A tween whose target or linked object is destroyed is killed before it touches it.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class GameObject;
class Transform;

// ---- settings

enum class Ease : int {
  Unset = 0,
  Linear = 1, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine,
  InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce, Flash, InFlash, OutFlash, InOutFlash,
};
// Restart: each loop from the start; Yoyo: back and forth; Incremental: each loop goes on from
// where the last one ended.
enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };
// Which new tweens play at once (the others wait for Play).
enum class AutoStart : int { None = 0, Sequences = 1, Tweeners = 2, All = 3 };
enum class UpdatePhase : int { Normal = 0, Late = 1, Fixed = 2, Manual = 3 };
enum class TweenKind : int { Tweener = 0, Sequence = 1, Callback = 2 };
// How much the package writes to the engine log: errors in tweens always; with Verbose also the
// tweens killed because their target was destroyed.
enum class TweenLogLevel : int { Default = 0, Verbose = 1, ErrorsOnly = 2 };
// The one axis a vector tween changes (None: all of them).
enum class AxisMask : int { None = 0, X = 2, Y = 4, Z = 8, W = 16 };
// Fast: the shortest way to the end rotation; FastBeyond360: the Euler angles as given, turns of
// more than 360 degrees included; WorldAxisAdd, LocalAxisAdd: the end value is added about the
// world or the local axes.
enum class RotationMode : int { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };
enum class PathCurve : int { Linear = 0, CatmullRom = 1 };
// Whether a path tween turns its transform along the path.
enum class PathLookMode : int { None = 0, Full3D = 1, TopDown2D = 2 };
// What a tween linked to a scene object does when the object is disabled (it is killed when the
// object is destroyed, whatever the link).
enum class TargetLink : int { KillOnDestroy = 0, KillOnDisable = 1, PauseOnDisable = 2, PauseOnDisablePlayOnEnable = 3 };

// Callbacks and accessors.
using TweenCallback = std::function<void()>;
using TweenCallbackFloat = std::function<void(float)>;
using FloatGetter = std::function<float()>;
using FloatSetter = std::function<void(float)>;
using Vector3Getter = std::function<Vector3()>;
using Vector3Setter = std::function<void(Vector3)>;
// A custom ease: (time, duration, overshoot or amplitude, period) -> eased fraction.
using EaseFunction = std::function<float(float, float, float, float)>;

// Applies an ease to t in [0, 1] (the default overshoot 1.70158, amplitude and period).
float Evaluate(Ease ease, float t);
float Evaluate(Ease ease, float t, float overshootOrAmplitude, float period);

class Sequence;
class TweenBase;
using TweenPtr = std::shared_ptr<TweenBase>;

// What a sequence can hold on its time line: a tween or a callback.
class Sequenceable : public ObjectBase {
 public:
  QEL_TYPE(Sequenceable, "Engine.Sequenceable", ObjectBase)
  TweenKind kind() const { return kind_; }
  // Where it starts and ends on its sequence's time line (0 outside a sequence).
  float sequencedPosition() const { return sequencedPosition_; }
  float sequencedEndPosition() const { return sequencedEndPosition_; }

 protected:
  explicit Sequenceable(TweenKind kind) : kind_(kind) {}
  TweenKind kind_;
  float sequencedPosition_ = 0;
  float sequencedEndPosition_ = 0;
  friend class Sequence;
};

// Every tween: its settings, callbacks, state and controls.
class TweenBase : public Sequenceable {
 public:
  QEL_TYPE(TweenBase, "Engine.TweenBase", Sequenceable)
  ~TweenBase() override;

  // ---- identity and callbacks (plain fields)
  std::string id;      // for Tween::Kill(id) and the other controls by id
  Ref<Object> target;  // for Tween::Kill(target); a destroyed target kills the tween
  float timeScale = 1;
  TweenCallback onStart, onPlay, onPause, onRewind, onUpdate, onStepComplete, onComplete, onKill;

  // ---- settings
  void SetAutoKill(bool autoKill) { autoKill_ = autoKill; }
  // loops < 0: for ever; 0 counts as 1.
  void SetLoops(int loops, LoopType type = LoopType::Restart);
  void SetEase(Ease ease, float overshootOrAmplitude = 1.70158f, float period = 0);
  void SetEase(EaseFunction custom);
  // Seconds before the first change; not for a tween that has started.
  void SetDelay(float seconds);
  // The end value counts from the start value.
  void SetRelative(bool relative = true) { relative_ = relative; }
  // The duration given is a speed: units (degrees) per second.
  void SetSpeedBased(bool speedBased = true) { speedBased_ = speedBased; }
  void SetUpdate(UpdatePhase phase, bool independentUpdate = false);
  void SetLink(const Ref<GameObject>& object, TargetLink link = TargetLink::KillOnDestroy);

  // ---- controls
  // Stops the tween; with complete = true it first ends as for a natural end (end value,
  // onComplete). Killing a killed tween does nothing.
  void Kill(bool complete = false);
  // To the end of the last loop (not for endless loops), callbacks included.
  void Complete();
  void Pause();
  void Play();
  void PlayForward();
  void PlayBackwards();
  void TogglePause();
  void Flip();
  // Back to the start (and the delay again unless includeDelay is false), playing.
  void Restart(bool includeDelay = true);
  // Back to the start, paused.
  void Rewind(bool includeDelay = true);
  // To a position in seconds (loops included, delay not), paused unless andPlay.
  void Goto(float to, bool andPlay = false);

  // ---- state
  bool IsActive() const { return active_; }
  bool IsPlaying() const { return active_ && playing_; }
  bool IsComplete() const { return complete_; }
  bool IsBackwards() const { return backwards_; }
  bool IsInSequence() const { return parent_ != nullptr; }
  bool autoKill() const { return autoKill_; }
  UpdatePhase updatePhase() const { return phase_; }
  bool independentUpdate() const { return independent_; }
  Ease ease() const { return ease_; }
  LoopType loopType() const { return loopType_; }
  // One loop's duration in seconds.
  float duration() const { return Duration(false); }
  // Seconds stepped so far, the delay included.
  float elapsed() const { return delayElapsed_ + position_; }
  float Duration(bool includeLoops = true) const;
  float Elapsed(bool includeLoops = true) const;
  float ElapsedPercentage(bool includeLoops = true) const;
  float ElapsedDirectionalPercentage() const;
  int CompletedLoops() const { return completedLoops_; }
  int Loops() const { return loops_; }
  float Delay() const { return delay_; }
  float ElapsedDelay() const { return delayElapsed_; }

 protected:
  explicit TweenBase(TweenKind kind);
  virtual float LoopDuration() const = 0;
  // Once, before the first change: read start values, apply relative, from, speed settings.
  virtual void Startup() {}
  // The value at `local` seconds into a loop (0 to LoopDuration()), the loop going backwards for
  // odd yoyo loops; loopIndex counts whole loops before this one.
  virtual void ApplyAt(float local, bool backwardsLoop, int loopIndex) = 0;
  // Drops what the tween holds that may refer back to it (setters, callbacks).
  virtual void Release();
  float EasedFraction(float local, float loopDuration) const;

 private:
  friend class Tween;
  friend class Sequence;
  void Step(float dt);
  // Moves to `to` seconds of playing time; fires the callbacks it passes.
  void MoveTo(float to, bool fireCallbacks);
  void Finish();
  void EnsureStarted();
  bool LinkAllowsStep();
  void RunCallback(const TweenCallback& cb);

  bool active_ = true;
  bool playing_ = true;
  bool started_ = false;
  bool complete_ = false;
  bool backwards_ = false;
  bool autoKill_ = true;
  bool relative_ = false;
  bool speedBased_ = false;
  bool independent_ = false;
  bool linkPaused_ = false;
  int loops_ = 1;
  int completedLoops_ = 0;
  LoopType loopType_ = LoopType::Restart;
  Ease ease_ = Ease::Linear;
  float overshoot_ = 1.70158f;
  float period_ = 0;
  // Shared, so a step holds the ease it calls without copying it: the ease may set another.
  std::shared_ptr<const EaseFunction> customEase_;
  float delay_ = 0;
  float delayElapsed_ = 0;
  float position_ = 0;  // seconds of playing time, loops included
  UpdatePhase phase_ = UpdatePhase::Normal;
  Ref<GameObject> link_;
  bool linked_ = false;
  TargetLink linkBehaviour_ = TargetLink::KillOnDestroy;
  Sequence* parent_ = nullptr;
  int levels_ = 0;  // sequence levels from this tween down: 0 for a tweener

 protected:
  bool relative() const { return relative_; }
  bool speedBased() const { return speedBased_; }
  // Whether a tween that was given a target has lost it (the target was destroyed).
  bool TargetGone() const { return target.get() && !target; }
  // Killing a sequence kills what it holds.
  virtual void OnKilled() {}
};

// A tween of one float (and the base of the typed tweeners).
class Tweener : public TweenBase {
 public:
  QEL_TYPE(Tweener, "Engine.Tweener", TweenBase)
  using Setter = FloatSetter;
  using Getter = FloatGetter;

  Tweener(Setter setter, float start, float end, float duration);
  // The start value is read from the getter when the tween starts.
  Tweener(Getter getter, Setter setter, float end, float duration);

  // Chaining forms of the settings, as earlier versions of the package gave them.
  std::shared_ptr<Tweener> OnComplete(std::function<void()> callback);
  std::shared_ptr<Tweener> SetEase(Ease ease, float overshootOrAmplitude = 1.70158f, float period = 0);
  std::shared_ptr<Tweener> SetEase(EaseFunction custom);
  std::shared_ptr<Tweener> SetDelay(float seconds);
  std::shared_ptr<Tweener> SetLoops(int loops, LoopType type = LoopType::Restart);

  // Runs from the end value given to the current one ("from" tween).
  void From(bool relative = false);
  // New start or end value; a new duration when newDuration > 0. Restarts nothing.
  virtual void ChangeStartValue(float value, float newDuration = -1);
  virtual void ChangeEndValue(float value, float newDuration = -1);
  virtual void ChangeValues(float start, float end, float newDuration = -1);
  float startValue() const { return start_; }
  float endValue() const { return end_; }

 protected:
  explicit Tweener(float duration);  // typed tweeners
  float LoopDuration() const override { return duration_; }
  void Startup() override;
  void ApplyAt(float local, bool backwardsLoop, int loopIndex) override;
  void Release() override;
  std::shared_ptr<Tweener> Self();

  float duration_;
  bool from_ = false;
  bool fromRelative_ = false;

 private:
  Setter setter_;
  Getter getter_;
  float start_ = 0, end_ = 0;
};

// The core tweener of a 3D vector, with its options: one axis only, whole-number snapping, or
// a path through waypoints.
class Vector3Tweener : public Tweener {
 public:
  QEL_TYPE(Vector3Tweener, "Engine.Vector3Tweener", Tweener)
  Vector3Tweener(Vector3Getter getter, Vector3Setter setter, Vector3 end, float duration);

  Vector3 startValue() const { return start_; }
  Vector3 endValue() const { return end_; }
  Vector3 changeValue() const { return end_ - start_; }
  void ChangeStartValue(Vector3 value, float newDuration = -1);
  void ChangeEndValue(Vector3 value, float newDuration = -1);
  void ChangeValues(Vector3 start, Vector3 end, float newDuration = -1);
  void SetOptions(bool snapping) { snapping_ = snapping; }
  void SetOptions(AxisMask axis, bool snapping = false);
  // A path tween: through the waypoints after the start value.
  void SetPath(std::vector<Vector3> waypoints, PathCurve curve);
  // Called with each new position's direction of travel (path tweens that turn their transform).
  std::function<void(Vector3 position, Vector3 direction)> onPathMove;

 protected:
  void Startup() override;
  void ApplyAt(float local, bool backwardsLoop, int loopIndex) override;
  void Release() override;

 private:
  Vector3 PathPoint(float fraction) const;
  Vector3Getter getter_;
  Vector3Setter setter_;
  Vector3 start_{}, end_{};
  bool startGiven_ = false;
  AxisMask axis_ = AxisMask::None;
  bool snapping_ = false;
  std::vector<Vector3> waypoints_;
  PathCurve curve_ = PathCurve::Linear;
};

// Tweens, intervals and callbacks on one time line. A tween placed in a sequence leaves the
// package's own list: the sequence steps, completes and kills it.
class Sequence : public TweenBase {
 public:
  QEL_TYPE(Sequence, "Engine.Sequence", TweenBase)
  Sequence();

  // Sequences inside sequences, the outermost counted: stepping, killing and releasing walk the
  // levels recursively, so a tween that would nest deeper is refused with std::length_error.
  static constexpr int kMaxNesting = 64;

  // Each refuses (false, logged) a tween that is killed, already in a sequence, the sequence
  // itself or one of its parents, or a sequence that has started.
  bool Append(const TweenPtr& t);
  bool Prepend(const TweenPtr& t);
  // At the start of the last Append'ed (or Prepend'ed) item.
  bool Join(const TweenPtr& t);
  bool Insert(float atPosition, const TweenPtr& t);
  void AppendInterval(float interval);
  void PrependInterval(float interval);
  void AppendCallback(TweenCallback callback);
  void PrependCallback(TweenCallback callback);
  void InsertCallback(float atPosition, TweenCallback callback);
  std::size_t size() const { return items_.size(); }

 protected:
  float LoopDuration() const override { return duration_; }
  void ApplyAt(float local, bool backwardsLoop, int loopIndex) override;
  void Release() override;
  void OnKilled() override;

 private:
  struct Item {
    TweenPtr tween;
    TweenCallback callback;
    float at = 0;
    float span = 0;
  };
  bool CanTake(const TweenPtr& t) const;
  void Shift(float by);
  void Place(const TweenPtr& t, float at);
  std::vector<Item> items_;
  float duration_ = 0;
  float lastAppendAt_ = 0;
  float lastTime_ = -1;  // time line position of the last apply (-1: none yet this loop)
  int lastLoop_ = -1;
};

// Reusable settings, given to tweens with TweenSettingsExtensions::SetAs.
class TweenParams : public ObjectBase {
 public:
  QEL_TYPE(TweenParams, "Engine.TweenParams", ObjectBase)
  static std::shared_ptr<TweenParams> Params();  // one shared instance (cleared by Clear)

  std::shared_ptr<TweenParams> Clear();
  std::shared_ptr<TweenParams> SetAutoKill(bool autoKill = true);
  std::shared_ptr<TweenParams> SetId(std::string id);
  std::shared_ptr<TweenParams> SetTarget(Ref<Object> target);
  std::shared_ptr<TweenParams> SetLoops(int loops, LoopType type = LoopType::Restart);
  std::shared_ptr<TweenParams> SetEase(Ease ease, float overshootOrAmplitude = 1.70158f, float period = 0);
  std::shared_ptr<TweenParams> SetEase(EaseFunction custom);
  std::shared_ptr<TweenParams> SetDelay(float delay);
  std::shared_ptr<TweenParams> SetRelative(bool relative = true);
  std::shared_ptr<TweenParams> SetSpeedBased(bool speedBased = true);
  std::shared_ptr<TweenParams> SetUpdate(UpdatePhase phase, bool independentUpdate = false);
  std::shared_ptr<TweenParams> OnStart(TweenCallback cb);
  std::shared_ptr<TweenParams> OnPlay(TweenCallback cb);
  std::shared_ptr<TweenParams> OnRewind(TweenCallback cb);
  std::shared_ptr<TweenParams> OnUpdate(TweenCallback cb);
  std::shared_ptr<TweenParams> OnStepComplete(TweenCallback cb);
  std::shared_ptr<TweenParams> OnComplete(TweenCallback cb);
  std::shared_ptr<TweenParams> OnKill(TweenCallback cb);

  void ApplyTo(TweenBase& t) const;

 private:
  std::shared_ptr<TweenParams> Self() { return std::static_pointer_cast<TweenParams>(shared_from_this()); }
  bool autoKill_ = true;
  std::string id_;
  Ref<Object> target_;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool easeSet_ = false;
  Ease ease_ = Ease::Linear;
  float overshoot_ = 1.70158f, period_ = 0;
  EaseFunction customEase_;
  float delay_ = 0;
  bool relative_ = false, speedBased_ = false;
  UpdatePhase phase_ = UpdatePhase::Normal;
  bool independent_ = false;
  TweenCallback onStart_, onPlay_, onRewind_, onUpdate_, onStepComplete_, onComplete_, onKill_;
};

// The package's entry: creation, control of every tween by id or target, defaults, stepping.
class Tween {
 public:
  // A duration <= 0 (or NaN) ends the tween at its first step.
  static std::shared_ptr<Tweener> To(Tweener::Setter setter, float start, float end, float duration);
  static std::shared_ptr<Tweener> To(FloatGetter getter, FloatSetter setter, float end, float duration);
  static std::shared_ptr<Vector3Tweener> To(Vector3Getter getter, Vector3Setter setter, Vector3 end, float duration);
  static std::shared_ptr<Sequence> NewSequence();

  // Controls by id, by target or of all tweens; each returns how many tweens it reached.
  static int Kill(const std::string& id, bool complete = false);
  static int Kill(const Ref<Object>& target, bool complete = false);
  // Stops every active tween (completing each when asked); returns how many were stopped.
  static int KillAll(bool complete = false);
  static int Complete(const std::string& id);
  static int CompleteAll();
  static int Pause(const std::string& id);
  static int PauseAll();
  static int Play(const std::string& id);
  static int PlayAll();
  static int Restart(const std::string& id);
  static int RestartAll();
  static int Rewind(const std::string& id);
  static int RewindAll();
  static bool IsTweening(const std::string& id);
  static int TotalPlayingTweens();
  // Active tweens (killed ones and those inside sequences not counted).
  static std::size_t Count();

  // Defaults for new tweens, and the package's own settings.
  static inline Ease defaultEase = Ease::Linear;
  static inline LoopType defaultLoopType = LoopType::Restart;
  static inline AutoStart defaultAutoStart = AutoStart::All;
  static inline bool defaultAutoKill = true;
  static inline UpdatePhase defaultUpdatePhase = UpdatePhase::Normal;
  static inline bool defaultTimeScaleIndependent = false;
  static inline float timeScale = 1;  // multiplies every tween's time
  static inline TweenLogLevel logLevel = TweenLogLevel::Default;

  // The frame loop's phases: Normal (scaled delta of the frame), Late, Fixed (fixed delta).
  static void StepAll(float scaledDelta);
  static void StepLate();
  static void StepFixed();
  // Moves the Manual tweens.
  static void ManualUpdate(float deltaTime, float unscaledDeltaTime);
  static void ResetForTests();

 private:
  friend class TweenBase;
  friend class Sequence;
  friend class ShortcutExtensions;
  static void Register(const TweenPtr& t);
  static void StepPhase(UpdatePhase phase, float scaled, float unscaled);
  template <class F>
  static int ForEach(F f);
};

// Virtual tweens: values that change without a target, delayed calls and eased values.
class VirtualTween {
 public:
  static std::shared_ptr<Tweener> Float(float from, float to, float duration, TweenCallbackFloat onVirtualUpdate);
  static std::shared_ptr<Vector3Tweener> Vector3To(Vector3 from, Vector3 to, float duration,
                                                   std::function<void(Vector3)> onVirtualUpdate);
  // Calls back after `delay` seconds (unscaled time unless ignoreTimeScale is false).
  static TweenPtr DelayedCall(float delay, TweenCallback callback, bool ignoreTimeScale = true);
  static float EasedValue(float from, float to, float lifetimePercentage, Ease ease);
  static float EasedValue(float from, float to, float lifetimePercentage, Ease ease, float overshoot);
  static float EasedValue(float from, float to, float lifetimePercentage, Ease ease, float amplitude, float period);
  static float EasedValue(float from, float to, float lifetimePercentage, const EaseFunction& custom);
};

// Custom eases made from the built-in ones.
class EaseFactory {
 public:
  // The ease in steps of 1/motionFps seconds (an animation at a low frame rate).
  static EaseFunction StopMotion(int motionFps, Ease ease = Ease::Linear);
  static EaseFunction StopMotion(int motionFps, EaseFunction custom);
};

// The chaining forms of the settings, and the sequence's building calls: each returns its tween.
class TweenSettingsExtensions {
 public:
  static TweenPtr SetAutoKill(const TweenPtr& t, bool autoKill = true);
  static TweenPtr SetId(const TweenPtr& t, std::string id);
  static TweenPtr SetTarget(const TweenPtr& t, Ref<Object> target);
  static TweenPtr SetLoops(const TweenPtr& t, int loops, LoopType type = LoopType::Restart);
  static TweenPtr SetEase(const TweenPtr& t, Ease ease, float overshootOrAmplitude = 1.70158f, float period = 0);
  static TweenPtr SetEase(const TweenPtr& t, EaseFunction custom);
  static TweenPtr SetDelay(const TweenPtr& t, float delay);
  static TweenPtr SetRelative(const TweenPtr& t, bool relative = true);
  static TweenPtr SetSpeedBased(const TweenPtr& t, bool speedBased = true);
  static TweenPtr SetUpdate(const TweenPtr& t, UpdatePhase phase, bool independentUpdate = false);
  static TweenPtr SetLink(const TweenPtr& t, const Ref<GameObject>& object, TargetLink link = TargetLink::KillOnDestroy);
  static TweenPtr SetAs(const TweenPtr& t, const TweenBase& from);
  static TweenPtr SetAs(const TweenPtr& t, const TweenParams& params);
  static TweenPtr OnStart(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnPlay(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnPause(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnRewind(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnUpdate(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnStepComplete(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnComplete(const TweenPtr& t, TweenCallback cb);
  static TweenPtr OnKill(const TweenPtr& t, TweenCallback cb);
  static std::shared_ptr<Tweener> From(const std::shared_ptr<Tweener>& t, bool relative = false);
  static std::shared_ptr<Vector3Tweener> SetOptions(const std::shared_ptr<Vector3Tweener>& t, AxisMask axis,
                                                    bool snapping = false);
  static std::shared_ptr<Sequence> Append(const std::shared_ptr<Sequence>& s, const TweenPtr& t);
  static std::shared_ptr<Sequence> Prepend(const std::shared_ptr<Sequence>& s, const TweenPtr& t);
  static std::shared_ptr<Sequence> Join(const std::shared_ptr<Sequence>& s, const TweenPtr& t);
  static std::shared_ptr<Sequence> Insert(const std::shared_ptr<Sequence>& s, float atPosition, const TweenPtr& t);
  static std::shared_ptr<Sequence> AppendInterval(const std::shared_ptr<Sequence>& s, float interval);
  static std::shared_ptr<Sequence> PrependInterval(const std::shared_ptr<Sequence>& s, float interval);
  static std::shared_ptr<Sequence> AppendCallback(const std::shared_ptr<Sequence>& s, TweenCallback cb);
  static std::shared_ptr<Sequence> PrependCallback(const std::shared_ptr<Sequence>& s, TweenCallback cb);
  static std::shared_ptr<Sequence> InsertCallback(const std::shared_ptr<Sequence>& s, float atPosition, TweenCallback cb);
};

// The controls and queries as functions of a tween (null or killed tweens answer 0 or false).
class TweenExtensions {
 public:
  static void Complete(const TweenPtr& t);
  static void Kill(const TweenPtr& t, bool complete = false);
  static void Pause(const TweenPtr& t);
  static void Play(const TweenPtr& t);
  static void PlayForward(const TweenPtr& t);
  static void PlayBackwards(const TweenPtr& t);
  static void TogglePause(const TweenPtr& t);
  static void Flip(const TweenPtr& t);
  static void Restart(const TweenPtr& t, bool includeDelay = true);
  static void Rewind(const TweenPtr& t, bool includeDelay = true);
  static void Goto(const TweenPtr& t, float to, bool andPlay = false);
  static bool IsActive(const TweenPtr& t);
  static bool IsPlaying(const TweenPtr& t);
  static bool IsComplete(const TweenPtr& t);
  static bool IsBackwards(const TweenPtr& t);
  static float Duration(const TweenPtr& t, bool includeLoops = true);
  static float Elapsed(const TweenPtr& t, bool includeLoops = true);
  static float ElapsedPercentage(const TweenPtr& t, bool includeLoops = true);
  static int CompletedLoops(const TweenPtr& t);
  static int Loops(const TweenPtr& t);
  static float Delay(const TweenPtr& t);
};

// Tweens of a transform, targeting it (Tween::Kill(transform) stops them, and they end when it
// is destroyed).
class ShortcutExtensions {
 public:
  using V3 = std::shared_ptr<Vector3Tweener>;
  static V3 Move(const Ref<Transform>& t, Vector3 end, float duration, bool snapping = false);
  static V3 MoveX(const Ref<Transform>& t, float end, float duration, bool snapping = false);
  static V3 MoveY(const Ref<Transform>& t, float end, float duration, bool snapping = false);
  static V3 MoveZ(const Ref<Transform>& t, float end, float duration, bool snapping = false);
  static V3 LocalMove(const Ref<Transform>& t, Vector3 end, float duration, bool snapping = false);
  static V3 LocalMoveX(const Ref<Transform>& t, float end, float duration, bool snapping = false);
  static V3 LocalMoveY(const Ref<Transform>& t, float end, float duration, bool snapping = false);
  static V3 LocalMoveZ(const Ref<Transform>& t, float end, float duration, bool snapping = false);
  static V3 Rotate(const Ref<Transform>& t, Vector3 endEuler, float duration, RotationMode mode = RotationMode::Fast);
  static V3 LocalRotate(const Ref<Transform>& t, Vector3 endEuler, float duration,
                        RotationMode mode = RotationMode::Fast);
  static V3 Scale(const Ref<Transform>& t, Vector3 end, float duration);
  static V3 Scale(const Ref<Transform>& t, float end, float duration);
  static V3 ScaleX(const Ref<Transform>& t, float end, float duration);
  static V3 ScaleY(const Ref<Transform>& t, float end, float duration);
  static V3 ScaleZ(const Ref<Transform>& t, float end, float duration);
  static V3 Path(const Ref<Transform>& t, std::vector<Vector3> waypoints, float duration,
                 PathCurve curve = PathCurve::Linear, PathLookMode look = PathLookMode::None);
  static V3 LocalPath(const Ref<Transform>& t, std::vector<Vector3> waypoints, float duration,
                      PathCurve curve = PathCurve::Linear, PathLookMode look = PathLookMode::None);
  // The controls of the tweens targeting the transform; each returns how many it reached.
  static int Kill(const Ref<Transform>& t, bool complete = false);
  static int Complete(const Ref<Transform>& t);
  static int Pause(const Ref<Transform>& t);
  static int Play(const Ref<Transform>& t);
  static int Restart(const Ref<Transform>& t);
};

}  // namespace engine
