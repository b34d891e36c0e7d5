// Particle systems of the headless engine: record-keeping components, nothing is simulated or
// drawn. A system keeps its simulation space (with the custom space's transform) and whether it
// plays; effects re-point the space and start the systems.
//
//   auto ps = go->AddComponent<ParticleSystem>();
//   ps->set_simulationSpace(ParticleSystemSimulationSpace::Custom);
//   ps->set_customSimulationSpace(anchor);   // an Instantiate copy re-points it inside the copy
//   ps->Play();                              // this system and those of its active children
//
// Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Transform.h"

namespace engine {

enum class ParticleSystemSimulationSpace : int { Local = 0, World = 1, Custom = 2 };

class ParticleSystem : public Component {
 public:
  QEL_TYPE(ParticleSystem, "Engine.ParticleSystem", Component)

  ParticleSystem() = default;
  // Instantiate: the settings are copied; the copy does not play.
  ParticleSystem(const ParticleSystem& other)
      : Component(other), simulationSpace_(other.simulationSpace_), customSimulationSpace_(other.customSimulationSpace_) {}

  ParticleSystemSimulationSpace simulationSpace() const { return simulationSpace_; }
  void set_simulationSpace(ParticleSystemSimulationSpace space) { simulationSpace_ = space; }
  // The transform a Custom space simulates in; may be missing or destroyed.
  Ref<Transform> customSimulationSpace() const { return customSimulationSpace_; }
  void set_customSimulationSpace(Ref<Transform> t) { customSimulationSpace_ = std::move(t); }

  bool isPlaying() const { return playing_; }
  // Starts this system and, with withChildren, the systems on the active objects below it.
  void Play(bool withChildren = true);

  void RemapReferences(const ObjectRemap& remap) override { remap(customSimulationSpace_); }

 private:
  ParticleSystemSimulationSpace simulationSpace_ = ParticleSystemSimulationSpace::Local;
  Ref<Transform> customSimulationSpace_;
  bool playing_ = false;
};

}  // namespace engine
