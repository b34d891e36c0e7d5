// Lua exports of particle systems: their simulation space and its custom transform, speed, start
// delay, sub-emitters and playback.
#include "engine/ParticleSystem.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

// Builds on Engine.Component, which RegisterObjectExports describes. Playback is driven through
// methods, and its state is read back through properties.
void RegisterParticleExports(Registry& r) {
  using engine::ParticleSystem;
  // The numbers are written by hand and are not taken from the C++ enum, so a change to the
  // engine's values has to be repeated here.
  r.Enum("Engine.ParticleSystemSimulationSpace", {{"Local", 0}, {"World", 1}, {"Custom", 2}});
  // subEmittersCount, isPlaying and isPaused have no setter: a script changes them through
  // AddSubEmitter, Play and Pause. The one-argument forms leave withChildren to the engine's
  // default.
  r.Class<ParticleSystem>("Engine.ParticleSystem")
      .Base<engine::Component>()
      .Property("simulationSpace", &ParticleSystem::simulationSpace, &ParticleSystem::set_simulationSpace)
      .Property("customSimulationSpace", &ParticleSystem::customSimulationSpace,
                &ParticleSystem::set_customSimulationSpace)
      .Property("simulationSpeed", &ParticleSystem::simulationSpeed, &ParticleSystem::set_simulationSpeed)
      .Property("startDelay", &ParticleSystem::startDelay, &ParticleSystem::set_startDelay)
      .Property("subEmittersEnabled", &ParticleSystem::subEmittersEnabled, &ParticleSystem::set_subEmittersEnabled)
      .Property("subEmittersCount", &ParticleSystem::subEmittersCount)
      .Method("GetSubEmitterSystem", &ParticleSystem::GetSubEmitterSystem)
      .Method("AddSubEmitter", &ParticleSystem::AddSubEmitter)
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isPaused", &ParticleSystem::isPaused)
      .Property("time", &ParticleSystem::time, &ParticleSystem::set_time)
      .Method("Play", [](ParticleSystem& p) { p.Play(); })
      .Method("Play", [](ParticleSystem& p, bool withChildren) { p.Play(withChildren); })
      .Method("Pause", [](ParticleSystem& p) { p.Pause(); })
      .Method("Pause", [](ParticleSystem& p, bool withChildren) { p.Pause(withChildren); })
      .Method("Simulate", [](ParticleSystem& p, float t) { p.Simulate(t); })
      .Method("Simulate", [](ParticleSystem& p, float t, bool withChildren, bool restart) {
        // Simulate is registered with one argument or with three. There is no form with two, so a
        // script that passes withChildren must pass restart too.
        p.Simulate(t, withChildren, restart);
      });
  ExportComponentType<ParticleSystem>(r, "Engine.ParticleSystem");
}

}  // namespace luabind::detail
