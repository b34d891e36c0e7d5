// The legacy animation component of the headless engine: clips added under state names, one
// default clip, and a state per name with its time and speed. Nothing samples or poses; a
// state's time moves only through its setter. Main thread.
//
//   auto anim = go->AddComponent<Animation>();
//   anim->AddClip(clip, clip->name());
//   anim->set_clip(clip);
//   if (auto state = anim->GetState(clip->name())) state->set_time(0.5f);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Animator.h"
#include "engine/Component.h"

namespace engine {

// One clip as the component plays it: its name, clip, time (seconds) and speed.
class AnimationState : public Object {
 public:
  QEL_TYPE(AnimationState, "Engine.AnimationState", Object)

  AnimationState(std::string name, Ref<AnimationClip> clip);

  const Ref<AnimationClip>& clip() const { return clip_; }
  float length() const { return clip_ ? clip_->length() : 0; }
  float time() const { return time_; }
  void set_time(float t) { time_ = t; }
  float speed() const { return speed_; }
  void set_speed(float s) { speed_ = s; }

 private:
  Ref<AnimationClip> clip_;
  float time_ = 0;
  float speed_ = 1;
};

class Animation : public Behaviour {
 public:
  QEL_TYPE(Animation, "Engine.Animation", Behaviour)

  Animation() = default;
  // Instantiate: the clip and the states' names and clips; each state starts at time 0, speed 1.
  Animation(const Animation& other);

  // The default clip (need not have a state).
  const Ref<AnimationClip>& clip() const { return clip_; }
  void set_clip(Ref<AnimationClip> c) { clip_ = std::move(c); }
  // A state named `name` playing the clip; an existing state of that name is replaced. A missing
  // clip: nothing.
  void AddClip(const Ref<AnimationClip>& clip, const std::string& name);
  // The state of that name, or null.
  Ref<AnimationState> GetState(std::string_view name) const;
  int GetClipCount() const { return static_cast<int>(states_.size()); }

 private:
  Ref<AnimationClip> clip_;
  std::vector<Ref<AnimationState>> states_;
};

}  // namespace engine
