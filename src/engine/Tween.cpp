/*
 * Animates floats and vectors over time, alone or nested in sequences. Factories such as Tween::To
 * put a new tween in one shared registry; StepPhase walks it for an update phase, and Step uses up
 * the delay, reads start values on the first move and hands a total position to MoveTo. MoveTo
 * turns that into a loop and a local time, and ApplyAt writes the eased value through a setter or,
 * in a sequence, moves the children. Loops and delay must be set before the first step. Killing
 * only marks a tween; StepPhase later drops it and frees its callables.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace engine {
namespace {

// State shared by the static Tween functions. `stepping` is true while StepPhase runs: it refuses
// nested steps and tells ResetForTests that a callable may be executing right now.
struct Registry {
  std::vector<TweenPtr> tweens;  // top-level tweens; those placed in a sequence leave
  bool stepping = false;
};
// A function-local static is built on first use, so a tween may be created during another file's
// static initialisation.
Registry& R() {
  static Registry registry;
  return registry;
}

// Turns NaN and infinities into 0, so that one bad input does not spread through the arithmetic
// into a setter.
float Clean(float v) { return std::isfinite(v) ? v : 0.0f; }

// The easing equations on t in [0, 1]; 0 and 1 map to themselves.
float Bounce(float t) {
  // Four parabolas of the same steepness, 7.5625 being 2.75 squared. The first climbs from 0 to 1
  // at t = 1/2.75; the others dip to 0.75, 0.9375 and 0.984375 at their middles and meet at 1. At
  // t = 2/2.75, for example, the second arc gives 7.5625 * (0.5/2.75)^2 + 0.75 = 1, where the
  // third takes over.
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}

// A sine wave under an exponential envelope. The phase shift s is chosen so that the wave starts
// or ends exactly on the line: with a = 1 and s = p/4 the out form at t = 0 is sin(-PI/2) + 1 = 0.
// A period of 0 or less means 0.3.
float Elastic(float t, float amplitude, float period, bool in) {
  const float p = period > 0 ? period : 0.3f;
  float a = amplitude, s;
  // An amplitude below 1 could not reach the target, so it counts as 1. This also keeps 1 / a
  // within the range of asin in the other branch.
  if (a < 1) {
    a = 1;
    s = p / 4;
  } else {
    s = p / (2 * Mathf::PI) * std::asin(1 / a);
  }
  if (in) {
    // The in form counts time from the end, so the envelope grows from 2^-10 towards 1 as t nears
    // 1.
    t -= 1;
    return -(a * std::pow(2.0f, 10 * t) * std::sin((t - s) * (2 * Mathf::PI) / p));
  }
  return a * std::pow(2.0f, -10 * t) * std::sin((t - s) * (2 * Mathf::PI) / p) + 1;
}

float Flash(float t, float steps) {
  // Ticks between 0 and 1 `steps` times, settling at 1.
  const float n = std::max(1.0f, std::round(steps > 0 ? steps : 3));
  // The phase runs 0 to 2 per up-and-down and is folded into a triangle wave. The wave's weight is
  // 1 - t, so it fades into the plain line. With 2 steps, t = 0.5 gives tri = 1 and 0.5 + 0.5 *
  // 0.5 = 0.75; t = 0.75 gives tri = 0.5 and 0.75 - 0.25 * 0.25 = 0.6875.
  const float phase = std::fmod(t * n, 2.0f);
  const float tri = phase < 1 ? phase : 2 - phase;
  return std::clamp(t + (tri - t) * (1 - t), 0.0f, 1.0f);
}

}  // namespace

// Uses the overshoot of 1.70158, which makes the Back curves pass their target by about 10%.
// Period 0 lets Elastic fall back to its own default, and the Flash curves round 1.70158 to 2
// steps.
float Evaluate(Ease ease, float t) { return Evaluate(ease, t, 1.70158f, 0); }

// `o` has a different meaning per family: overshoot for Back, amplitude for Elastic, number of
// steps for Flash. The other curves ignore it, and only Elastic reads `period`.
float Evaluate(Ease ease, float t, float o, float period) {
  // Written as a negation so that NaN also gives 0. The two early returns make the ends exact for
  // curves that only come close to them, such as InExpo, which tends to 2^-10 at t = 0.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  const float PI = Mathf::PI;
  switch (ease) {
    case Ease::Unset:
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * PI / 2);
    case Ease::OutSine: return std::sin(t * PI / 2);
    case Ease::InOutSine: return -(std::cos(PI * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    // The InOut curves join a half-size in curve to its mirror image. Both halves must give 0.5 at
    // t = 0.5, here 2 * 0.25 and 1 - 2 * 0.25, or the value would jump in the middle.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      const float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::InOutCubic: {
      const float u = 1 - t;
      return t < 0.5f ? 4 * t * t * t : 1 - 4 * u * u * u;
    }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart: return t < 0.5f ? 8 * std::pow(t, 4.0f) : 1 - 8 * std::pow(1 - t, 4.0f);
    case Ease::InQuint: return std::pow(t, 5.0f);
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint: return t < 0.5f ? 16 * std::pow(t, 5.0f) : 1 - 16 * std::pow(1 - t, 5.0f);
    case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
    case Ease::InElastic: return Elastic(t, o, period, true);
    case Ease::OutElastic: return Elastic(t, o, period, false);
    case Ease::InOutElastic:
      return t < 0.5f ? Elastic(2 * t, o, period, true) / 2 : (Elastic(2 * t - 1, o, period, false) + 1) / 2;
    // Negative while t < o / (o + 1), about 0.63 for the default overshoot: this is the pull
    // backwards before the move. Callers must therefore not assume a result within 0 to 1.
    case Ease::InBack: return t * t * ((o + 1) * t - o);
    case Ease::OutBack: {
      const float u = t - 1;
      return u * u * ((o + 1) * u + o) + 1;
    }
    case Ease::InOutBack: {
      // Each half is scaled by 1/2, which would also halve the overshoot. Raising 1.70158 to about
      // 2.595 doubles the dip of the full curve to about 0.2, so each half still overshoots by
      // about 0.1.
      const float s = o * 1.525f;
      return t < 0.5f ? (4 * t * t * ((s + 1) * 2 * t - s)) / 2
                      : ((2 * t - 2) * (2 * t - 2) * ((s + 1) * (2 * t - 2) + s) + 2) / 2;
    }
    // Bounce is written as the out form; the in form is the same curve turned round in both time
    // and value.
    case Ease::InBounce: return 1 - Bounce(1 - t);
    case Ease::OutBounce: return Bounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - Bounce(1 - 2 * t)) / 2 : (1 + Bounce(2 * t - 1)) / 2;
    case Ease::Flash: return Flash(t, o);
    case Ease::InFlash: return Flash(t * t, o);
    case Ease::OutFlash: return Flash(t * (2 - t), o);
    case Ease::InOutFlash: return Flash(t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t), o);
  }
  // Reached only for a value outside the enumerators handled above, which then acts as Linear.
  return t;
}

// ---------------------------------------------------------------- TweenBase

TweenBase::TweenBase(TweenKind kind) : Sequenceable(kind) {
  // The defaults are copied here once, so changing them later affects only tweens made afterwards.
  autoKill_ = Tween::defaultAutoKill;
  loopType_ = Tween::defaultLoopType;
  // Unset is replaced here and in SetEase, so reading the ease back gives Linear instead.
  ease_ = Tween::defaultEase == Ease::Unset ? Ease::Linear : Tween::defaultEase;
  phase_ = Tween::defaultUpdatePhase;
  independent_ = Tween::defaultTimeScaleIndependent;
  const AutoStart a = Tween::defaultAutoStart;
  // All starts both kinds. Otherwise a sequence plays at once only under AutoStart::Sequences, and
  // any other tween only under AutoStart::Tweeners.
  playing_ = a == AutoStart::All || (kind == TweenKind::Sequence ? a == AutoStart::Sequences : a == AutoStart::Tweeners);
}

TweenBase::~TweenBase() = default;

void TweenBase::SetLoops(int loops, LoopType type) {
  if (started_) return;  // the time line of a running tween stays as it is
  // 0 counts as a single loop, and every negative count is stored as -1, meaning endless. Other
  // code tests loops_ < 0 for that.
  loops_ = loops == 0 ? 1 : (loops < 0 ? -1 : loops);
  loopType_ = type;
}

// Clears any custom ease, because EasedFraction prefers a custom one; without this a named ease
// set later would have no effect.
void TweenBase::SetEase(Ease ease, float overshootOrAmplitude, float period) {
  ease_ = ease == Ease::Unset ? Ease::Linear : ease;
  overshoot_ = Clean(overshootOrAmplitude);
  period_ = Clean(period);
  customEase_ = nullptr;
}

void TweenBase::SetEase(EaseFunction custom) {
  // Held through a shared pointer to const, so EasedFraction can keep the function alive by
  // copying a pointer. An empty function brings back the named ease.
  customEase_ = custom ? std::make_shared<const EaseFunction>(std::move(custom)) : nullptr;
}

void TweenBase::SetDelay(float seconds) {
  // Like the loop count, the delay is fixed once the tween has started. A negative or non-finite
  // delay becomes 0.
  if (started_) return;
  delay_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void TweenBase::SetUpdate(UpdatePhase phase, bool independentUpdate) {
  phase_ = phase;
  independent_ = independentUpdate;
}

void TweenBase::SetLink(const Ref<GameObject>& object, TargetLink link) {
  link_ = object;
  // Remembers that an object was given at all. LinkAllowsStep needs this to tell a link whose
  // object has gone, which kills the tween, from a tween that never had a link.
  linked_ = object.get() != nullptr;
  linkBehaviour_ = link;
}

// A custom ease receives the time and the loop duration, not a fraction, and its result is cleaned
// but not clamped. A loop without length is at its end, so the answer is 1.
float TweenBase::EasedFraction(float local, float loopDuration) const {
  if (!(loopDuration > 0)) return 1;
  if (customEase_) {
    const auto ease = customEase_;  // held: the ease may replace or clear itself
    return Clean((*ease)(local, loopDuration, overshoot_, period_));
  }
  return Evaluate(ease_, local / loopDuration, overshoot_, period_);
}

// The delay is not counted. Three loops of 2 seconds give 6 with loops and 2 without; endless
// loops give infinity, so callers that do arithmetic with the result must test for it.
float TweenBase::Duration(bool includeLoops) const {
  const float d = LoopDuration();
  if (!includeLoops) return d;
  return loops_ < 0 ? std::numeric_limits<float>::infinity() : d * static_cast<float>(loops_);
}

// position_ runs across all loops. With loops of 2 seconds and position_ = 5, two loops are
// complete and 5 - 4 = 1 second of the current one has passed.
float TweenBase::Elapsed(bool includeLoops) const {
  if (includeLoops) return position_;
  const float d = LoopDuration();
  // At completion completedLoops_ equals the loop count, and the subtraction below would give 0 in
  // place of a full loop.
  if (complete_) return d;
  return d > 0 ? position_ - d * static_cast<float>(completedLoops_) : 0;
}

float TweenBase::ElapsedPercentage(bool includeLoops) const {
  const float total = Duration(includeLoops);
  // No ratio exists for a zero or infinite length, so only the completed state can be told: 1 or
  // 0.
  if (!(total > 0) || !std::isfinite(total)) return complete_ ? 1.0f : 0.0f;
  return std::clamp(Elapsed(includeLoops) / total, 0.0f, 1.0f);
}

float TweenBase::ElapsedDirectionalPercentage() const {
  const float p = ElapsedPercentage(false);
  // Odd loops of a yoyo run from the end back to the start: a quarter of the way into the second
  // loop, the result is 0.75.
  return loopType_ == LoopType::Yoyo && completedLoops_ % 2 == 1 ? 1 - p : p;
}

void TweenBase::RunCallback(const TweenCallback& cb) {
  if (!cb) return;
  const TweenCallback copy = cb;  // the callback may replace itself
  copy();
}

// Deferred until the first move, so getters read the value as it is after the delay, not at
// creation. started_ is set before anything runs, which stops a callback that steps or completes
// this tween from starting it twice. onStart and onPlay may kill the tween, so callers test
// active_ afterwards.
void TweenBase::EnsureStarted() {
  if (started_) return;
  started_ = true;
  Startup();
  RunCallback(onStart);
  RunCallback(onPlay);
}

// Returns whether Step may go on, killing the tween when its target or linked object is gone. A
// killed tween must not reach its setter in the same step.
bool TweenBase::LinkAllowsStep() {
  if (TargetGone()) {
    if (Tween::logLevel == TweenLogLevel::Verbose) Debug::LogWarning("Tween killed: its target was destroyed");
    Kill(false);
    return false;
  }
  if (!linked_) return true;
  if (!link_) {
    Kill(false);
    return false;
  }
  const bool enabled = link_->activeInHierarchy();
  switch (linkBehaviour_) {
    case TargetLink::KillOnDestroy: return true;
    case TargetLink::KillOnDisable:
      if (!enabled) Kill(false);
      return enabled;
    case TargetLink::PauseOnDisable: return enabled;
    // Only the step is skipped. playing_ stays true, so the tween goes on by itself once the
    // object is active again.
    case TargetLink::PauseOnDisablePlayOnEnable: return enabled;
  }
  return true;
}

// `to` is a time over all loops, without the delay; a negative or non-finite one counts as 0. With
// 3 loops of 2 seconds, 5 means loop index 2 at local time 1, and 6 or more means the end. Every
// change of position goes through here, and completedLoops_, position_ and complete_ are updated
// before the value is applied.
void TweenBase::MoveTo(float to, bool fireCallbacks) {
  const float d = LoopDuration();
  if (!std::isfinite(to) || to < 0) to = 0;
  const int before = completedLoops_;
  // A loop without length ends at once, even when looping for ever. This test also keeps the
  // division by d below away from zero.
  const bool reachedEnd = !(d > 0) || (loops_ > 0 && to >= d * static_cast<float>(loops_));
  if (reachedEnd) {
    const int loops = loops_ > 0 ? loops_ : 1;
    position_ = d > 0 ? d * static_cast<float>(loops) : 0;
    // Marked first: a setter or callback that completes or kills the tween again does nothing.
    const bool wasComplete = complete_;
    complete_ = true;
    completedLoops_ = loops;
    // The end is applied as the full length of the last loop, not as time 0 of a loop after it,
    // which would write the start value. With 2 yoyo loops, last = 1 is odd, so the tween ends
    // back on its start.
    const int last = loops - 1;
    ApplyAt(d > 0 ? d : 0, loopType_ == LoopType::Yoyo && last % 2 == 1, last);
    // A tween that was already complete gets its value written again but reports nothing twice.
    if (!fireCallbacks || wasComplete) return;
    RunCallback(onUpdate);
    if (completedLoops_ > before) RunCallback(onStepComplete);
    RunCallback(onComplete);
    // A child of a sequence stays alive, since the sequence may loop or run back over it. active_
    // is tested again because a callback above may have killed the tween.
    if (autoKill_ && !parent_ && active_) Kill(false);
    return;
  }
  complete_ = false;
  position_ = to;
  // A time exactly on a boundary belongs to the next loop: 4 seconds with loops of 2 gives loop 2
  // at local time 0.
  const int loop = static_cast<int>(std::floor(to / d));
  completedLoops_ = loop;
  ApplyAt(to - d * static_cast<float>(loop), loopType_ == LoopType::Yoyo && loop % 2 == 1, loop);
  if (!fireCallbacks) return;
  RunCallback(onUpdate);
  // Fires once per move, however many loops the move passed over, and not when moving backwards.
  if (completedLoops_ > before) RunCallback(onStepComplete);
}

void TweenBase::Step(float dt) {
  // A completed tween that was not killed takes no more forward steps but can still be played
  // backwards.
  if (!active_ || !playing_ || (complete_ && !backwards_)) return;
  if (!LinkAllowsStep()) return;
  // The tween's own scale applies to the delay as well. A negative scale stops time here; running
  // backwards is the job of backwards_.
  dt = Clean(dt * timeScale);
  if (dt < 0) dt = 0;
  // What is left of the step after the delay is used at once, so no time is lost. With a delay of
  // 0.5, 0.4 already waited and dt = 0.3, the delay takes 0.1 and the tween moves by 0.2. Playing
  // backwards skips the delay.
  if (!backwards_ && delayElapsed_ < delay_) {
    const float use = std::min(dt, delay_ - delayElapsed_);
    delayElapsed_ += use;
    dt -= use;
    if (delayElapsed_ < delay_) return;
  }
  EnsureStarted();
  if (!active_) return;
  if (backwards_) {
    const float to = position_ - dt;
    if (to <= 0) {
      MoveTo(0, true);
      // Back at the start the tween stops but stays active. playing_ is cleared before onRewind
      // runs, so that callback can start it again with PlayForward.
      playing_ = false;
      RunCallback(onRewind);
      return;
    }
    MoveTo(to, true);
    return;
  }
  MoveTo(position_ + dt, true);
}

// With `complete`, the tween first jumps to its end with all callbacks, unless it loops for ever
// and has no end. The tween itself stays in the registry until StepPhase drops it.
void TweenBase::Kill(bool complete) {
  if (!active_) return;
  if (complete && !complete_ && loops_ >= 0) {
    EnsureStarted();
    if (active_) MoveTo(Duration(true), true);
  }
  // MoveTo may already have killed the tween through auto-kill or a callback; without this second
  // test onKill would run twice.
  if (!active_) return;
  // Cleared before onKill, so a Kill from inside that callback returns at the top. OnKilled comes
  // last and lets a sequence pass the kill on to its children.
  active_ = false;
  playing_ = false;
  RunCallback(onKill);
  OnKilled();
}

// Endless tweens are left alone because there is no end to jump to. With auto-kill on, MoveTo also
// kills a top-level tween here.
void TweenBase::Complete() {
  if (!active_ || loops_ < 0 || complete_) return;
  EnsureStarted();
  if (active_) MoveTo(Duration(true), true);
}

void TweenBase::Pause() {
  if (!active_ || !playing_) return;
  playing_ = false;
  RunCallback(onPause);
}

void TweenBase::Play() {
  if (!active_ || playing_) return;
  playing_ = true;
  // Before the first move nothing is reported here; EnsureStarted fires onPlay then, so the first
  // start is announced once.
  if (started_) RunCallback(onPlay);
}

void TweenBase::PlayForward() {
  backwards_ = false;
  Play();
}

// Works on a completed tween too, since Step lets it pass when backwards_ is set. If the tween is
// already playing, only the direction changes and onPlay does not run.
void TweenBase::PlayBackwards() {
  backwards_ = true;
  Play();
}

void TweenBase::TogglePause() {
  if (playing_)
    Pause();
  else
    Play();
}

// Changes the direction only; a paused tween stays paused.
void TweenBase::Flip() { backwards_ = !backwards_; }

// Returns to time 0 and stops, writing the start value without onUpdate. started_ stays set, so
// start values read on the first run are used again instead of being read anew.
void TweenBase::Rewind(bool includeDelay) {
  if (!active_) return;
  playing_ = false;
  backwards_ = false;
  if (includeDelay) delayElapsed_ = 0;
  if (started_) MoveTo(0, false);
  // Reset after MoveTo, because moving a tween without length to 0 marks it complete and would
  // leave it unable to play again.
  complete_ = false;
  completedLoops_ = 0;
  RunCallback(onRewind);
}

void TweenBase::Restart(bool includeDelay) {
  if (!active_) return;
  Rewind(includeDelay);
  // Set directly rather than through Play, so onPlay does not fire; onRewind has already run
  // inside Rewind and may have killed nothing but paused state, which this line overrides.
  playing_ = true;
}

void TweenBase::Goto(float to, bool andPlay) {
  if (!active_) return;
  EnsureStarted();
  if (!active_) return;
  // Jumping counts the delay as over; otherwise the next step would still wait for it.
  delayElapsed_ = delay_;
  MoveTo(to, false);
  // A jump to the end or beyond completes the tween without onComplete and without auto-kill, so
  // it stays active but does not play.
  playing_ = andPlay && !complete_;
}

// Drops the callables, which may capture a handle to this very tween and so keep it alive for
// ever. Must run only when none of them is executing, as it destroys them.
void TweenBase::Release() {
  onStart = onPlay = onPause = onRewind = onUpdate = onStepComplete = onComplete = onKill = nullptr;
  customEase_ = nullptr;
}

// ---------------------------------------------------------------- Tweener

Tweener::Tweener(Setter setter, float start, float end, float duration)
    : TweenBase(TweenKind::Tweener),
      duration_(std::isfinite(duration) && duration > 0 ? duration : 0),
      setter_(setter ? std::move(setter) : Setter([](float) {})),
      start_(Clean(start)),
      end_(Clean(end)) {}

// The start of 0 only holds the place: Startup replaces it with what the getter returns.
Tweener::Tweener(Getter getter, Setter setter, float end, float duration)
    : Tweener(std::move(setter), 0, end, duration) {
  getter_ = std::move(getter);
}

// For subclasses with their own value type, such as Vector3Tweener, which bring their own setter
// and override ApplyAt.
Tweener::Tweener(float duration)
    : TweenBase(TweenKind::Tweener), duration_(std::isfinite(duration) && duration > 0 ? duration : 0) {}

// Needs the tween to be owned by a shared_ptr already, so the chained setters cannot be used from
// a constructor.
std::shared_ptr<Tweener> Tweener::Self() { return std::static_pointer_cast<Tweener>(shared_from_this()); }

std::shared_ptr<Tweener> Tweener::OnComplete(std::function<void()> callback) {
  onComplete = std::move(callback);
  return Self();
}

// The setters with this return type wrap the base versions, so that a chain keeps the Tweener
// type.
std::shared_ptr<Tweener> Tweener::SetEase(Ease ease, float overshootOrAmplitude, float period) {
  TweenBase::SetEase(ease, overshootOrAmplitude, period);
  return Self();
}

std::shared_ptr<Tweener> Tweener::SetEase(EaseFunction custom) {
  TweenBase::SetEase(std::move(custom));
  return Self();
}

std::shared_ptr<Tweener> Tweener::SetDelay(float seconds) {
  TweenBase::SetDelay(seconds);
  return Self();
}

std::shared_ptr<Tweener> Tweener::SetLoops(int loops, LoopType type) {
  TweenBase::SetLoops(loops, type);
  return Self();
}

// Only notes the wish; the ends are swapped in Startup. Calling this after the first move
// therefore changes nothing.
void Tweener::From(bool relative) {
  from_ = true;
  fromRelative_ = relative;
}

// The new start is used from the next ApplyAt on. A newDuration of 0 or less keeps the current
// duration, and the same holds for the two methods below.
void Tweener::ChangeStartValue(float value, float newDuration) {
  start_ = Clean(value);
  if (newDuration > 0) duration_ = newDuration;
}

void Tweener::ChangeEndValue(float value, float newDuration) {
  end_ = Clean(value);
  if (newDuration > 0) duration_ = newDuration;
}

void Tweener::ChangeValues(float start, float end, float newDuration) {
  start_ = Clean(start);
  end_ = Clean(end);
  if (newDuration > 0) duration_ = newDuration;
}

// Settles the ends once. With a current value of 2 and an end of 10, a plain tween runs 2 to 10, a
// relative one 2 to 12, From 10 to 2, and relative From 12 to 2.
void Tweener::Startup() {
  if (getter_) start_ = Clean(getter_());
  if (from_) {
    const float current = start_;
    start_ = fromRelative_ ? current + end_ : end_;
    end_ = current;
  } else if (relative()) {
    end_ = start_ + end_;
  }
  // For a speed-based tween the given duration is units per second until this line: a distance of
  // 10 at 5 becomes 2 seconds. It must come after the ends are settled, since it needs their
  // distance.
  if (speedBased() && duration_ > 0) duration_ = std::fabs(end_ - start_) / duration_;
}

void Tweener::ApplyAt(float local, bool backwardsLoop, int loopIndex) {
  const float d = duration_;
  // A backward yoyo loop mirrors the time, not the value, so the ease also plays in reverse: 0.5
  // into a loop of 2 seconds is read at 1.5.
  float frac = EasedFraction(backwardsLoop ? d - local : local, d);
  // EasedFraction answers 1 for a loop without length, which would be the wrong end for a backward
  // loop.
  if (!(d > 0)) frac = backwardsLoop ? 0 : 1;
  const float change = end_ - start_;
  // An Incremental loop starts where the one before ended: from 0 to 10, loop index 2 starts at 20
  // and ends at 30.
  const float base = loopType() == LoopType::Incremental ? start_ + change * static_cast<float>(loopIndex) : start_;
  // The end and start values exactly, as given.
  const float value = frac == 1 ? (loopType() == LoopType::Incremental ? base + change : end_) : frac == 0 ? base : base + change * frac;
  setter_(value);
}

void Tweener::Release() {
  TweenBase::Release();
  // A function that does nothing, rather than an empty one: calling an empty std::function throws.
  setter_ = [](float) {};
  getter_ = nullptr;
}

// ---------------------------------------------------------------- Vector3Tweener

Vector3Tweener::Vector3Tweener(Vector3Getter getter, Vector3Setter setter, Vector3 end, float duration)
    : Tweener(duration), getter_(std::move(getter)), setter_(setter ? std::move(setter) : Vector3Setter([](Vector3) {})), end_(end) {}

// Marks the start as given, so Startup does not overwrite it with the getter's value. The getter
// still serves ApplyAt for the axes that are not animated.
void Vector3Tweener::ChangeStartValue(Vector3 value, float newDuration) {
  start_ = value;
  startGiven_ = true;
  if (newDuration > 0) duration_ = newDuration;
}

void Vector3Tweener::ChangeEndValue(Vector3 value, float newDuration) {
  end_ = value;
  if (newDuration > 0) duration_ = newDuration;
}

void Vector3Tweener::ChangeValues(Vector3 start, Vector3 end, float newDuration) {
  ChangeStartValue(start, newDuration);
  end_ = end;
}

// With an axis other than None, ApplyAt writes only that component from the tween.
void Vector3Tweener::SetOptions(AxisMask axis, bool snapping) {
  axis_ = axis;
  snapping_ = snapping;
}

// The start is not part of the waypoints; PathPoint puts start_ in front of them. end_ follows the
// last waypoint, and an empty list leaves it alone.
void Vector3Tweener::SetPath(std::vector<Vector3> waypoints, PathCurve curve) {
  waypoints_ = std::move(waypoints);
  curve_ = curve;
  if (!waypoints_.empty()) end_ = waypoints_.back();
}

void Vector3Tweener::Startup() {
  if (!startGiven_ && getter_) start_ = getter_();
  if (from_) {
    const Vector3 current = start_;
    start_ = fromRelative_ ? current + end_ : end_;
    end_ = current;
  } else if (relative()) {
    end_ = start_ + end_;
    // Every waypoint is an offset from the start, not from the waypoint before it: a start of 1
    // with offsets 2 and 4 gives 3 and 5.
    for (Vector3& w : waypoints_) w = start_ + w;
  }
  if (speedBased() && duration_ > 0) {
    // Sums the straight distances from waypoint to waypoint, or the one distance to end_ without a
    // path. On a curved path this is an approximation of its length. Start 0 with points at 3 and
    // 7 has length 7, so a speed of 2 gives 3.5 seconds.
    float length = 0;
    Vector3 prev = start_;
    for (const Vector3& w : waypoints_.empty() ? std::vector<Vector3>{end_} : waypoints_) {
      length += Vector3::Distance(prev, w);
      prev = w;
    }
    duration_ = length / duration_;
  }
}

// Gives the point at fraction f of the path from start_ through the waypoints; n waypoints make n
// segments. f is clamped, so an ease that overshoots stops at the ends of a path.
Vector3 Vector3Tweener::PathPoint(float f) const {
  std::vector<Vector3> pts;
  pts.reserve(waypoints_.size() + 1);
  pts.push_back(start_);
  pts.insert(pts.end(), waypoints_.begin(), waypoints_.end());
  const std::size_t segments = pts.size() - 1;
  if (segments == 0) return start_;
  f = std::clamp(f, 0.0f, 1.0f);
  if (curve_ == PathCurve::Linear) {
    // By length, so the speed along the path is even.
    std::vector<float> lengths(segments);
    float total = 0;
    // Stores each segment's length and adds it to the total in one go.
    for (std::size_t i = 0; i < segments; ++i) total += lengths[i] = Vector3::Distance(pts[i], pts[i + 1]);
    // All points coincide, and dividing by a length would not work.
    if (!(total > 0)) return pts.back();
    float along = f * total;
    // Walks off whole segments until the rest fits into one. With lengths 1 and 3 and f = 0.5,
    // `along` starts at 2, the first segment takes 1, and the point lies 1/3 into the second.
    for (std::size_t i = 0; i < segments; ++i) {
      // The last segment accepts whatever is left, so a rounding error cannot carry the search
      // past the end.
      if (along <= lengths[i] || i + 1 == segments)
        return lengths[i] > 0 ? Vector3::LerpUnclamped(pts[i], pts[i + 1], along / lengths[i]) : pts[i + 1];
      along -= lengths[i];
    }
    return pts.back();
  }
  // Catmull-Rom through every point, one segment per pair, the ends repeated.
  const float scaled = f * static_cast<float>(segments);
  // At f = 1 the scaled value equals the number of segments; the minimum keeps i on the last one,
  // with t = 1. Three segments at f = 0.5 give i = 1 and t = 0.5. Each segment gets the same share
  // of f, whatever its length.
  const std::size_t i = std::min(segments - 1, static_cast<std::size_t>(scaled));
  const float t = scaled - static_cast<float>(i);
  const Vector3 p0 = pts[i == 0 ? 0 : i - 1], p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2 < pts.size() ? i + 2 : i + 1];
  const float t2 = t * t, t3 = t2 * t;
  // The cubic yields p1 at t = 0 and p2 at t = 1, so neighbouring segments meet in the waypoints;
  // p0 and p3 only shape the bend.
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 + (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) * 0.5f;
}

// Works as the float version does, with a path, an axis mask and rounding added on top. The order
// matters: the path or line gives the point, the mask then restores the other axes, and rounding
// comes last.
void Vector3Tweener::ApplyAt(float local, bool backwardsLoop, int loopIndex) {
  const float d = duration_;
  float frac = EasedFraction(backwardsLoop ? d - local : local, d);
  if (!(d > 0)) frac = backwardsLoop ? 0 : 1;
  const Vector3 change = end_ - start_;
  const Vector3 base = loopType() == LoopType::Incremental ? start_ + change * static_cast<float>(loopIndex) : start_;
  Vector3 v;
  if (!waypoints_.empty()) {
    v = PathPoint(frac);
  } else if (frac == 1) {
    v = loopType() == LoopType::Incremental ? base + change : end_;
  } else {
    v = frac == 0 ? base : base + change * frac;
  }
  if (axis_ != AxisMask::None) {
    // The other axes are read afresh on each call, so separate tweens can move X and Y of one
    // object at the same time without overwriting each other.
    Vector3 kept = getter_ ? getter_() : base;
    if (axis_ == AxisMask::X) kept.x = v.x;
    if (axis_ == AxisMask::Y) kept.y = v.y;
    if (axis_ == AxisMask::Z) kept.z = v.z;
    v = kept;
  }
  if (snapping_) v = {std::round(v.x), std::round(v.y), std::round(v.z)};
  setter_(v);
  if (onPathMove && !waypoints_.empty()) {
    // The direction looks 1% of the path ahead. At the end there is nothing ahead, so it is taken
    // from the point 1% behind; otherwise it would be zero there.
    const float ahead = std::min(1.0f, frac + 0.01f);
    Vector3 dir = PathPoint(ahead) - v;
    if (ahead <= frac) dir = v - PathPoint(std::max(0.0f, frac - 0.01f));
    // Copied, so the callback may replace or clear onPathMove while it runs.
    const auto cb = onPathMove;
    cb(v, dir);
  }
}

void Vector3Tweener::Release() {
  Tweener::Release();
  setter_ = [](Vector3) {};
  getter_ = nullptr;
  onPathMove = nullptr;
}

// ---------------------------------------------------------------- Sequence

Sequence::Sequence() : TweenBase(TweenKind::Sequence) { levels_ = 1; }

// Decides whether t may join. Refusals are logged and return false with nothing changed, but
// nesting too deep throws std::length_error, also before anything is changed.
bool Sequence::CanTake(const TweenPtr& t) const {
  const char* why = nullptr;
  if (!t)
    why = "a null tween";
  else if (!t->IsActive())
    why = "a killed tween";
  else if (t->parent_)
    why = "a tween that is already in a sequence";
  else if (started_ || !IsActive())
    why = "a tween into a sequence that has started or was killed";
  // Checks the sequences that hold this one too: taking in one of them would close a ring, and the
  // walks along parent_ would not end.
  for (const TweenBase* p = this; !why && p; p = p->parent_)
    if (p == t.get()) why = "a sequence into itself";
  if (why) {
    Debug::LogWarning(std::string("Sequence: cannot add ") + why);
    return false;
  }
  int above = 0;  // sequences holding this one
  for (const TweenBase* p = parent_; p; p = p->parent_) ++above;
  // Adds the sequences above to the deepest nesting at or below this one. With 2 above, levels_ =
  // 1 and a t of 3 levels, the result is 2 + max(1, 4) = 6.
  if (above + std::max(levels_, 1 + t->levels_) > kMaxNesting)
    throw std::length_error("Sequence: tweens cannot nest more than " + std::to_string(kMaxNesting) +
                            " sequences deep");
  return true;
}

// Expects a tween that CanTake has accepted. The loop first raises levels_ here and in the holders
// above, and stops at the first one that is already deep enough.
void Sequence::Place(const TweenPtr& t, float at) {
  for (TweenBase* p = this, *below = t.get(); p && p->levels_ < 1 + below->levels_; below = p, p = p->parent_)
    p->levels_ = 1 + below->levels_;
  // A tween that loops for ever plays one loop inside a sequence.
  if (t->loops_ < 0) t->loops_ = 1;
  // Computed after the loop count was made finite, because an infinite span would make the whole
  // sequence endless.
  const float span = t->delay_ + t->Duration(true);
  // Once parent_ is set, StepPhase passes over the tween and drops it from the registry, so from
  // then on time reaches it only through ApplyAt. The shared pointer in items_ keeps it alive.
  t->parent_ = this;
  t->playing_ = true;
  t->sequencedPosition_ = at;
  t->sequencedEndPosition_ = at + span;
  items_.push_back({t, {}, at, span});
  // Grows only when the new item ends later than everything before it; a tween laid over existing
  // ones leaves the length as it is.
  duration_ = std::max(duration_, at + span);
}

// Makes room at the front. The positions stored in the child tweens repeat those in the items, so
// both must move together.
void Sequence::Shift(float by) {
  for (Item& it : items_) {
    it.at += by;
    if (it.tween) {
      it.tween->sequencedPosition_ += by;
      it.tween->sequencedEndPosition_ += by;
    }
  }
  duration_ += by;
}

bool Sequence::Append(const TweenPtr& t) {
  if (!CanTake(t)) return false;
  // Taken before Place changes duration_. It is where Join puts its tweens: append A for 2 seconds
  // and B for 3, then join C, and B and C both start at 2.
  lastAppendAt_ = duration_;
  Place(t, duration_);
  return true;
}

bool Sequence::Prepend(const TweenPtr& t) {
  if (!CanTake(t)) return false;
  // CanTake has not touched the loop count, and Place makes it finite only later, so an endless
  // tween must count as one loop here. Its full duration would shift everything by infinity.
  const float span = t->delay_ + (t->loops_ < 0 ? t->LoopDuration() : t->Duration(true));
  Shift(span);
  // A Join after this runs alongside the prepended tween.
  lastAppendAt_ = 0;
  Place(t, 0);
  return true;
}

// Leaves lastAppendAt_ alone, so several joins in a row all start together.
bool Sequence::Join(const TweenPtr& t) {
  if (!CanTake(t)) return false;
  Place(t, lastAppendAt_);
  return true;
}

bool Sequence::Insert(float atPosition, const TweenPtr& t) {
  if (!CanTake(t)) return false;
  // A negative or non-finite position means 0. The tween may overlap others or lie beyond the end,
  // which leaves a gap, and the anchor used by Join does not change.
  Place(t, std::isfinite(atPosition) && atPosition > 0 ? atPosition : 0);
  return true;
}

void Sequence::AppendInterval(float interval) {
  // A pause needs no item: the longer duration alone moves the next Append back.
  if (!started_ && std::isfinite(interval) && interval > 0) duration_ += interval;
}

void Sequence::PrependInterval(float interval) {
  if (!started_ && std::isfinite(interval) && interval > 0) Shift(interval);
}

void Sequence::AppendCallback(TweenCallback callback) {
  // A callback is an item without tween or span. It sits at the current end, so a tween appended
  // next starts at the same time but comes after it in items_.
  if (!started_ && callback) items_.push_back({nullptr, std::move(callback), duration_, 0});
}

void Sequence::PrependCallback(TweenCallback callback) {
  // Goes to the front of the list without shifting time, so it runs before other callbacks at 0.
  if (!started_ && callback) items_.insert(items_.begin(), Item{nullptr, std::move(callback), 0, 0});
}

void Sequence::InsertCallback(float atPosition, TweenCallback callback) {
  if (!started_ && callback)
    items_.push_back({nullptr, std::move(callback), std::isfinite(atPosition) && atPosition > 0 ? atPosition : 0, 0});
}

// Moves the children to a local time of this sequence. lastTime_ holds the time of the previous
// call, and the stretch between the two decides which callbacks fire and which tweens are touched.
void Sequence::ApplyAt(float local, bool backwardsLoop, int loopIndex) {
  const float d = duration_;
  float t = backwardsLoop ? d - local : local;
  // The sequence's own ease bends the time line itself, so its children may speed up, slow down or
  // even run back for a while.
  t = d > 0 ? d * EasedFraction(t, d) : 0;
  if (loopIndex != lastLoop_) {
    // A new loop starts over: a Restart loop from the beginning, a yoyo loop from where it is.
    if (lastLoop_ >= 0 && loopType() != LoopType::Yoyo) lastTime_ = -1;
    lastLoop_ = loopIndex;
  }
  const float prev = lastTime_;
  lastTime_ = t;
  const bool forward = t >= prev;
  const float lo = std::min(prev, t), hi = std::max(prev, t);
  const std::vector<Item> items = items_;  // callbacks may kill the sequence (which empties it)
  const std::size_t n = items.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Moving backwards visits the items in reverse, so that when several write the same property,
    // the earliest one writes last and its value stands.
    const Item& it = items[forward ? k : n - 1 - k];
    // A callback or setter of an item may have killed the sequence, and then no later item may
    // run.
    if (!IsActive()) return;
    if (!it.tween) {
      // The stretch is open at its start and closed at its end, so a callback fires once per pass:
      // one at 1.0 fires on the move from 0.9 to 1.1 and not on the next from 1.1. Moving
      // backwards fires none.
      if (forward && prev < it.at && it.at <= t) RunCallback(it.callback);
      else if (forward && prev < 0 && it.at == 0 && t >= 0) RunCallback(it.callback);
      continue;
    }
    // Only the items whose span the move touches: a later tween must not write its start value
    // over an earlier one's.
    if (it.at > hi || it.at + it.span < lo) continue;
    TweenBase& c = *it.tween;
    if (!c.IsActive()) continue;
    // A move past the item's end lands exactly on its last value, however long the step. For an
    // item at 2 with span 1.5 and a delay of 0.5, t = 3 gives ct = 1, and the child moves to 0.5.
    const float ct = std::clamp(t - it.at, 0.0f, it.span);
    // Inside its delay a child that has not started is left untouched. One that has, as when
    // running backwards, is held at its start.
    if (ct < c.delay_) {
      c.delayElapsed_ = ct;
      if (c.started_) c.MoveTo(0, true);
      continue;
    }
    c.delayElapsed_ = c.delay_;
    // A child reads its start value only when time first gets past its delay, so a tween appended
    // after another on the same property starts from where that one left it.
    c.EnsureStarted();
    if (c.IsActive()) c.MoveTo(ct - c.delay_, true);
  }
}

// Walks a copy, since an onKill callback of a child runs during the loop. The children are killed
// where they are, without being completed.
void Sequence::OnKilled() {
  for (const Item& it : std::vector<Item>(items_))
    if (it.tween) it.tween->Kill(false);
}

void Sequence::Release() {
  TweenBase::Release();
  // The items are taken out first, so anything that runs while callables are destroyed finds the
  // list already empty. Releasing goes down into nested sequences as well.
  std::vector<Item> items;
  items.swap(items_);
  for (const Item& it : items)
    if (it.tween) it.tween->Release();
}

// ---------------------------------------------------------------- TweenParams

std::shared_ptr<TweenParams> TweenParams::Params() {
  // The same object on each call: settings made through it last until Clear, also for other
  // callers that use it.
  static const std::shared_ptr<TweenParams> params = std::make_shared<TweenParams>();
  return params;
}

std::shared_ptr<TweenParams> TweenParams::Clear() {
  autoKill_ = true;
  id_.clear();
  target_ = nullptr;
  loops_ = 1;
  loopType_ = LoopType::Restart;
  // With easeSet_ off and no custom ease, ApplyTo leaves the tween's own ease in place, whatever
  // ease_ holds here.
  easeSet_ = false;
  ease_ = Ease::Linear;
  overshoot_ = 1.70158f;
  period_ = 0;
  customEase_ = nullptr;
  delay_ = 0;
  relative_ = speedBased_ = independent_ = false;
  phase_ = UpdatePhase::Normal;
  onStart_ = onPlay_ = onRewind_ = onUpdate_ = onStepComplete_ = onComplete_ = onKill_ = nullptr;
  return Self();
}

std::shared_ptr<TweenParams> TweenParams::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetId(std::string id) {
  id_ = std::move(id);
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetTarget(Ref<Object> target) {
  target_ = std::move(target);
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetLoops(int loops, LoopType type) {
  // Other values are stored as given; TweenBase::SetLoops brings every negative count to -1 when
  // they are applied.
  loops_ = loops == 0 ? 1 : loops;
  loopType_ = type;
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetEase(Ease ease, float overshootOrAmplitude, float period) {
  easeSet_ = true;
  ease_ = ease;
  overshoot_ = overshootOrAmplitude;
  period_ = period;
  // Without this the earlier custom ease would still win in ApplyTo.
  customEase_ = nullptr;
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetEase(EaseFunction custom) {
  easeSet_ = true;
  customEase_ = std::move(custom);
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetDelay(float delay) {
  delay_ = delay;
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetRelative(bool relative) {
  relative_ = relative;
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetSpeedBased(bool speedBased) {
  speedBased_ = speedBased;
  return Self();
}
std::shared_ptr<TweenParams> TweenParams::SetUpdate(UpdatePhase phase, bool independentUpdate) {
  phase_ = phase;
  independent_ = independentUpdate;
  return Self();
}
// Writes one chainable setter per callback; the names differ but the bodies are alike.
#define QEL_TWEEN_PARAMS_CALLBACK(Name, field)                                   \
  std::shared_ptr<TweenParams> TweenParams::Name(TweenCallback cb) {             \
    field = std::move(cb);                                                       \
    return Self();                                                               \
  }
QEL_TWEEN_PARAMS_CALLBACK(OnStart, onStart_)
QEL_TWEEN_PARAMS_CALLBACK(OnPlay, onPlay_)
QEL_TWEEN_PARAMS_CALLBACK(OnRewind, onRewind_)
QEL_TWEEN_PARAMS_CALLBACK(OnUpdate, onUpdate_)
QEL_TWEEN_PARAMS_CALLBACK(OnStepComplete, onStepComplete_)
QEL_TWEEN_PARAMS_CALLBACK(OnComplete, onComplete_)
QEL_TWEEN_PARAMS_CALLBACK(OnKill, onKill_)
#undef QEL_TWEEN_PARAMS_CALLBACK

void TweenParams::ApplyTo(TweenBase& t) const {
  // Auto-kill, loops, delay, relative, speed-based and update settings overwrite the tween's even
  // if they were not set on the params. Id, target, ease and callbacks are copied only when
  // present. Loops and delay have no effect on a tween that has started.
  t.SetAutoKill(autoKill_);
  if (!id_.empty()) t.id = id_;
  if (target_.get()) t.target = target_;
  t.SetLoops(loops_, loopType_);
  if (customEase_)
    t.SetEase(customEase_);
  else if (easeSet_)
    t.SetEase(ease_, overshoot_, period_);
  t.SetDelay(delay_);
  t.SetRelative(relative_);
  t.SetSpeedBased(speedBased_);
  t.SetUpdate(phase_, independent_);
  if (onStart_) t.onStart = onStart_;
  if (onPlay_) t.onPlay = onPlay_;
  if (onRewind_) t.onRewind = onRewind_;
  if (onUpdate_) t.onUpdate = onUpdate_;
  if (onStepComplete_) t.onStepComplete = onStepComplete_;
  if (onComplete_) t.onComplete = onComplete_;
  if (onKill_) t.onKill = onKill_;
}

// ---------------------------------------------------------------- Tween

void Tween::Register(const TweenPtr& t) { R().tweens.push_back(t); }

// The tween is registered at once but writes no value yet, so the caller can still chain settings
// until the next step of its phase.
std::shared_ptr<Tweener> Tween::To(Tweener::Setter setter, float start, float end, float duration) {
  auto t = std::make_shared<Tweener>(std::move(setter), start, end, duration);
  Register(t);
  return t;
}

std::shared_ptr<Tweener> Tween::To(FloatGetter getter, FloatSetter setter, float end, float duration) {
  auto t = std::make_shared<Tweener>(std::move(getter), std::move(setter), end, duration);
  Register(t);
  return t;
}

std::shared_ptr<Vector3Tweener> Tween::To(Vector3Getter getter, Vector3Setter setter, Vector3 end, float duration) {
  auto t = std::make_shared<Vector3Tweener>(std::move(getter), std::move(setter), end, duration);
  Register(t);
  return t;
}

std::shared_ptr<Sequence> Tween::NewSequence() {
  auto s = std::make_shared<Sequence>();
  Register(s);
  return s;
}

// Runs f on the active top-level tweens and counts those for which it returns true. The copied
// list keeps them alive and lets f create or kill tweens; one killed by an earlier call is
// skipped. Children of sequences are left to their sequence.
template <class F>
int Tween::ForEach(F f) {
  const auto snapshot = R().tweens;
  int count = 0;
  for (const auto& t : snapshot)
    if (t->IsActive() && !t->parent_ && f(*t)) ++count;
  return count;
}

int Tween::Kill(const std::string& id, bool complete) {
  // The comma expression does the work and yields true, so that the tween is counted.
  return ForEach([&](TweenBase& t) { return t.id == id ? (t.Kill(complete), true) : false; });
}
int Tween::Kill(const Ref<Object>& target, bool complete) {
  // Without this, a null target would match the tweens that have no target.
  if (!target.get()) return 0;
  return ForEach([&](TweenBase& t) { return t.target.get() == target.get() ? (t.Kill(complete), true) : false; });
}
int Tween::KillAll(bool complete) {
  return ForEach([&](TweenBase& t) { return t.Kill(complete), true; });
}
int Tween::Complete(const std::string& id) {
  return ForEach([&](TweenBase& t) { return t.id == id && !t.IsComplete() ? (t.Complete(), true) : false; });
}
int Tween::CompleteAll() {
  return ForEach([&](TweenBase& t) { return !t.IsComplete() ? (t.Complete(), true) : false; });
}
int Tween::Pause(const std::string& id) {
  return ForEach([&](TweenBase& t) { return t.id == id && t.IsPlaying() ? (t.Pause(), true) : false; });
}
int Tween::PauseAll() {
  return ForEach([&](TweenBase& t) { return t.IsPlaying() ? (t.Pause(), true) : false; });
}
int Tween::Play(const std::string& id) {
  return ForEach([&](TweenBase& t) { return t.id == id && !t.IsPlaying() ? (t.Play(), true) : false; });
}
int Tween::PlayAll() {
  return ForEach([&](TweenBase& t) { return !t.IsPlaying() ? (t.Play(), true) : false; });
}
int Tween::Restart(const std::string& id) {
  return ForEach([&](TweenBase& t) { return t.id == id ? (t.Restart(), true) : false; });
}
int Tween::RestartAll() {
  return ForEach([&](TweenBase& t) { return t.Restart(), true; });
}
int Tween::Rewind(const std::string& id) {
  return ForEach([&](TweenBase& t) { return t.id == id ? (t.Rewind(), true) : false; });
}
int Tween::RewindAll() {
  return ForEach([&](TweenBase& t) { return t.Rewind(), true; });
}
bool Tween::IsTweening(const std::string& id) {
  // Uses ForEach only as a search, without changing the tweens.
  return ForEach([&](TweenBase& t) { return t.id == id && t.IsPlaying() && !t.IsComplete(); }) > 0;
}
int Tween::TotalPlayingTweens() {
  return ForEach([&](TweenBase& t) { return t.IsPlaying() && !t.IsComplete(); });
}
std::size_t Tween::Count() {
  return static_cast<std::size_t>(ForEach([](TweenBase&) { return true; }));
}

// Moves the top-level tweens of one phase, then clears out the registry. The clean-up covers all
// phases, so a killed tween goes away with whichever phase steps next.
void Tween::StepPhase(UpdatePhase phase, float scaled, float unscaled) {
  Registry& r = R();
  if (r.stepping) return;  // a setter that steps the tweens again would double-step them
  r.stepping = true;
  // Resets the flag on every way out; if it stayed set, no tween would step again.
  struct Leave {
    ~Leave() { R().stepping = false; }
  } leave;
  scaled = std::isfinite(scaled) && scaled > 0 ? scaled : 0;
  unscaled = std::isfinite(unscaled) && unscaled > 0 ? unscaled : 0;
  // The global scale also applies to tweens that use unscaled time. A value of 0 or less, or a
  // non-finite one, halts all tweens.
  const float global = std::isfinite(timeScale) && timeScale > 0 ? timeScale : 0;
  // Tweens started during this step land in r.tweens only: their first step is next frame.
  const auto snapshot = r.tweens;
  for (const auto& t : snapshot) {
    // Tested for each tween in turn, because one stepped earlier may have killed this one or put
    // it into a sequence.
    if (!t->active_ || t->parent_ || t->phase_ != phase) continue;
    try {
      t->Step((t->independent_ ? unscaled : scaled) * global);
    } catch (const std::exception& e) {
      // A tween that throws is switched off without onKill and dropped below, while the remaining
      // ones still get their step.
      t->active_ = false;
      Debug::LogException(e);
    } catch (...) {
      t->active_ = false;
      Debug::LogError("Tween step failed with an unknown exception");
    }
  }
  // Drop killed tweens and those now in sequences; the killed ones' callables may hold their
  // handle (a cycle), and none of them runs any more.
  std::vector<TweenPtr> dropped;
  // The stable form keeps the tweens in the order they were made, which decides whose value stands
  // when two write the same property.
  auto kept = std::stable_partition(r.tweens.begin(), r.tweens.end(),
                                    [](const TweenPtr& t) { return t->active_ && !t->parent_; });
  // Moved out before any Release, since destroying a callable can run outside code that adds
  // tweens while the registry is being changed.
  dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(r.tweens.end()));
  r.tweens.erase(kept, r.tweens.end());
  // A tween now inside a sequence still needs its callables, so only killed top-level ones are
  // released; Sequence::Release sees to the children.
  for (const auto& t : dropped)
    if (!t->active_ && !t->parent_) t->Release();
}

void Tween::StepAll(float scaledDelta) { StepPhase(UpdatePhase::Normal, scaledDelta, Time::unscaledDeltaTime()); }
void Tween::StepLate() { StepPhase(UpdatePhase::Late, Time::deltaTime(), Time::unscaledDeltaTime()); }
// Fixed steps have a single length, so the independent setting makes no difference in this phase.
void Tween::StepFixed() { StepPhase(UpdatePhase::Fixed, Time::fixedDeltaTime(), Time::fixedDeltaTime()); }
void Tween::ManualUpdate(float deltaTime, float unscaledDeltaTime) {
  StepPhase(UpdatePhase::Manual, deltaTime, unscaledDeltaTime);
}

void Tween::ResetForTests() {
  Registry& r = R();
  std::vector<TweenPtr> all;
  all.swap(r.tweens);
  for (const auto& t : all) t->active_ = false;
  // In the middle of a step one of these callables may be the one executing, and releasing would
  // destroy it. The tweens are then only switched off.
  if (!r.stepping)
    for (const auto& t : all) t->Release();
  defaultEase = Ease::Linear;
  defaultLoopType = LoopType::Restart;
  defaultAutoStart = AutoStart::All;
  defaultAutoKill = true;
  defaultUpdatePhase = UpdatePhase::Normal;
  defaultTimeScaleIndependent = false;
  timeScale = 1;
  logLevel = TweenLogLevel::Default;
  TweenParams::Params()->Clear();
}

// ---------------------------------------------------------------- VirtualTween

std::shared_ptr<Tweener> VirtualTween::Float(float from, float to, float duration, TweenCallbackFloat onVirtualUpdate) {
  // The callback itself serves as the setter, so it receives each value and there is no object to
  // animate.
  return Tween::To(std::move(onVirtualUpdate), from, to, duration);
}

std::shared_ptr<Vector3Tweener> VirtualTween::Vector3To(Vector3 from, Vector3 to, float duration,
                                                        std::function<void(Vector3)> onVirtualUpdate) {
  auto t = Tween::To(Vector3Getter(), std::move(onVirtualUpdate), to, duration);
  // There is no getter to read a start from, so `from` has to be given this way.
  t->ChangeStartValue(from);
  return t;
}

TweenPtr VirtualTween::DelayedCall(float delay, TweenCallback callback, bool ignoreTimeScale) {
  // A tween whose setter does nothing; only its length and onComplete matter. A delay of 0 or less
  // does not call back at once but on the first step. As for any tween, the default auto-start
  // decides whether it plays.
  auto t = Tween::To([](float) {}, 0, 1, delay);
  t->onComplete = std::move(callback);
  t->SetUpdate(UpdatePhase::Normal, ignoreTimeScale);
  return t;
}

float VirtualTween::EasedValue(float from, float to, float p, Ease ease) {
  // Evaluate holds p to the range 0 to 1. From 10 to 20 at p = 0.5 with InQuad gives 10 + 10 *
  // 0.25 = 12.5.
  return from + (to - from) * Evaluate(ease, p);
}
float VirtualTween::EasedValue(float from, float to, float p, Ease ease, float overshoot) {
  return from + (to - from) * Evaluate(ease, p, overshoot, 0);
}
float VirtualTween::EasedValue(float from, float to, float p, Ease ease, float amplitude, float period) {
  return from + (to - from) * Evaluate(ease, p, amplitude, period);
}
float VirtualTween::EasedValue(float from, float to, float p, const EaseFunction& custom) {
  // The custom ease is called as if the duration were 1, so the clamped p serves as the time.
  // Without one the result is linear and p is not clamped.
  const float f = custom ? Clean(custom(std::clamp(p, 0.0f, 1.0f), 1, 1.70158f, 0)) : p;
  return from + (to - from) * f;
}

// ---------------------------------------------------------------- EaseFactory

EaseFunction EaseFactory::StopMotion(int motionFps, Ease ease) {
  return StopMotion(motionFps, [ease](float time, float duration, float o, float p) {
    return duration > 0 ? Evaluate(ease, time / duration, o, p) : 1.0f;
  });
}

// Wraps an ease so that its time advances in whole frames. At 10 frames per second the step is
// 0.1, and a time of 0.37 is read as 0.3. A rate of 0 or less turns the stepping off.
EaseFunction EaseFactory::StopMotion(int motionFps, EaseFunction custom) {
  const float step = motionFps > 0 ? 1.0f / static_cast<float>(motionFps) : 0;
  return [step, custom = std::move(custom)](float time, float duration, float o, float p) {
    // Once the duration is reached the time passes unrounded; otherwise a length that is not a
    // whole number of frames would stop short of the final value.
    const float stepped = step > 0 && time < duration ? std::floor(time / step) * step : time;
    return custom ? custom(stepped, duration, o, p) : (duration > 0 ? stepped / duration : 1.0f);
  };
}

// ---------------------------------------------------------------- extensions

TweenPtr TweenSettingsExtensions::SetAutoKill(const TweenPtr& t, bool v) { if (t) t->SetAutoKill(v); return t; }
TweenPtr TweenSettingsExtensions::SetId(const TweenPtr& t, std::string id) { if (t) t->id = std::move(id); return t; }
// The functions of this group hand back the handle they got, null included, so a whole chain on a
// null tween does nothing.
TweenPtr TweenSettingsExtensions::SetTarget(const TweenPtr& t, Ref<Object> target) {
  if (t) t->target = std::move(target);
  return t;
}
TweenPtr TweenSettingsExtensions::SetLoops(const TweenPtr& t, int loops, LoopType type) {
  if (t) t->SetLoops(loops, type);
  return t;
}
TweenPtr TweenSettingsExtensions::SetEase(const TweenPtr& t, Ease ease, float o, float p) {
  if (t) t->SetEase(ease, o, p);
  return t;
}
TweenPtr TweenSettingsExtensions::SetEase(const TweenPtr& t, EaseFunction custom) {
  if (t) t->SetEase(std::move(custom));
  return t;
}
TweenPtr TweenSettingsExtensions::SetDelay(const TweenPtr& t, float d) { if (t) t->SetDelay(d); return t; }
TweenPtr TweenSettingsExtensions::SetRelative(const TweenPtr& t, bool v) { if (t) t->SetRelative(v); return t; }
TweenPtr TweenSettingsExtensions::SetSpeedBased(const TweenPtr& t, bool v) { if (t) t->SetSpeedBased(v); return t; }
TweenPtr TweenSettingsExtensions::SetUpdate(const TweenPtr& t, UpdatePhase phase, bool independent) {
  if (t) t->SetUpdate(phase, independent);
  return t;
}
TweenPtr TweenSettingsExtensions::SetLink(const TweenPtr& t, const Ref<GameObject>& object, TargetLink link) {
  if (t) t->SetLink(object, link);
  return t;
}
// Copies settings and callbacks, not the animated values or the position. Loops and delay are
// refused by their setters if t has already started.
TweenPtr TweenSettingsExtensions::SetAs(const TweenPtr& t, const TweenBase& from) {
  if (!t) return t;
  t->SetAutoKill(from.autoKill());
  t->id = from.id;
  t->target = from.target;
  t->timeScale = from.timeScale;
  t->SetLoops(from.Loops(), from.loopType());
  t->SetEase(from.ease());
  t->SetDelay(from.Delay());
  t->SetUpdate(from.updatePhase(), from.independentUpdate());
  t->onStart = from.onStart;
  t->onPlay = from.onPlay;
  t->onRewind = from.onRewind;
  t->onUpdate = from.onUpdate;
  t->onStepComplete = from.onStepComplete;
  t->onComplete = from.onComplete;
  t->onKill = from.onKill;
  return t;
}
TweenPtr TweenSettingsExtensions::SetAs(const TweenPtr& t, const TweenParams& params) {
  if (t) params.ApplyTo(*t);
  return t;
}
// Writes the null-tolerant setters for the callbacks, each replacing the one set before.
#define QEL_TWEEN_ON(Name, field)                                              \
  TweenPtr TweenSettingsExtensions::Name(const TweenPtr& t, TweenCallback cb) { \
    if (t) t->field = std::move(cb);                                           \
    return t;                                                                  \
  }
QEL_TWEEN_ON(OnStart, onStart)
QEL_TWEEN_ON(OnPlay, onPlay)
QEL_TWEEN_ON(OnPause, onPause)
QEL_TWEEN_ON(OnRewind, onRewind)
QEL_TWEEN_ON(OnUpdate, onUpdate)
QEL_TWEEN_ON(OnStepComplete, onStepComplete)
QEL_TWEEN_ON(OnComplete, onComplete)
QEL_TWEEN_ON(OnKill, onKill)
#undef QEL_TWEEN_ON

std::shared_ptr<Tweener> TweenSettingsExtensions::From(const std::shared_ptr<Tweener>& t, bool relative) {
  if (t) t->From(relative);
  return t;
}
std::shared_ptr<Vector3Tweener> TweenSettingsExtensions::SetOptions(const std::shared_ptr<Vector3Tweener>& t,
                                                                    AxisMask axis, bool snapping) {
  if (t) t->SetOptions(axis, snapping);
  return t;
}
// Returns the sequence even if it refused the tween, so in a chain a refusal shows only as the
// logged warning.
std::shared_ptr<Sequence> TweenSettingsExtensions::Append(const std::shared_ptr<Sequence>& s, const TweenPtr& t) {
  if (s) s->Append(t);
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::Prepend(const std::shared_ptr<Sequence>& s, const TweenPtr& t) {
  if (s) s->Prepend(t);
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::Join(const std::shared_ptr<Sequence>& s, const TweenPtr& t) {
  if (s) s->Join(t);
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::Insert(const std::shared_ptr<Sequence>& s, float at,
                                                          const TweenPtr& t) {
  if (s) s->Insert(at, t);
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::AppendInterval(const std::shared_ptr<Sequence>& s, float i) {
  if (s) s->AppendInterval(i);
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::PrependInterval(const std::shared_ptr<Sequence>& s, float i) {
  if (s) s->PrependInterval(i);
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::AppendCallback(const std::shared_ptr<Sequence>& s, TweenCallback cb) {
  if (s) s->AppendCallback(std::move(cb));
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::PrependCallback(const std::shared_ptr<Sequence>& s,
                                                                   TweenCallback cb) {
  if (s) s->PrependCallback(std::move(cb));
  return s;
}
std::shared_ptr<Sequence> TweenSettingsExtensions::InsertCallback(const std::shared_ptr<Sequence>& s, float at,
                                                                  TweenCallback cb) {
  if (s) s->InsertCallback(at, std::move(cb));
  return s;
}

void TweenExtensions::Complete(const TweenPtr& t) { if (t) t->Complete(); }
void TweenExtensions::Kill(const TweenPtr& t, bool complete) { if (t) t->Kill(complete); }
void TweenExtensions::Pause(const TweenPtr& t) { if (t) t->Pause(); }
void TweenExtensions::Play(const TweenPtr& t) { if (t) t->Play(); }
void TweenExtensions::PlayForward(const TweenPtr& t) { if (t) t->PlayForward(); }
void TweenExtensions::PlayBackwards(const TweenPtr& t) { if (t) t->PlayBackwards(); }
void TweenExtensions::TogglePause(const TweenPtr& t) { if (t) t->TogglePause(); }
void TweenExtensions::Flip(const TweenPtr& t) { if (t) t->Flip(); }
void TweenExtensions::Restart(const TweenPtr& t, bool includeDelay) { if (t) t->Restart(includeDelay); }
void TweenExtensions::Rewind(const TweenPtr& t, bool includeDelay) { if (t) t->Rewind(includeDelay); }
void TweenExtensions::Goto(const TweenPtr& t, float to, bool andPlay) { if (t) t->Goto(to, andPlay); }
// The queries treat a null handle as a dead tween and answer false or 0.
bool TweenExtensions::IsActive(const TweenPtr& t) { return t && t->IsActive(); }
bool TweenExtensions::IsPlaying(const TweenPtr& t) { return t && t->IsPlaying(); }
bool TweenExtensions::IsComplete(const TweenPtr& t) { return t && t->IsComplete(); }
bool TweenExtensions::IsBackwards(const TweenPtr& t) { return t && t->IsBackwards(); }
float TweenExtensions::Duration(const TweenPtr& t, bool includeLoops) { return t ? t->Duration(includeLoops) : 0; }
float TweenExtensions::Elapsed(const TweenPtr& t, bool includeLoops) { return t ? t->Elapsed(includeLoops) : 0; }
float TweenExtensions::ElapsedPercentage(const TweenPtr& t, bool includeLoops) {
  return t ? t->ElapsedPercentage(includeLoops) : 0;
}
int TweenExtensions::CompletedLoops(const TweenPtr& t) { return t ? t->CompletedLoops() : 0; }
int TweenExtensions::Loops(const TweenPtr& t) { return t ? t->Loops() : 0; }
float TweenExtensions::Delay(const TweenPtr& t) { return t ? t->Delay() : 0; }

// ---- shortcuts of a transform

namespace {
using V3 = std::shared_ptr<Vector3Tweener>;

// Selects the property that TransformTween's getter and setter work on.
enum class Which { Position, LocalPosition, Scale };

// Base of the move and scale shortcuts and of the paths. The callables hold their own copy of the
// reference and test it on each call, so they do nothing once it no longer refers to a transform.
V3 TransformTween(const Ref<Transform>& tr, Which which, Vector3 end, float duration, bool snapping,
                  AxisMask axis = AxisMask::None) {
  Vector3Getter get = [tr, which]() -> Vector3 {
    if (!tr) return {};
    return which == Which::Position ? tr->position() : which == Which::LocalPosition ? tr->localPosition() : tr->localScale();
  };
  Vector3Setter set = [tr, which](Vector3 v) {
    if (!tr) return;
    if (which == Which::Position)
      tr->set_position(v);
    else if (which == Which::LocalPosition)
      tr->set_localPosition(v);
    else
      tr->set_localScale(v);
  };
  auto t = Tween::To(std::move(get), std::move(set), end, duration);
  // Lets the calls that work by target, such as Tween::Kill and the shortcuts at the end, find
  // this tween.
  t->target = tr;
  t->SetOptions(axis, snapping);
  return t;
}

// The zeros on the other axes are never written: the caller passes the same axis as a mask, and
// ApplyAt fills those components from the getter.
Vector3 OnAxis(AxisMask axis, float v) {
  return {axis == AxisMask::X ? v : 0, axis == AxisMask::Y ? v : 0, axis == AxisMask::Z ? v : 0};
}

V3 RotationTween(const Ref<Transform>& tr, bool local, Vector3 end, float duration, RotationMode mode) {
  // Taken when the tween is created, not when it starts. The additive modes build on this
  // rotation, so turns made in between are overwritten.
  const Quaternion startRotation = tr ? (local ? tr->localRotation() : tr->rotation()) : Quaternion::identity();
  const bool additive = mode == RotationMode::WorldAxisAdd || mode == RotationMode::LocalAxisAdd;
  Vector3Getter get = [tr, local, additive]() -> Vector3 {
    // The additive modes animate an offset that grows from zero to `end`, not the angles
    // themselves.
    if (additive || !tr) return {};
    return local ? tr->localEulerAngles() : tr->eulerAngles();
  };
  Vector3Setter set = [tr, local, mode, startRotation](Vector3 e) {
    if (!tr) return;
    Quaternion q = Quaternion::Euler(e);
    // The side of the product decides the axes: an offset on the left turns about the parent or
    // world axes, one on the right about the object's own.
    if (mode == RotationMode::WorldAxisAdd) q = Quaternion::Euler(e) * startRotation;
    if (mode == RotationMode::LocalAxisAdd) q = startRotation * Quaternion::Euler(e);
    if (local)
      tr->set_localRotation(q);
    else
      tr->set_rotation(q);
  };
  if (mode == RotationMode::Fast && tr) {
    // The shortest turn: each angle moves at most 180 degrees.
    const Vector3 s = local ? tr->localEulerAngles() : tr->eulerAngles();
    // From 350 to 10 degrees the difference is 20, so the end becomes 370 and the tween turns
    // forward by 20 instead of back by 340.
    end = {s.x + Mathf::DeltaAngle(s.x, end.x), s.y + Mathf::DeltaAngle(s.y, end.y), s.z + Mathf::DeltaAngle(s.z, end.z)};
  }
  auto t = Tween::To(std::move(get), std::move(set), end, duration);
  t->target = tr;
  return t;
}

// Builds a position tween and gives it waypoints. The order matters: `points` is read for its last
// element and for being empty before SetPath takes its contents.
V3 PathTween(const Ref<Transform>& tr, bool local, std::vector<Vector3> points, float duration, PathCurve curve,
             PathLookMode look) {
  auto t = TransformTween(tr, local ? Which::LocalPosition : Which::Position, points.empty() ? Vector3{} : points.back(),
                          duration, false);
  // Without points the end is the current position, so the object stays where it is instead of
  // moving to the origin.
  if (points.empty() && tr) t->ChangeEndValue(local ? tr->localPosition() : tr->position());
  t->SetPath(std::move(points), curve);
  if (look != PathLookMode::None)
    t->onPathMove = [tr, look](Vector3 position, Vector3 dir) {
      if (!tr) return;
      // Dropping the height keeps the object level, so it turns about the vertical axis only.
      if (look == PathLookMode::TopDown2D) dir.y = 0;
      // A direction shorter than about 1e-6 has no usable heading, so the object keeps its
      // rotation.
      if (dir.sqrMagnitude() > 1e-12f) tr->set_rotation(Quaternion::LookRotation(dir));
      (void)position;
    };
  return t;
}

// A null transform returns 0 before any comparison; otherwise it would match the tweens that have
// no target.
template <class F>
int ForTarget(const Ref<Transform>& tr, F f) {
  if (!tr.get()) return 0;
  return f(Ref<Object>(tr));
}
}  // namespace

V3 ShortcutExtensions::Move(const Ref<Transform>& t, Vector3 end, float d, bool snap) {
  return TransformTween(t, Which::Position, end, d, snap);
}
// The single-axis shortcuts pass their axis twice: once to place the end value and once as the
// mask that leaves the other two components alone.
V3 ShortcutExtensions::MoveX(const Ref<Transform>& t, float end, float d, bool snap) {
  return TransformTween(t, Which::Position, OnAxis(AxisMask::X, end), d, snap, AxisMask::X);
}
V3 ShortcutExtensions::MoveY(const Ref<Transform>& t, float end, float d, bool snap) {
  return TransformTween(t, Which::Position, OnAxis(AxisMask::Y, end), d, snap, AxisMask::Y);
}
V3 ShortcutExtensions::MoveZ(const Ref<Transform>& t, float end, float d, bool snap) {
  return TransformTween(t, Which::Position, OnAxis(AxisMask::Z, end), d, snap, AxisMask::Z);
}
V3 ShortcutExtensions::LocalMove(const Ref<Transform>& t, Vector3 end, float d, bool snap) {
  return TransformTween(t, Which::LocalPosition, end, d, snap);
}
V3 ShortcutExtensions::LocalMoveX(const Ref<Transform>& t, float end, float d, bool snap) {
  return TransformTween(t, Which::LocalPosition, OnAxis(AxisMask::X, end), d, snap, AxisMask::X);
}
V3 ShortcutExtensions::LocalMoveY(const Ref<Transform>& t, float end, float d, bool snap) {
  return TransformTween(t, Which::LocalPosition, OnAxis(AxisMask::Y, end), d, snap, AxisMask::Y);
}
V3 ShortcutExtensions::LocalMoveZ(const Ref<Transform>& t, float end, float d, bool snap) {
  return TransformTween(t, Which::LocalPosition, OnAxis(AxisMask::Z, end), d, snap, AxisMask::Z);
}
// `end` is in Euler angles. The mode decides whether it is a pose to reach or a turn to add to the
// present rotation.
V3 ShortcutExtensions::Rotate(const Ref<Transform>& t, Vector3 end, float d, RotationMode mode) {
  return RotationTween(t, false, end, d, mode);
}
V3 ShortcutExtensions::LocalRotate(const Ref<Transform>& t, Vector3 end, float d, RotationMode mode) {
  return RotationTween(t, true, end, d, mode);
}
V3 ShortcutExtensions::Scale(const Ref<Transform>& t, Vector3 end, float d) {
  return TransformTween(t, Which::Scale, end, d, false);
}
V3 ShortcutExtensions::Scale(const Ref<Transform>& t, float end, float d) {
  return TransformTween(t, Which::Scale, {end, end, end}, d, false);
}
V3 ShortcutExtensions::ScaleX(const Ref<Transform>& t, float end, float d) {
  return TransformTween(t, Which::Scale, OnAxis(AxisMask::X, end), d, false, AxisMask::X);
}
V3 ShortcutExtensions::ScaleY(const Ref<Transform>& t, float end, float d) {
  return TransformTween(t, Which::Scale, OnAxis(AxisMask::Y, end), d, false, AxisMask::Y);
}
V3 ShortcutExtensions::ScaleZ(const Ref<Transform>& t, float end, float d) {
  return TransformTween(t, Which::Scale, OnAxis(AxisMask::Z, end), d, false, AxisMask::Z);
}
V3 ShortcutExtensions::Path(const Ref<Transform>& t, std::vector<Vector3> points, float d, PathCurve curve,
                            PathLookMode look) {
  return PathTween(t, false, std::move(points), d, curve, look);
}
V3 ShortcutExtensions::LocalPath(const Ref<Transform>& t, std::vector<Vector3> points, float d, PathCurve curve,
                                 PathLookMode look) {
  return PathTween(t, true, std::move(points), d, curve, look);
}
// This and the calls below reach top-level tweens only, as they go through Tween::ForEach; one
// placed in a sequence follows its sequence. The result is the number of tweens acted on.
int ShortcutExtensions::Kill(const Ref<Transform>& t, bool complete) {
  return ForTarget(t, [&](const Ref<Object>& target) { return Tween::Kill(target, complete); });
}
int ShortcutExtensions::Complete(const Ref<Transform>& t) {
  return ForTarget(t, [&](const Ref<Object>& target) {
    return Tween::ForEach([&](TweenBase& w) {
      return w.target.get() == target.get() && !w.IsComplete() ? (w.Complete(), true) : false;
    });
  });
}
int ShortcutExtensions::Pause(const Ref<Transform>& t) {
  return ForTarget(t, [&](const Ref<Object>& target) {
    return Tween::ForEach([&](TweenBase& w) { return w.target.get() == target.get() && w.IsPlaying() ? (w.Pause(), true) : false; });
  });
}
int ShortcutExtensions::Play(const Ref<Transform>& t) {
  return ForTarget(t, [&](const Ref<Object>& target) {
    return Tween::ForEach([&](TweenBase& w) { return w.target.get() == target.get() && !w.IsPlaying() ? (w.Play(), true) : false; });
  });
}
int ShortcutExtensions::Restart(const Ref<Transform>& t) {
  return ForTarget(t, [&](const Ref<Object>& target) {
    return Tween::ForEach([&](TweenBase& w) { return w.target.get() == target.get() ? (w.Restart(), true) : false; });
  });
}

}  // namespace engine
