#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Debug.h"
#include "engine/Math.h"

namespace engine {
namespace {

struct Registry {
  std::vector<std::shared_ptr<Tweener>> tweens;
  bool stepping = false;
};
Registry& R() {
  static Registry registry;
  return registry;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  t = Mathf::Clamp01(t);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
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
    case Ease::InSine: return 1 - std::cos(t * Mathf::PI / 2);
    case Ease::OutSine: return std::sin(t * Mathf::PI / 2);
    case Ease::InOutSine: return -(std::cos(Mathf::PI * t) - 1) / 2;
  }
  return t;
}

// ---------------------------------------------------------------- Tweener

Tweener::Tweener(Setter setter, float start, float end, float duration)
    : setter_(setter ? std::move(setter) : Setter([](float) {})),
      start_(start),
      end_(end),
      duration_(std::isfinite(duration) && duration > 0 ? duration : 0) {}

std::shared_ptr<Tweener> Tweener::OnComplete(std::function<void()> callback) {
  onComplete_ = std::move(callback);
  return shared_from_this();
}

std::shared_ptr<Tweener> Tweener::SetEase(Ease ease) {
  ease_ = ease;
  return shared_from_this();
}

std::shared_ptr<Tweener> Tweener::SetDelay(float seconds) {
  delay_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  return shared_from_this();
}

std::shared_ptr<Tweener> Tweener::SetLoops(int loops, LoopType type) {
  loops_ = loops == 0 ? 1 : loops;
  loopType_ = type;
  return shared_from_this();
}

void Tweener::Kill(bool complete) {
  if (!active_) return;
  if (complete)
    Finish();
  else
    active_ = false;
}

float Tweener::ValueAt(float positionInLoop, bool backwards) const {
  const float p = Evaluate(ease_, backwards ? 1 - positionInLoop : positionInLoop);
  return start_ + (end_ - start_) * p;
}

void Tweener::Finish() {
  // Marked first: a setter or callback that kills or completes this tween again does nothing.
  active_ = false;
  complete_ = true;
  const bool endsAtStart = loopType_ == LoopType::Yoyo && loops_ > 0 && loops_ % 2 == 0;
  setter_(endsAtStart ? start_ : end_);
  if (auto callback = std::move(onComplete_)) {
    onComplete_ = nullptr;
    callback();
  }
}

bool Tweener::Step(float dt) {
  elapsed_ += dt;
  const float t = elapsed_ - delay_;
  if (t < 0) return true;
  if (duration_ <= 0 || (loops_ > 0 && t >= duration_ * static_cast<float>(loops_))) {
    Finish();
    return false;
  }
  const float loopIndex = std::floor(t / duration_);
  const float position = (t - loopIndex * duration_) / duration_;
  const bool backwards = loopType_ == LoopType::Yoyo && std::fmod(loopIndex, 2.0f) == 1.0f;
  setter_(ValueAt(position, backwards));
  return active_;
}

// ---------------------------------------------------------------- Tween

std::shared_ptr<Tweener> Tween::To(Tweener::Setter setter, float start, float end, float duration) {
  auto tweener = std::make_shared<Tweener>(std::move(setter), start, end, duration);
  R().tweens.push_back(tweener);
  return tweener;
}

void Tween::StepAll(float scaledDelta) {
  Registry& r = R();
  if (r.stepping) return;  // a setter that steps the tweens again would double-step them
  r.stepping = true;
  struct Leave {
    ~Leave() { R().stepping = false; }
  } leave;

  if (!std::isfinite(scaledDelta) || scaledDelta < 0) scaledDelta = 0;
  // Tweens started during this step land in r.tweens only: their first step is next frame.
  const auto snapshot = r.tweens;
  for (const auto& t : snapshot) {
    if (!t->active_) continue;
    try {
      t->Step(scaledDelta);
    } catch (const std::exception& e) {
      t->active_ = false;
      Debug::LogException(e);
    } catch (...) {
      t->active_ = false;
      Debug::LogError("Tween step failed with an unknown exception");
    }
  }

  // Drop ended tweens; their callables may hold the handle (a cycle), and none of them runs now.
  auto ended = std::stable_partition(r.tweens.begin(), r.tweens.end(), [](const auto& t) { return t->active_; });
  for (auto it = ended; it != r.tweens.end(); ++it) {
    (*it)->setter_ = [](float) {};
    (*it)->onComplete_ = nullptr;
  }
  r.tweens.erase(ended, r.tweens.end());
}

int Tween::KillAll(bool complete) {
  const auto snapshot = R().tweens;
  int count = 0;
  for (const auto& t : snapshot) {
    if (!t->active_) continue;
    ++count;
    t->Kill(complete);
  }
  return count;
}

std::size_t Tween::Count() {
  const auto& tweens = R().tweens;
  return static_cast<std::size_t>(
      std::count_if(tweens.begin(), tweens.end(), [](const auto& t) { return t->active_; }));
}

void Tween::ResetForTests() {
  Registry& r = R();
  for (const auto& t : r.tweens) t->active_ = false;
  if (!r.stepping)
    for (const auto& t : r.tweens) {
      t->setter_ = [](float) {};
      t->onComplete_ = nullptr;
    }
  r.tweens.clear();
}

}  // namespace engine
