/*
 * Checks and stores the index lists of a mesh and derives its bounds from the positions.
 * set_vertices and SetIndices together keep one rule: a stored index is below the current vertex
 * count, so positions have to be set before the indices that name them. SetIndices refreshes the
 * bounds when asked to; set_vertices does not.
 */
#include "engine/Mesh.h"

#include <string>

#include "engine/Debug.h"

namespace engine {

void Mesh::set_vertices(std::vector<Vector3> v) {
  vertices_ = std::move(v);
  for (auto& sm : subMeshes_)
    for (int i : sm.indices)
      if (i >= static_cast<int>(vertices_.size())) {
        // The break has to follow at once, because clear() invalidates the iterators this loop
        // walks.
        sm.indices.clear();
        break;
      }
}

void Mesh::set_subMeshCount(int count) {
  if (count < 0) return;
  if (count > kMaxSubMeshes) {
    Debug::LogError("Mesh.subMeshCount: " + std::to_string(count) + " sub-meshes (at most " +
                    std::to_string(kMaxSubMeshes) + ").");
    return;
  }
  subMeshes_.resize(static_cast<std::size_t>(count));
}

std::vector<int> Mesh::triangles() const {
  std::vector<int> all;
  if (!readable_) return all;
  // Sub-meshes with another topology are skipped, so the result can be shorter than all index
  // lists together.
  for (const auto& sm : subMeshes_)
    if (sm.topology == MeshTopology::Triangles) all.insert(all.end(), sm.indices.begin(), sm.indices.end());
  return all;
}

bool Mesh::SetIndices(const std::vector<int>& indices, MeshTopology topology, int subMesh, bool calculateBounds) {
  if (subMesh < 0 || subMesh >= subMeshCount()) {
    Debug::LogError("Mesh.SetIndices: sub-mesh " + std::to_string(subMesh) + " out of range (" +
                    std::to_string(subMeshCount()) + ").");
    return false;
  }
  if (topology == MeshTopology::Triangles && indices.size() % 3 != 0) {
    Debug::LogError("Mesh.SetIndices: a triangle list needs a multiple of 3 indices.");
    return false;
  }
  for (int i : indices)
    if (i < 0 || i >= vertexCount()) {
      Debug::LogError("Mesh.SetIndices: index " + std::to_string(i) + " out of the " + std::to_string(vertexCount()) +
                      " vertices.");
      return false;
    }
  auto& sm = subMeshes_[static_cast<std::size_t>(subMesh)];
  sm.indices = indices;
  sm.topology = topology;
  if (calculateBounds) RecalculateBounds();
  return true;
}

std::vector<int> Mesh::GetIndices(int subMesh) const {
  if (!readable_ || subMesh < 0 || subMesh >= subMeshCount()) return {};
  return subMeshes_[static_cast<std::size_t>(subMesh)].indices;
}

MeshTopology Mesh::GetTopology(int subMesh) const {
  if (subMesh < 0 || subMesh >= subMeshCount()) return MeshTopology::Triangles;
  return subMeshes_[static_cast<std::size_t>(subMesh)].topology;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  // Starting from the first vertex keeps the origin out: x values 5 and 7 give 5 to 7, not 0 to 7.
  Vector3 lo = vertices_.front(), hi = vertices_.front();
  for (const Vector3& v : vertices_) {
    lo = Vector3::Min(lo, v);
    hi = Vector3::Max(hi, v);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

void Mesh::UploadMeshData(bool markNoLongerReadable) {
  if (IsDestroyed()) return;
  ++uploads_;
  if (markNoLongerReadable) readable_ = false;
}

// Leaves zero sub-meshes where a new mesh has one, so SetIndices refuses every sub-mesh until the
// count is raised again.
void Mesh::OnObjectDestroy() {
  vertices_ = {};
  uv_ = {};
  uv2_ = {};
  colors_ = {};
  subMeshes_ = {};
}

}  // namespace engine
