#include "models/GPUSkinningAnimator.h"

#include <cmath>

#include "models/GPUSkinning.h"

namespace QelGame {
namespace {

bool HasTime(float normalizedTime) { return normalizedTime != GPUSkinning::kNoTime; }

// x modulo 1 in [0, 1] (plus 1 when negative); 0 for a value that is not finite.
float Cycle(float x) {
  if (!std::isfinite(x)) return 0;
  float r = std::fmod(x, 1.0f);
  if (r < 0) r += 1;
  return r;
}

// floor(x) as a frame index, kept in a range every frame addition stays exact in (not finite: 0).
std::int64_t Floor(double x) {
  if (!(x > -1e9)) return std::isnan(x) ? 0 : -1000000000;
  if (x > 1e9) return 1000000000;
  return static_cast<std::int64_t>(std::floor(x));
}

}  // namespace

void GPUSkinningAnimatorPlayState::ResetPlayState(float startTime, float clipDuration) {
  startPlayTime = elapsedTime = startTime;
  normalizedTime = clipDuration > 0 ? startTime / clipDuration : 0;
  finish = false;
  playEventIndex = 0;
  lastIsFront = true;
  normalizedPlayTime = Cycle(normalizedTime);
}

void GPUSkinningAnimatorPlayState::CloneTo(GPUSkinningAnimatorPlayState& dest) const {
  dest.finish = finish;
  dest.startPlayTime = startPlayTime;
  dest.elapsedTime = elapsedTime;
  dest.normalizedTime = normalizedTime;
  dest.normalizedPlayTime = normalizedPlayTime;
  dest.playEventIndex = playEventIndex;
  dest.lastIsFront = lastIsFront;
}

GPUSkinningAnimator::GPUSkinningAnimator(GPUSkinning& owner)
    : playStateInfo(std::make_shared<GPUSkinningAnimatorPlayState>()),
      crossPlayStateInfo(std::make_shared<GPUSkinningAnimatorPlayState>()),
      owner_(std::static_pointer_cast<GPUSkinning>(owner.shared_from_this())) {
  auto lookup = [&](const std::string& name) -> GPUSkinningClipInfoPtr {
    return std::dynamic_pointer_cast<GPUSkinningClipInfo>(owner.name2ClipInfos.Item(name));
  };
  GPUSkinningClipInfoPtr clip;
  if (!owner.defaultAction.empty()) clip = lookup(owner.defaultAction);
  if (!clip) clip = lookup("stand");
  if (!clip) clip = lookup("ridestand");
  if (clip) Play(clip, GPUSkinning::kNoTime);
}

void GPUSkinningAnimator::Play(const GPUSkinningClipInfoPtr& clip, float normalizedTime) {
  if (!clip) return;
  if (clip->name != currentState) {
    playStateInfo->ResetPlayState(HasTime(normalizedTime) ? clip->duration * normalizedTime : 0, clip->duration);
    playType = 0;
    currentState = clip->name;
    currentClipInfo = clip;
  } else if (HasTime(normalizedTime)) {
    playStateInfo->ResetPlayState(clip->duration * normalizedTime, clip->duration);
    playType = 0;
  }
}

void GPUSkinningAnimator::CrossFade(const GPUSkinningClipInfoPtr& clip, float duration, float normalizedTime) {
  if (!clip) return;
  if (!(duration > 0)) {
    Play(clip, normalizedTime);
    return;
  }
  playType = 1;
  crossState = clip->name;
  crossClipInfo = clip;
  crossDuration = duration;
  if (clip->name != currentState)
    crossPlayStateInfo->ResetPlayState(HasTime(normalizedTime) ? clip->duration * normalizedTime : 0, clip->duration);
}

float GPUSkinningAnimator::GetNormalizedTime() const {
  return playType == 1 ? crossPlayStateInfo->normalizedTime : playStateInfo->normalizedTime;
}

bool GPUSkinningAnimator::UpdatePlayer(float clipDuration, GPUSkinningAnimatorPlayState& s, float dt, bool loop) {
  s.lastElapsedTime = s.elapsedTime;
  s.elapsedTime += dt;
  s.normalizedTime = clipDuration > 0 ? s.elapsedTime / clipDuration : 0;
  s.normalizedPlayTime = Cycle(s.normalizedTime);
  s.duration = clipDuration;
  if (s.elapsedTime >= clipDuration && !loop) {
    const bool wasFinished = s.finish;
    s.finish = true;
    s.elapsedTime = clipDuration;
    s.normalizedPlayTime = 1;
    return !wasFinished;
  }
  return false;
}

void GPUSkinningAnimator::Update(float delta) {
  auto owner = owner_.lock();
  if (!owner) return;
  if (playType == 0) {
    // Held for the whole step: a callback may replace the player's records.
    const GPUSkinningClipInfoPtr current = currentClipInfo;
    const auto state = playStateInfo;
    if (!current) return;
    const bool ended = UpdatePlayer(current->duration, *state, speed * delta, current->loop);
    Linear(*current, state->normalizedPlayTime * state->duration);
    if (ended) Report(*owner, currentState);
    return;
  }
  if (playType != 1) return;
  const GPUSkinningClipInfoPtr current = currentClipInfo;
  const GPUSkinningClipInfoPtr target = crossClipInfo;
  const auto T = crossPlayStateInfo;
  const auto C = playStateInfo;
  if (!target) {
    playType = current ? 0 : -1;
    return;
  }
  // The target is paced so that it spends at most its remaining time over the fade. A target
  // that starts at or after its end has nothing to pace against (k = 1).
  const float remaining = target->duration - T->startPlayTime;
  const float k = remaining > 0 && crossDuration > remaining ? remaining / crossDuration : 1;
  const bool ended = UpdatePlayer(target->duration, *T, speed * (k * delta), target->loop);
  // Progress of the fade: how far the target moved, in either direction. A non-looping target
  // that reached its end ends the fade (its pace was chosen so that both end together).
  const float w = std::fabs(T->elapsedTime - T->startPlayTime) / k / crossDuration;
  bool targetEnded = ended;
  const bool fading = w < 1 && !(T->finish && !target->loop);
  // A paced target ends with the fade; rounding may leave it a hair short of its end.
  if (!fading && !target->loop && k < 1 && !T->finish && T->elapsedTime > T->startPlayTime)
    targetEnded = UpdatePlayer(target->duration, *T, target->duration - T->elapsedTime, false);
  const float t2 = T->normalizedPlayTime * T->duration;
  bool currentEnded = false;
  if (fading && current && owner->name2ClipInfos.ContainsKey(currentState)) {
    if (!C->finish) currentEnded = UpdatePlayer(current->duration, *C, speed * delta, current->loop);
    CrossLinear(*current, C->normalizedPlayTime * C->duration, *target, t2, w);
  } else {
    Linear(*target, t2);
    playType = 0;
    currentState = crossState;
    currentClipInfo = crossClipInfo;
    T->CloneTo(*C);
  }
  // The names are taken before any callback runs: a callback may start another clip.
  const std::string targetName = targetEnded ? crossState : std::string();
  const std::string currentName = currentEnded ? currentState : std::string();
  if (targetEnded) Report(*owner, targetName);
  if (currentEnded) Report(*owner, currentName);
}

void GPUSkinningAnimator::Report(GPUSkinning& owner, const std::string& name) const {
  if (name.empty() || !owner.IsAlive()) return;
  const auto callback = owner.clipEndCallback;  // a copy: the callback may replace itself
  if (callback) callback(name);
}

std::int32_t GPUSkinningAnimator::FramePixel(const GPUSkinning& owner, const GPUSkinningClipInfo& clip,
                                            std::int64_t frame, bool* clamped) const {
  const std::int64_t perFrame = static_cast<std::int64_t>(owner.boneNames.size()) * 3;
  if (perFrame <= 0) return 0;
  const std::int64_t frames = owner.TexturePixels(clip.secondRaw) / perFrame;
  std::int64_t f = static_cast<std::int64_t>(clip.frameOffset) + frame;
  const std::int64_t kept = f < 0 ? 0 : (frames > 0 && f >= frames ? frames - 1 : (frames > 0 ? f : 0));
  if (clamped) *clamped = kept != f;
  return static_cast<std::int32_t>(kept * perFrame);
}

void GPUSkinningAnimator::Linear(const GPUSkinningClipInfo& clip, float curPlayTime) {
  auto owner = owner_.lock();
  if (!owner) return;
  const double x = static_cast<double>(clip.fps) * curPlayTime;
  const std::int64_t frame = Floor(x);
  const float frac = std::isfinite(x) ? static_cast<float>(x - static_cast<double>(frame)) : 0;
  const std::int32_t at = FramePixel(*owner, clip, frame);
  if (frac < 0.01f) {
    owner->Animate(at, 0, 1, 0, clip.secondRaw, clip.secondRaw);
    return;
  }
  // The next frame of the same clip (no wrap to its first); kept inside the texture.
  owner->Animate(at, FramePixel(*owner, clip, frame + 1), 1 - frac, frac, clip.secondRaw, clip.secondRaw);
}

void GPUSkinningAnimator::CrossLinear(const GPUSkinningClipInfo& c, float time1, const GPUSkinningClipInfo& t,
                                      float time2, float w) {
  auto owner = owner_.lock();
  if (!owner) return;
  const std::int64_t f1 = Floor(static_cast<double>(c.fps) * time1 + 0.5);
  const std::int64_t f2 = Floor(static_cast<double>(t.fps) * time2 + 0.5);
  owner->Animate(FramePixel(*owner, c, f1), FramePixel(*owner, t, f2), 1 - w, w, c.secondRaw, t.secondRaw);
}

}  // namespace QelGame
