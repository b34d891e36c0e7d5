/*
 * Changes playback state on one particle system, or also on those that its object's child lookup
 * returns. Play, Pause and Simulate each hand a lambda to ForEach, which picks the targets;
 * sub-emitters are not followed.
 */
#include "engine/ParticleSystem.h"

#include "engine/GameObject.h"

namespace engine {

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
  if (IsDestroyed()) return;
  if (!withChildren) {
    f(*this);
    return;
  }
  auto go = gameObject();
  if (!go) return;
  f(*this);
  // The test below keeps this system from being handled twice, which would double the step of a
  // Simulate without restart.
  for (const auto& ps : go->GetComponentsInChildren<ParticleSystem>())
    if (ps.get() != this) f(*ps);
}

Ref<ParticleSystem> ParticleSystem::GetSubEmitterSystem(int index) const {
  if (index < 0 || index >= subEmittersCount()) return nullptr;
  return subEmitters_[static_cast<std::size_t>(index)];
}

void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& ps) {
    ps.playing_ = true;
    ps.paused_ = false;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& ps) {
    ps.playing_ = false;
    ps.paused_ = true;
  });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  ForEach(withChildren, [&](ParticleSystem& ps) {
    // The setter clamps: time 1 with t = -3 gives 0.
    ps.set_time((restart ? 0 : ps.time_) + t);
    ps.playing_ = false;
    ps.paused_ = true;
  });
}

void ParticleSystem::RemapReferences(const ObjectRemap& remap) {
  remap(customSimulationSpace_);
  for (auto& s : subEmitters_) remap(s);
}

}  // namespace engine
