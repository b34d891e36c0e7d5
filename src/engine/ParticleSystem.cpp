#include "engine/ParticleSystem.h"

#include "engine/GameObject.h"

namespace engine {

void ParticleSystem::Play(bool withChildren) {
  if (IsDestroyed()) return;
  if (!withChildren) {
    playing_ = true;
    return;
  }
  auto go = gameObject();
  if (!go) return;
  playing_ = true;
  for (const auto& ps : go->GetComponentsInChildren<ParticleSystem>()) ps->playing_ = true;
}

}  // namespace engine
