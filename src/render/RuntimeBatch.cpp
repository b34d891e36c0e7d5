/*
 * Batches a hierarchy through the engine, then sorts its mesh filters by mesh name into distinct
 * combined meshes, which Clear can destroy, and a count of failures.
 */
#include "render/RuntimeBatch.h"

#include <algorithm>

#include "engine/StaticBatching.h"
#include "foundation/Memory.h"

namespace QelGame {

std::shared_ptr<RuntimeBatch> RuntimeBatch::Combine(const engine::Ref<engine::GameObject>& go) {
  if (!go) return nullptr;
  // Has to come before the loop, which judges success by the meshes now on the filters.
  engine::StaticBatchingUtility::Combine(go);
  auto batch = std::make_shared<RuntimeBatch>();
  for (const auto& filter : go->GetComponentsInChildren<engine::MeshFilter>(true)) {
    const engine::Ref<engine::Mesh> mesh = filter->sharedMesh();
    if (mesh && mesh->name().find("Combined Mesh") != std::string::npos) {
      // Several filters can share one combined mesh; listed twice, it would be destroyed twice.
      if (std::find(batch->combineMeshs.begin(), batch->combineMeshs.end(), mesh) == batch->combineMeshs.end())
        batch->combineMeshs.push_back(mesh);
    } else {
      // A filter with no mesh at all is counted here too.
      ++batch->failedCount;
    }
  }
  return batch;
}

void RuntimeBatch::Clear() {
  for (const auto& mesh : combineMeshs) Memory::Destroy(mesh);
  combineMeshs.clear();
}

}  // namespace QelGame
