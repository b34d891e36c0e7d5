// Particle systems of the headless engine: record-keeping components, nothing is simulated or
// drawn. A system keeps its settings (simulation space with the custom space's transform,
// simulation speed, a constant start delay, sub-emitters), whether it plays or is paused, and
// its playback time, which moves only through Simulate and the time setter.
//
//   auto ps = go->AddComponent<ParticleSystem>();
//   ps->set_simulationSpace(ParticleSystemSimulationSpace::Custom);
//   ps->set_customSimulationSpace(anchor);   // an Instantiate copy re-points it inside the copy
//   ps->Simulate(0.5f);                      // time 0.5, paused; Play() goes on from there
//
// Operations that take withChildren apply to the systems on the active objects below too.
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Transform.h"

namespace engine {

enum class ParticleSystemSimulationSpace : int { Local = 0, World = 1, Custom = 2 };

class ParticleSystem : public Component {
 public:
  QEL_TYPE(ParticleSystem, "Engine.ParticleSystem", Component)

  ParticleSystem() = default;
  // Instantiate: the settings are copied; the copy does not play and its time is 0.
  ParticleSystem(const ParticleSystem& other)
      : Component(other),
        simulationSpace_(other.simulationSpace_),
        customSimulationSpace_(other.customSimulationSpace_),
        simulationSpeed_(other.simulationSpeed_),
        startDelay_(other.startDelay_),
        subEmittersEnabled_(other.subEmittersEnabled_),
        subEmitters_(other.subEmitters_) {}

  // ---- main settings
  ParticleSystemSimulationSpace simulationSpace() const { return simulationSpace_; }
  void set_simulationSpace(ParticleSystemSimulationSpace space) { simulationSpace_ = space; }
  // The transform a Custom space simulates in; may be missing or destroyed.
  Ref<Transform> customSimulationSpace() const { return customSimulationSpace_; }
  void set_customSimulationSpace(Ref<Transform> t) { customSimulationSpace_ = std::move(t); }
  float simulationSpeed() const { return simulationSpeed_; }
  void set_simulationSpeed(float speed) { simulationSpeed_ = speed; }
  // The start delay as a constant, in seconds.
  float startDelay() const { return startDelay_; }
  void set_startDelay(float seconds) { startDelay_ = seconds; }

  // ---- sub-emitters: systems this one starts; entries may be missing
  bool subEmittersEnabled() const { return subEmittersEnabled_; }
  void set_subEmittersEnabled(bool on) { subEmittersEnabled_ = on; }
  int subEmittersCount() const { return static_cast<int>(subEmitters_.size()); }
  // Null outside 0..count-1.
  Ref<ParticleSystem> GetSubEmitterSystem(int index) const;
  void AddSubEmitter(Ref<ParticleSystem> system) { subEmitters_.push_back(std::move(system)); }

  // ---- playback
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  // Playback time in seconds (never below 0).
  float time() const { return time_; }
  void set_time(float t) { time_ = t > 0 ? t : 0; }
  // Starts (or resumes) playing.
  void Play(bool withChildren = true);
  // Stops playing and keeps the time.
  void Pause(bool withChildren = true);
  // Fast-forwards by t seconds (from 0 when restart), then stays paused there.
  void Simulate(float t, bool withChildren = true, bool restart = true);

  void RemapReferences(const ObjectRemap& remap) override;

 private:
  template <class F>
  void ForEach(bool withChildren, F&& f);

  ParticleSystemSimulationSpace simulationSpace_ = ParticleSystemSimulationSpace::Local;
  Ref<Transform> customSimulationSpace_;
  float simulationSpeed_ = 1;
  float startDelay_ = 0;
  bool subEmittersEnabled_ = false;
  std::vector<Ref<ParticleSystem>> subEmitters_;
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
};

}  // namespace engine
