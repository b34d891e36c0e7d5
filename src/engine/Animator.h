// Animators of the headless engine: a state machine per layer over the states of a controller,
// advanced only by Update(dt) (the frame loop never steps them; owners that turn an animator's
// own updating off call Update themselves, and tests script the states by playing and stepping).
// Nothing is sampled or posed; each state has a length, a loop flag and a normalised time.
// Play and cross-fade calls are recorded for tests. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"

namespace engine {

// An animation clip as an animator sees it: a name, a length and whether it loops.
class AnimationClip : public Object {
 public:
  QEL_TYPE(AnimationClip, "Engine.AnimationClip", Object)

  AnimationClip() = default;
  AnimationClip(std::string name, float length, bool isLooping);

  float length() const { return length_; }
  void set_length(float seconds) { length_ = seconds; }
  bool isLooping() const { return isLooping_; }
  void set_isLooping(bool v) { isLooping_ = v; }

 private:
  float length_ = 0;
  bool isLooping_ = false;
};

// A state of a controller: its name, the clip it plays (may be null: a state of no length) and
// whether the state itself loops (independently of its clip).
struct AnimatorState {
  std::string name;
  Ref<AnimationClip> clip;
  bool loop = false;
};

// The controller of an animator: its clips in order and its states (on every layer alike), and
// the number of layers.
class RuntimeAnimatorController : public Object {
 public:
  QEL_TYPE(RuntimeAnimatorController, "Engine.RuntimeAnimatorController", Object)

  std::vector<Ref<AnimationClip>> animationClips;
  std::vector<AnimatorState> states;
  int layerCount = 1;

  const AnimatorState* FindState(std::string_view name) const;
};

// What GetCurrentAnimatorStateInfo answers. An animator without a state answers length 0,
// normalised time 0, no loop, and no name.
struct AnimatorStateInfo {
  std::string name;
  float length = 0;
  bool loop = false;
  float normalizedTime = 0;
  float speed = 1;

  bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

struct AnimatorClipInfo {
  Ref<AnimationClip> clip;
  float weight = 1;
};

class Animator : public Behaviour {
 public:
  QEL_TYPE(Animator, "Engine.Animator", Behaviour)

  // One recorded Play or CrossFade.
  struct Call {
    enum Kind { Play, CrossFade } kind;
    std::string state;
    int layer;
    float normalizedTime;     // Play: the start time; CrossFade: the transition's time
    float duration = 0;       // CrossFade: the normalised transition length
    float normalizedOffset = 0;  // CrossFade: the target state's start time
  };

  Animator() = default;
  Animator(const Animator& other);

  float speed() const { return speed_; }
  void set_speed(float v) { speed_ = v; }
  // Whether the animator writes its warnings (unknown states, layers) to the engine log.
  bool logWarnings() const { return logWarnings_; }
  void set_logWarnings(bool v) { logWarnings_ = v; }
  // Whether its object's hierarchy could be optimised away; the stand-in answers what was set.
  bool isOptimizable() const { return isOptimizable_; }
  void set_isOptimizable(bool v) { isOptimizable_ = v; }

  const Ref<RuntimeAnimatorController>& runtimeAnimatorController() const { return controller_; }
  // Setting a controller leaves every layer without a state.
  void set_runtimeAnimatorController(Ref<RuntimeAnimatorController> c);
  int layerCount() const;

  // Starts the state on the layer from `normalizedTime` at once (any transition ends). A state
  // that is not in the controller, a layer outside the controller's, or no controller: a
  // warning (when logWarnings), nothing else.
  void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0);
  // Starts a transition of `normalizedDuration` (a share of the current state's length; of the
  // target's when there is no current state) to the state, which starts from
  // `normalizedOffset`; `normalizedTransitionTime` is how far the transition already is. The
  // current state stays current until the transition ends. Refused as Play is.
  void CrossFade(std::string_view stateName, float normalizedDuration, int layer = 0, float normalizedOffset = 0,
                 float normalizedTransitionTime = 0);
  // Advances every layer by dt x speed seconds: states by their length (a state of no length
  // stays at 0), transitions by their length in seconds; a transition that reaches its end makes
  // its target current.
  void Update(float dt);

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // The current state's clip (empty without a state or clip, or for a bad layer).
  std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
  bool IsInTransition(int layer) const;

  const std::vector<Call>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  struct Playing {
    int state = -1;  // index in the controller's states (checked on every use)
    float normalizedTime = 0;
  };
  struct Layer {
    Playing current;
    Playing next;              // the transition's target, when in transition
    bool inTransition = false;
    float transitionSeconds = 0;   // the transition's length
    float transitionElapsed = 0;   // seconds into it
  };
  // The index of the named state, or -1 after the warning.
  int Resolve(std::string_view stateName, int layer, const char* what);
  const AnimatorState* StateAt(int index) const;
  static float LengthOf(const AnimatorState* s);

  float speed_ = 1;
  bool logWarnings_ = true;
  bool isOptimizable_ = false;
  Ref<RuntimeAnimatorController> controller_;
  std::vector<Layer> layers_;
  std::vector<Call> calls_;
};

}  // namespace engine
