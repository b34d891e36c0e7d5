// Meshes and mesh filters of the headless engine.
//
// A mesh is vertex streams (positions, two UV sets, 32-bit colours) and index lists per
// sub-mesh, with bounds; nothing is drawn. Index writes are checked: every index must name a
// vertex and a triangle list must hold whole triangles (otherwise the write is refused, error
// logged). UploadMeshData counts the uploads; with markNoLongerReadable the CPU streams stop
// being readable (reads give empty lists), as the engine's are. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

enum class MeshTopology : int { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };

class Mesh : public Object {
 public:
  QEL_TYPE(Mesh, "Engine.Mesh", Object)

  Mesh() = default;
  // A copy of every stream, index list and the bounds (named like the source).
  Mesh(const Mesh& source) = default;
  Mesh& operator=(const Mesh&) = delete;

  bool isReadable() const { return readable_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }

  std::vector<Vector3> vertices() const { return readable_ ? vertices_ : std::vector<Vector3>{}; }
  // New positions; index lists that name vertices beyond the new count are cleared.
  void set_vertices(std::vector<Vector3> v);
  std::vector<Vector2> uv() const { return readable_ ? uv_ : std::vector<Vector2>{}; }
  void set_uv(std::vector<Vector2> v) { uv_ = std::move(v); }
  std::vector<Vector2> uv2() const { return readable_ ? uv2_ : std::vector<Vector2>{}; }
  void set_uv2(std::vector<Vector2> v) { uv2_ = std::move(v); }
  std::vector<Color32> colors32() const { return readable_ ? colors_ : std::vector<Color32>{}; }
  void set_colors32(std::vector<Color32> v) { colors_ = std::move(v); }

  int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  // More sub-meshes are empty; fewer drop the last ones. Negative counts are ignored; a count
  // above kMaxSubMeshes is refused (error logged, nothing changes).
  static constexpr int kMaxSubMeshes = 4096;
  void set_subMeshCount(int count);
  // Every sub-mesh's triangle indices, one after the other; setting makes one sub-mesh.
  std::vector<int> triangles() const;
  bool set_triangles(const std::vector<int>& indices) {
    set_subMeshCount(1);
    return SetIndices(indices, MeshTopology::Triangles, 0, true);
  }
  bool SetTriangles(const std::vector<int>& indices, int subMesh, bool calculateBounds = true) {
    return SetIndices(indices, MeshTopology::Triangles, subMesh, calculateBounds);
  }
  // False (error logged, nothing changed) for a sub-mesh out of range, an index out of the
  // vertices or a triangle list that is not a multiple of 3.
  bool SetIndices(const std::vector<int>& indices, MeshTopology topology, int subMesh, bool calculateBounds = true);
  std::vector<int> GetIndices(int subMesh) const;
  MeshTopology GetTopology(int subMesh) const;

  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();

  void UploadMeshData(bool markNoLongerReadable);
  int uploadCount() const { return uploads_; }

 protected:
  void OnObjectDestroy() override;

 private:
  struct SubMesh {
    std::vector<int> indices;
    MeshTopology topology = MeshTopology::Triangles;
  };
  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_, uv2_;
  std::vector<Color32> colors_;
  std::vector<SubMesh> subMeshes_{SubMesh{}};
  Bounds bounds_;
  bool readable_ = true;
  int uploads_ = 0;
};

// The mesh a renderer on the same object draws.
class MeshFilter : public Component {
 public:
  QEL_TYPE(MeshFilter, "Engine.MeshFilter", Component)

  MeshFilter() = default;
  MeshFilter(const MeshFilter& other) = default;

  Ref<Mesh> sharedMesh() const { return sharedMesh_; }
  void set_sharedMesh(Ref<Mesh> m) { sharedMesh_ = std::move(m); }

 private:
  Ref<Mesh> sharedMesh_;
};

}  // namespace engine
