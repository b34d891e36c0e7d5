#include "render/RenderHooks.h"

#include "render/NavMesh.h"
#include "resources/RenderServices.h"

namespace QelGame {

void InstallRenderHooks() {
  NavMeshFactory::create = [](const std::vector<std::uint8_t>& bytes) { return std::make_shared<NavMesh>(bytes); };
}

}  // namespace QelGame
