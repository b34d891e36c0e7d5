/*
 * Merges the meshes under a root into combined meshes whose vertices are in the root's local
 * space. Combine gathers the eligible filters, packs them in order into groups, and lets Append
 * add each group member to shared vertex and sub-mesh lists. Each renderer then records its range
 * of sub-meshes and its filter switches to the combined mesh. The source meshes are only read, and
 * the result is the number of combined meshes made.
 */
#include "engine/StaticBatching.h"

#include <string>
#include <vector>

#include "engine/Mesh.h"
#include "engine/Renderer.h"

namespace engine {

namespace {

struct Source {
  Ref<MeshFilter> filter;
  Ref<MeshRenderer> renderer;
  Ref<Mesh> mesh;
};

// Appends `mesh` (transformed by `m`) to `out`; returns the index of its first sub-mesh.
struct SubMesh {
  std::vector<int> indices;
  MeshTopology topology = MeshTopology::Triangles;
};

int Append(const Mesh& mesh, const Matrix4x4& m, std::vector<SubMesh>& subMeshes,
           std::vector<Vector3>& vertices, std::vector<Vector2>& uv, std::vector<Vector2>& uv2,
           std::vector<Color32>& colors) {
  const int base = static_cast<int>(vertices.size());
  const auto v = mesh.vertices();
  const auto u = mesh.uv();
  const auto u2 = mesh.uv2();
  const auto c = mesh.colors32();
  // The four lists grow in step so that one index serves them all; missing UVs become zero and
  // missing colours white.
  for (std::size_t i = 0; i < v.size(); ++i) {
    vertices.push_back(m.MultiplyPoint3x4(v[i]));
    uv.push_back(i < u.size() ? u[i] : Vector2{});
    uv2.push_back(i < u2.size() ? u2[i] : Vector2{});
    colors.push_back(i < c.size() ? c[i] : Color32{255, 255, 255, 255});
  }
  const int first = static_cast<int>(subMeshes.size());
  for (int s = 0; s < mesh.subMeshCount(); ++s) {
    std::vector<int> indices = mesh.GetIndices(s);
    // Indices counted from this mesh's own first vertex: with 100 vertices already in the list,
    // index 3 becomes 103.
    for (int& i : indices) i += base;
    subMeshes.push_back({std::move(indices), mesh.GetTopology(s)});
  }
  return first;
}

}  // namespace

int StaticBatchingUtility::Combine(const Ref<GameObject>& root) {
  if (!root) return 0;
  std::vector<Source> sources;
  for (const auto& filter : root->GetComponentsInChildren<MeshFilter>(false)) {
    const auto go = filter->gameObject();
    auto renderer = go ? go->GetComponent<MeshRenderer>() : nullptr;
    Ref<Mesh> mesh = filter->sharedMesh();
    // Renderers that already have a batch range are left out, so a repeated call does not merge a
    // combined mesh again.
    if (!renderer || !renderer->enabled() || renderer->staticBatch().subMeshCount > 0) continue;
    if (!mesh || !mesh->isReadable() || mesh->vertexCount() == 0) continue;
    sources.push_back({filter, std::move(renderer), std::move(mesh)});
  }
  const Ref<Transform> rootTransform = root->transform();
  const Matrix4x4 toRoot = rootTransform->worldToLocalMatrix();
  int made = 0;
  std::size_t next = 0;
  while (next < sources.size()) {
    // One combined mesh: as many whole sources as fit under the vertex limit (at least one).
    std::size_t end = next;
    int count = 0;
    // The end == next test takes a first mesh even when it alone exceeds the limit; without it the
    // outer loop would never advance. If the limit were 100, meshes of 60, 50 and 40 would form
    // groups of 60 and 90.
    while (end < sources.size() && (end == next || count + sources[end].mesh->vertexCount() <= kMaxVertices))
      count += sources[end++].mesh->vertexCount();
    auto combined = New<Mesh>();
    combined->set_name("Combined Mesh (root: " + root->name() + ")");
    std::vector<SubMesh> subMeshes;
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv, uv2;
    std::vector<Color32> colors;
    std::vector<int> firsts;
    for (std::size_t i = next; i < end; ++i) {
      // Applied right to left: mesh space to world, then world to root.
      const Matrix4x4 m = toRoot * sources[i].filter->transform()->localToWorldMatrix();
      firsts.push_back(Append(*sources[i].mesh, m, subMeshes, vertices, uv, uv2, colors));
    }
    combined->set_vertices(std::move(vertices));
    combined->set_uv(std::move(uv));
    combined->set_uv2(std::move(uv2));
    combined->set_colors32(std::move(colors));
    combined->set_subMeshCount(static_cast<int>(subMeshes.size()));
    for (std::size_t s = 0; s < subMeshes.size(); ++s)
      combined->SetIndices(subMeshes[s].indices, subMeshes[s].topology, static_cast<int>(s), false);
    combined->RecalculateBounds();
    for (std::size_t i = next; i < end; ++i) {
      const Source& src = sources[i];
      // firsts starts over for each group, hence i - next. Two sources with 2 and 1 sub-meshes get
      // first 0, count 2 and first 2, count 1.
      src.renderer->set_staticBatch({rootTransform, firsts[i - next], src.mesh->subMeshCount()});
      src.filter->set_sharedMesh(combined);
    }
    ++made;
    next = end;
  }
  return made;
}

}  // namespace engine
