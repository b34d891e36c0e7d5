/*
 * Moves an effect hierarchy to a given time and speed. The first Cut gathers its animators,
 * animations, delay components and particle systems; later cuts and Update reuse those lists, so
 * children added afterwards are not included. m_startDelays runs parallel to m_particleSystems and
 * must keep the same order.
 */
#include "models/CutSkillComponent.h"

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace QelGame {

CutSkillComponent::CutSkillComponent() { RunCtorHotfix(); }

// Only the base is copied. The lists and the collected flag start afresh, so a copy gathers its
// own components.
CutSkillComponent::CutSkillComponent(const CutSkillComponent& other) : engine::MonoBehaviour(other) {
  RunCtorHotfix();
}

void CutSkillComponent::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void CutSkillComponent::Collect() {
  m_collected = true;
  const auto go = gameObject();
  if (!go) return;
  m_animators = go->GetComponentsInChildren<engine::Animator>(true);
  m_animations = go->GetComponentsInChildren<engine::Animation>(true);
  m_delays = go->GetComponentsInChildren<EffectDelayCut>(true);
  m_particleSystems = go->GetComponentsInChildren<engine::ParticleSystem>(true);
  // Sub-emitters are noted so that Cut can leave them out.
  for (const auto& ps : m_particleSystems) {
    if (!ps->subEmittersEnabled()) continue;
    for (int i = ps->subEmittersCount() - 1; i >= 0; --i)
      if (const auto sub = ps->GetSubEmitterSystem(i)) m_subEmitters.insert(sub.get());
  }
  // The original delays must be saved before Cut overwrites them. With a delay of 0.5, a cut to
  // 0.2 leaves 0.3; a following cut to 0.4 has to count from 0.5 again to get 0.1.
  m_startDelays.reserve(m_particleSystems.size());
  for (const auto& ps : m_particleSystems) m_startDelays.push_back(ps->startDelay());
}

void CutSkillComponent::Cut(float time, float speed) {
  QEL_HOTFIX(Hotfix0_Cut, this, time, speed);
  if (time == m_time && speed == m_speed) return;
  m_time = time;
  m_speed = speed;
  if (!m_collected) Collect();
  // An animator's or a system's step runs no script, so the lists cannot change under the walks.
  for (const auto& a : m_animators) {
    if (!a) continue;
    a->set_logWarnings(false);
    a->Update(time);
    a->set_speed(speed);
  }
  for (const auto& anim : m_animations) {
    const auto clip = anim ? anim->clip() : nullptr;
    const auto state = clip ? anim->GetState(clip->name()) : nullptr;
    if (!state) continue;
    state->set_time(time);
    state->set_speed(speed);
  }
  for (const auto& delay : m_delays) {
    if (!delay) continue;
    delay->curTime = time;
    delay->curSpeed = speed;
  }
  for (std::size_t i = 0; i < m_particleSystems.size(); ++i) {
    const auto& ps = m_particleSystems[i];
    if (!ps || m_subEmitters.count(ps.get())) continue;
    const float d = m_startDelays[i];
    if (time <= d) {
      ps->set_startDelay(d - time);
    } else {
      ps->set_startDelay(0);
      // Past the delay, only the excess is simulated: time 0.8 with delay 0.5 gives 0.3.
      ps->Simulate(time - d, false, true);
    }
    ps->set_simulationSpeed(speed);
    ps->Play();
  }
}

// Before the first Cut the list is empty and this does nothing.
void CutSkillComponent::Update() {
  QEL_HOTFIX(Hotfix0_Update, this);
  const float dt = engine::Time::deltaTime();
  for (const auto& a : m_animators)
    if (a) a->Update(dt);
}

}  // namespace QelGame
