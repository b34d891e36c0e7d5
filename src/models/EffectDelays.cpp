/*
 * Holds back, fast-forwards and pauses the parts of an effect. EffectDelay waits on its own timed
 * call, while EffectDelayCut hands itself to the manager, which hides the object, advances its
 * clock and shows it when the clock reaches delayTime. EffectTimeCut writes the same clocks, so
 * the manager carries on from the cut at its next update. EffectPauseRecorder stands apart: Init
 * stops its parts and destruction resumes them.
 */
#include "models/EffectDelays.h"

#include <algorithm>

#include "engine/Time.h"

namespace QelGame {

using engine::Ref;

// ---- EffectDelay

void EffectDelay::OnEnable() {
  // Without this return, the enable raised by Show would hide the object again and the wait would
  // never end.
  if (isEnabling) return;
  if (const auto go = gameObject()) go->SetActive(false);
  Invoke([this] { Show(); }, delayTime);  // timed calls run while the object is inactive
  isEnabling = true;
}

void EffectDelay::Show() {
  if (const auto go = gameObject()) go->SetActive(true);  // its enable finds isEnabling set
  if (isEnabling) {
    CancelInvoke();
    isEnabling = false;
  }
}

// ---- EffectDelayCut and its manager

void EffectDelayCut::OnEnable() {
  if (const auto manager = EffectDelayManager::GetInstance()) manager->InvokeDelay(engine::RefOf(this));
}

void EffectDelayCut::OnDestroy() {
  if (const auto manager = EffectDelayManager::GetInstance()) manager->CancelDelay(engine::RefOf(this));
}

bool EffectDelayManager::IsRegistered(const Ref<EffectDelayCut>& delay) const {
  return std::find_if(registered_.begin(), registered_.end(),
                      [&](const Ref<EffectDelayCut>& d) { return d.get() == delay.get(); }) != registered_.end();
}

void EffectDelayManager::InvokeDelay(const Ref<EffectDelayCut>& delay) {
  if (!delay || IsRegistered(delay)) return;
  delay->curTime = 0;
  delay->curSpeed = 1;
  if (const auto go = delay->gameObject()) go->SetActive(false);
  registered_.push_back(delay);
}

void EffectDelayManager::CancelDelay(const Ref<EffectDelayCut>& delay) {
  const auto it = std::find_if(registered_.begin(), registered_.end(),
                               [&](const Ref<EffectDelayCut>& d) { return d.get() == delay.get(); });
  if (it != registered_.end()) registered_.erase(it);
}

void EffectDelayManager::Update() {
  const float dt = engine::Time::deltaTime();
  // Destroyed delays leave through their own destruction; one that never woke may linger.
  std::erase_if(registered_, [](const Ref<EffectDelayCut>& d) { return !d; });
  for (const auto& d : registered_) {  // plain arithmetic: nothing here reaches other code
    d->curTime += dt * d->curSpeed;
    // With delayTime 1, curSpeed 2 and frames of 0.25 s the clock gains 0.5 a frame and finishes
    // on the second. A speed of 0 holds it.
    if (d->delayTime <= d->curTime) finished_.push_back(d);
  }
  // Showing an object can run enable code that registers or cancels delays, which would invalidate
  // a loop over registered_; hence the separate queue.
  while (!finished_.empty()) {
    const auto d = finished_.front();
    finished_.pop_front();
    if (!d) continue;
    // Shown while still registered, so its own enable does not start it again.
    if (const auto go = d->gameObject()) go->SetActive(true);
    CancelDelay(d);
  }
}

// ---- EffectTimeCut

void EffectTimeCut::Cut(float cutTime, float speed) {
  // For a cut at 0.8, a part due at 0.5 is 0.3 s in, and one due at 1.0 gets 0.
  const auto ahead = [&](float activeTime) { return std::max(cutTime - activeTime, 0.0f); };
  for (std::size_t i = 0, n = std::min(effectDelayCuts.size(), effectDelayCutActiveTimes.size()); i < n; ++i) {
    const auto d = effectDelayCuts[i];
    if (!d) continue;
    const float a = ahead(effectDelayCutActiveTimes[i]);
    if (d->delayTime < a)
      if (const auto go = d->gameObject()) go->SetActive(true);
    // Set after the activation, because enabling an unregistered delay registers it and resets its
    // clock to 0 and its speed to 1.
    d->curTime = a;
    d->curSpeed = speed;
  }
  for (std::size_t i = 0, n = std::min(animators.size(), animatorActiveTimes.size()); i < n; ++i) {
    const auto a = animators[i];
    if (!a) continue;
    // Normal speed for the step keeps a speed left by an earlier cut from scaling it.
    a->set_speed(1);
    a->Update(ahead(animatorActiveTimes[i]));
    a->set_speed(speed);
  }
  for (std::size_t i = 0, n = std::min(particleSystems.size(), particleSystemActiveTimes.size()); i < n; ++i) {
    const auto ps = particleSystems[i];
    if (!ps) continue;
    ps->set_simulationSpeed(1);
    // The flags leave child systems out and restart from zero, so the result does not depend on
    // what had already played.
    ps->Simulate(ahead(particleSystemActiveTimes[i]), false, true);
    ps->set_simulationSpeed(speed);
    ps->Play();
  }
}

void EffectTimeCut::CutEffect(const Ref<engine::GameObject>& go, float cutTime, float speed) {
  if (!go) return;
  if (const auto cut = go->GetComponent<EffectTimeCut>()) cut->Cut(cutTime, speed);
}

void EffectTimeCut::RemapReferences(const engine::ObjectRemap& remap) {
  for (auto& a : animators) remap(a);
  for (auto& p : particleSystems) remap(p);
  for (auto& d : effectDelayCuts) remap(d);
}

// ---- EffectPauseRecorder

void EffectPauseRecorder::Init() {
  if (ps) {
    m_pastTime = ps->time();
    ps->Pause();
  }
  if (animator) {
    // The first Init sets the speed to 0; reading it again for the same animator would store that
    // 0 and leave it stopped on destruction.
    if (recorded_.get() != animator.get()) {
      m_speed = animator->speed();
      recorded_ = animator;
    }
    animator->set_speed(0);
  }
}

void EffectPauseRecorder::RemapReferences(const engine::ObjectRemap& remap) {
  remap(ps);
  remap(animator);
  remap(recorded_);
}

void EffectPauseRecorder::OnDestroy() {
  if (animator) animator->set_speed(m_speed);
  if (ps) {
    ps->Play();
    ps->set_time(m_pastTime);
  }
}

}  // namespace QelGame
