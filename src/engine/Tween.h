// The tween package: value tweens stepped once per frame on scaled time.
//
// Tween::To starts a float tween; the frame loop calls Tween::StepAll(scaledDelta) once per frame.
// Each step calls the setter with the eased value; at the end the setter gets exactly `end`, then
// the completion callback runs once. Tweens may be started or killed from inside setters and
// callbacks: a tween started during a step is first stepped on the next frame. A setter or
// callback that throws kills its tween and is written to the engine log; the others go on.
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace engine {

enum class Ease : int { Linear = 1, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine };
enum class LoopType : int { Restart = 0, Yoyo = 1 };

// Applies an ease to t in [0, 1].
float Evaluate(Ease ease, float t);

class Tweener : public std::enable_shared_from_this<Tweener> {
 public:
  using Setter = std::function<void(float)>;

  Tweener(Setter setter, float start, float end, float duration);

  // Replaces the completion callback. Returns this tweener for chaining.
  std::shared_ptr<Tweener> OnComplete(std::function<void()> callback);
  std::shared_ptr<Tweener> SetEase(Ease ease);
  // Scaled seconds before the first change.
  std::shared_ptr<Tweener> SetDelay(float seconds);
  // loops < 0: forever. The completion callback runs after the last loop.
  std::shared_ptr<Tweener> SetLoops(int loops, LoopType type = LoopType::Restart);

  // Stops the tween; with complete = true the setter gets the end value and the callback runs
  // (once, as for a natural end). Killing a finished or killed tween does nothing.
  void Kill(bool complete = false);

  bool IsActive() const { return active_; }
  bool IsComplete() const { return complete_; }
  float duration() const { return duration_; }
  // Scaled seconds stepped so far, the delay included.
  float elapsed() const { return elapsed_; }

 private:
  friend class Tween;
  // Advances by dt; false when the tween has ended.
  bool Step(float dt);
  float ValueAt(float positionInLoop, bool backwards) const;
  void Finish();

  Setter setter_;
  std::function<void()> onComplete_;
  float start_, end_, duration_;
  float delay_ = 0;
  float elapsed_ = 0;
  Ease ease_ = Ease::Linear;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool active_ = true;
  bool complete_ = false;
};

class Tween {
 public:
  // A duration <= 0 (or NaN) ends the tween at its first step.
  static std::shared_ptr<Tweener> To(Tweener::Setter setter, float start, float end, float duration);
  // Once per frame by the frame loop, with the frame's scaled delta.
  static void StepAll(float scaledDelta);
  // Stops every active tween without completing it; returns how many were stopped.
  static int KillAll(bool complete = false);
  // Active tweens.
  static std::size_t Count();
  static void ResetForTests();
};

}  // namespace engine
