/*
 * Keeps a list of named states for a component and searches it by name from the front. Adding
 * under a name already present swaps in a fresh state at the same position.
 */
#include "engine/Animation.h"

namespace engine {

AnimationState::AnimationState(std::string name, Ref<AnimationClip> clip) : Object(std::move(name)), clip_(std::move(clip)) {}

Animation::Animation(const Animation& other) : Behaviour(other), clip_(other.clip_) {
  // New state objects keep the copy's time and speed separate from those of the source.
  for (const auto& s : other.states_)
    if (s) states_.push_back(New<AnimationState>(s->name(), s->clip()));
}

void Animation::AddClip(const Ref<AnimationClip>& clip, const std::string& name) {
  if (!clip) return;
  for (auto& s : states_)
    if (s && s->name() == name) {
      s = New<AnimationState>(name, clip);
      return;
    }
  states_.push_back(New<AnimationState>(name, clip));
}

Ref<AnimationState> Animation::GetState(std::string_view name) const {
  for (const auto& s : states_)
    if (s && s->name() == name) return s;
  return nullptr;
}

}  // namespace engine
