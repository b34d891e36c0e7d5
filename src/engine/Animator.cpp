/*
 * Plays controller states by bookkeeping alone: each layer holds the index of its current state, a
 * normalised time and possibly a transition target. Play and CrossFade record the call, let
 * Resolve validate it and create the layers, then write the layer. Update moves the times forward,
 * and the getters read them. State indices go through StateAt on each use, because the
 * controller's state list is public and may shrink after a state was started.
 */
#include "engine/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Debug.h"

namespace engine {

AnimationClip::AnimationClip(std::string name, float length, bool isLooping) : length_(length), isLooping_(isLooping) {
  set_name(std::move(name));
}

const AnimatorState* RuntimeAnimatorController::FindState(std::string_view name) const {
  for (const AnimatorState& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// Playback is not copied: the new animator shares the controller but starts without layers or
// recorded calls.
Animator::Animator(const Animator& other)
    : Behaviour(other),
      speed_(other.speed_),
      logWarnings_(other.logWarnings_),
      isOptimizable_(other.isOptimizable_),
      controller_(other.controller_) {}

void Animator::set_runtimeAnimatorController(Ref<RuntimeAnimatorController> c) {
  controller_ = std::move(c);
  // The stored indices belong to the old controller's states. Layers come back with the next
  // accepted Play or CrossFade.
  layers_.clear();
}

int Animator::layerCount() const { return controller_ ? std::max(controller_->layerCount, 0) : 0; }

const AnimatorState* Animator::StateAt(int index) const {
  if (!controller_ || index < 0 || static_cast<std::size_t>(index) >= controller_->states.size()) return nullptr;
  return &controller_->states[static_cast<std::size_t>(index)];
}

// Returns 0 for a missing state or clip and for a zero, negative or non-finite length, so callers
// need only test for > 0 before dividing.
float Animator::LengthOf(const AnimatorState* s) {
  if (!s || !s->clip) return 0;
  const float len = s->clip->length();
  return std::isfinite(len) && len > 0 ? len : 0;
}

int Animator::Resolve(std::string_view stateName, int layer, const char* what) {
  if (!controller_) {
    if (logWarnings_) Debug::LogWarning("Animator is not playing an AnimatorController");
    return -1;
  }
  if (layer < 0 || layer >= layerCount()) {
    if (logWarnings_) Debug::LogWarning(std::string("Invalid Layer Index '") + std::to_string(layer) + "'");
    return -1;
  }
  const AnimatorState* s = controller_->FindState(stateName);
  if (!s) {
    if (logWarnings_) Debug::LogWarning(std::string(what) + ": State could not be found");
    return -1;
  }
  // Layers are created on the first accepted call, and existing ones keep their state. This makes
  // indexing layers_ with the checked layer valid in Play and CrossFade.
  if (layers_.size() < static_cast<std::size_t>(layerCount())) layers_.resize(static_cast<std::size_t>(layerCount()));
  return static_cast<int>(s - controller_->states.data());
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  // Recorded before validation, so refused calls appear in calls() too, with their arguments
  // unaltered.
  calls_.push_back({Call::Play, std::string(stateName), layer, normalizedTime});
  const int s = Resolve(stateName, layer, "Animator.GotoState");
  if (s < 0) return;
  Layer& l = layers_[static_cast<std::size_t>(layer)];
  l.current = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.0f};
  l.inTransition = false;
}

void Animator::CrossFade(std::string_view stateName, float normalizedDuration, int layer, float normalizedOffset,
                         float normalizedTransitionTime) {
  calls_.push_back(
      {Call::CrossFade, std::string(stateName), layer, normalizedTransitionTime, normalizedDuration, normalizedOffset});
  const int s = Resolve(stateName, layer, "Animator.CrossFade");
  if (s < 0) return;
  Layer& l = layers_[static_cast<std::size_t>(layer)];
  const AnimatorState* from = StateAt(l.current.state);
  // The duration is a share of this length. With a current state of 2 s, a normalizedDuration of
  // 0.25 gives 0.5 s, and a normalizedTransitionTime of 0.5 starts it 0.25 s in.
  const float base = from ? LengthOf(from) : LengthOf(StateAt(s));
  const float duration = std::isfinite(normalizedDuration) && normalizedDuration > 0 ? normalizedDuration : 0.0f;
  l.next = {s, std::isfinite(normalizedOffset) ? normalizedOffset : 0.0f};
  l.transitionSeconds = duration * base;
  const float t = std::isfinite(normalizedTransitionTime) ? normalizedTransitionTime : 0.0f;
  l.transitionElapsed = std::max(t, 0.0f) * l.transitionSeconds;
  // With nothing to fade from, no duration or a transition already complete, the target becomes
  // current at once. This includes fading from a state of length 0, since its share is 0 too.
  if (!from || l.transitionSeconds <= 0 || l.transitionElapsed >= l.transitionSeconds) {
    l.current = l.next;
    l.inTransition = false;
  } else {
    l.inTransition = true;
  }
}

void Animator::Update(float dt) {
  const float step = dt * speed_;
  if (!std::isfinite(step)) return;
  auto advance = [&](Playing& p) {
    const float len = LengthOf(StateAt(p.state));
    // Time is not wrapped, whether or not the state loops: 3 s into a 2 s state reads 1.5.
    if (len > 0) p.normalizedTime += step / len;
  };
  for (Layer& l : layers_) {
    if (!StateAt(l.current.state)) continue;
    advance(l.current);
    if (!l.inTransition) continue;
    advance(l.next);
    l.transitionElapsed += step;
    if (l.transitionElapsed >= l.transitionSeconds) {
      // The target advanced during the transition, so it takes over with the time it has reached,
      // not its starting offset.
      l.current = l.next;
      l.inTransition = false;
    }
  }
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return info;
  const Layer& l = layers_[static_cast<std::size_t>(layer)];
  const AnimatorState* s = StateAt(l.current.state);
  // Without a valid state the defaults are returned, including speed 1 whatever speed_ is.
  if (!s) return info;
  info.name = s->name;
  info.length = LengthOf(s);
  info.loop = s->loop;
  info.normalizedTime = l.current.normalizedTime;
  info.speed = speed_;
  return info;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return {};
  const AnimatorState* s = StateAt(layers_[static_cast<std::size_t>(layer)].current.state);
  if (!s || !s->clip) return {};
  return {AnimatorClipInfo{s->clip, 1.0f}};
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && static_cast<std::size_t>(layer) < layers_.size() &&
         layers_[static_cast<std::size_t>(layer)].inTransition &&
         StateAt(layers_[static_cast<std::size_t>(layer)].current.state) != nullptr;
}

}  // namespace engine
