// Static batching of a map's hierarchy at run time, with the combined meshes it made and the
// number of mesh filters left with their own mesh. Main thread; no hotfix slots.
#pragma once

#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Mesh.h"

namespace QelGame {

class RuntimeBatch {
 public:
  // The engine batches the hierarchy under `go`; then every mesh filter in it, inactive ones
  // included, is counted: a shared mesh whose name holds "Combined Mesh" joins combineMeshs
  // (once), any other filter counts as failed. Null for a missing object.
  static std::shared_ptr<RuntimeBatch> Combine(const engine::Ref<engine::GameObject>& go);

  // The distinct combined meshes (a small set; kept in the order found).
  std::vector<engine::Ref<engine::Mesh>> combineMeshs;
  int failedCount = 0;

  int successMeshCount() const { return static_cast<int>(combineMeshs.size()); }
  int failedMeshCount() const { return failedCount; }
  // Destroys every combined mesh and empties the set; failedCount stays.
  void Clear();
};

}  // namespace QelGame
