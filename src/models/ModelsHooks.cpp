#include "models/ModelsHooks.h"

#include "core/CoreHooks.h"
#include "engine/GameObject.h"
#include "models/GPUSkinningUpdater.h"

namespace QelGame {

void InstallModelsHooks() {
  RegisterModelsBundleClasses();
  CoreHooks::SetStartSceneComposer("GPUSkinningUpdater", [] {
    engine::GameObject::Create("GPUSkinningUpdater")->AddComponent<GPUSkinningUpdater>();
  });
}

}  // namespace QelGame
