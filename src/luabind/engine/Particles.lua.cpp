// Lua exports of particle systems: their simulation space and its custom transform.
#include "engine/ParticleSystem.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

void RegisterParticleExports(Registry& r) {
  using engine::ParticleSystem;
  r.Enum("Engine.ParticleSystemSimulationSpace", {{"Local", 0}, {"World", 1}, {"Custom", 2}});
  r.Class<ParticleSystem>("Engine.ParticleSystem")
      .Base<engine::Component>()
      .Property("simulationSpace", &ParticleSystem::simulationSpace, &ParticleSystem::set_simulationSpace)
      .Property("customSimulationSpace", &ParticleSystem::customSimulationSpace,
                &ParticleSystem::set_customSimulationSpace)
      .Property("isPlaying", &ParticleSystem::isPlaying);
  ExportComponentType<ParticleSystem>(r, "Engine.ParticleSystem");
}

}  // namespace luabind::detail
