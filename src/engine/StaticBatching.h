// Static batching of a hierarchy: the meshes of its active mesh renderers are merged, in their
// root's space, into shared meshes named "Combined Mesh (root: NAME)" (several when the vertices
// pass kMaxVertices); each combined renderer's filter then holds the shared mesh, and the renderer
// draws its own range of sub-meshes placed by the root. A renderer that is disabled or inactive,
// lacks a live readable mesh, or is already batched keeps its mesh. Main thread.
#pragma once

#include "engine/GameObject.h"

namespace engine {

class StaticBatchingUtility {
 public:
  static constexpr int kMaxVertices = 65535;
  // Combines the hierarchy under `root` (null does nothing). Returns the combined meshes made.
  static int Combine(const Ref<GameObject>& root);
};

}  // namespace engine
